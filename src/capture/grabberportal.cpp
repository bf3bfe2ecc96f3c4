#include "capture/grabberportal.h"

#include "capture/captureconfig.h"
#include "capture/captureengine.h"
#include "capture/displaycontext.h"
#include "capture/hiddenregions.h"
#include "capture/ownwindows.h"
#include "capture/portalcontrol.h"
#include "capture/portalscreencast.h"
#include "foundation/log.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

namespace ZB {

namespace {

// What the presenter is told when the desktop's share ends or never begins.
const char *const kNoPortal =
    QT_TRANSLATE_NOOP("CapturePortal", "This Wayland desktop offers no screen sharing portal, so your screen cannot be shared.");
const char *const kRefused =
    QT_TRANSLATE_NOOP("CapturePortal", "The desktop did not allow sharing your screen. Presenting has stopped.");
const char *const kFailed =
    QT_TRANSLATE_NOOP("CapturePortal", "The desktop could not share your screen. Presenting has stopped.");
const char *const kStopped =
    QT_TRANSLATE_NOOP("CapturePortal", "The desktop stopped sharing your screen. Presenting has stopped.");
const char *const kNoPicture = QT_TRANSLATE_NOOP(
    "CapturePortal", "The desktop began sharing your screen but sent no picture that could be shown. Presenting has stopped.");

// How long a stream may take to give its first usable picture. A desktop sends one at once (a
// damage-driven stream too sends the whole monitor first); a few seconds cover a busy machine.
std::atomic<int> g_firstPictureLimitMs{8000};
// On a machine whose load has reached its cores the desktop itself paints late: the limit is
// given again, this many times, while the load stays that high.
constexpr int kBusyPeriods = 3;

std::mutex g_busyProbeLock;
std::function<bool()> g_busyProbe;

bool MachineBusy()
{
    std::function<bool()> probe;
    {
        std::lock_guard<std::mutex> lock(g_busyProbeLock);
        probe = g_busyProbe;
    }
    return probe ? probe() : CaptureEngine::LoadAtLeastCores();
}

QString Text(const char *text)
{
    return QCoreApplication::translate("CapturePortal", text);
}

} // namespace

HRESULT CapturePortal::CreateInstance(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, int *tilesAcross,
                                      int *tilesDown, const QDBusConnection &bus)
{
    if (!grabber)
        return E_POINTER;
    *grabber = nullptr;
    auto *capture = new (std::nothrow) CapturePortal(config, sink, tilesAcross, tilesDown, bus);
    if (!capture)
        return E_OUTOFMEMORY;
    return capture->QueryInterface(IID_ICapture, reinterpret_cast<void **>(grabber));
}

CapturePortal::CapturePortal(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown,
                             const QDBusConnection &bus)
    : CaptureMac(config, sink, tilesAcross, tilesDown)
    , m_bus(bus)
    , m_share(config && config->GetPortalShare() ? config->GetPortalShare() : std::make_shared<PortalShare>())
{
    SetNamePrefix(QStringLiteral("CapturePortal"));
    m_changes = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_changes < 0)
        LogMessage(QStringLiteral("Capture: no eventfd (%1): the desktop's stream is polled").arg(strerror(errno)),
                   LogMinimum);
}

CapturePortal::~CapturePortal()
{
    WithdrawControl();
    // The stream writes to the descriptor until it is gone.
    m_stream.reset();
    if (m_changes >= 0)
        ::close(m_changes);
}

void CapturePortal::ReadDeliveries()
{
    if (m_changes >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_changes, &count, sizeof count);
    }
    UpdatePointer();
}

void CapturePortal::UpdatePointer()
{
    if (!m_stream || m_shared.cursorMode != kCursorMetadata)
        return;
    const std::optional<QPoint> pointer = m_stream->Pointer();
    if (pointer != m_shared.pointer) {
        m_shared.pointer = pointer;
        m_share->SetPointer(m_controlSession, pointer);
    }
}

bool CapturePortal::TakeChanges()
{
    ReadDeliveries();
    if (!m_stream)
        return false;
    // A frame not yet handed over, or the end, which the next grab tells.
    return m_stream->Sequence() != m_frame.sequence || (m_stream->Ended() && !m_bEnded);
}

void CapturePortal::SkipReports()
{
    // The frame stays in the stream for TakeChanges to see; only the pointer goes out now.
    ReadDeliveries();
}

void CapturePortal::WithdrawControl()
{
    if (m_controlSession.isEmpty())
        return;
    m_share->Withdraw(m_controlSession);
    m_controlSession.clear();
}

HRESULT CapturePortal::Open(int tilesAcross, int tilesDown, int width, int height)
{
    const HRESULT hr = CaptureMac::Open(tilesAcross, tilesDown, width, height);
    if (FAILED(hr))
        return hr;
    m_bEnded = false;
    m_displayContext.ReleaseFrame();
    m_frame = PipeWireStream::Frame();
    m_stream.reset();
    m_portal = std::make_unique<PortalScreenCast>(m_bus);
    QObject::connect(m_portal.get(), &PortalScreenCast::Started, m_portal.get(), [this] { OnStarted(); });
    QObject::connect(m_portal.get(), &PortalScreenCast::Failed, m_portal.get(),
                     [this](PortalScreenCast::Failure failure, const QString &) {
                         switch (failure) {
                         case PortalScreenCast::Failure::NoPortal:
                             End(Text(kNoPortal));
                             break;
                         case PortalScreenCast::Failure::Refused:
                             // A token the user has just refused must not be offered again.
                             CaptureSettingsStore().remove(QLatin1String(RestoreTokenKey()));
                             End(Text(kRefused));
                             break;
                         case PortalScreenCast::Failure::PortalError:
                             End(Text(kFailed));
                             break;
                         }
                     });
    QObject::connect(m_portal.get(), &PortalScreenCast::Closed, m_portal.get(),
                     [this] { End(Text(kStopped)); });
    const QString token = CaptureSettingsStore().value(QLatin1String(RestoreTokenKey()), QString()).toString();
    // Made as a remote-desktop session where the desktop offers one, so that the user grants the
    // screen and remote control in one dialog. A desktop that would grant control without a
    // dialog is asked for the screen alone (the user then picks the monitor or refuses), and for
    // control when the presenter gives it to somebody.
    m_portal->Start(token, !DesktopGrantsControlUnasked());
    return hr;
}

HRESULT CapturePortal::Close()
{
    m_stream.reset();
    WithdrawControl();
    if (m_portal) {
        m_portal->Close();
        m_portal.reset();
    }
    return CaptureMac::Close();
}

void CapturePortal::OnStarted()
{
    const PortalScreenCast::Result result = m_portal->GetResult();
    if (!result.restoreToken.isEmpty()) {
        CaptureSettingsStore store;
        store.setValue(QLatin1String(RestoreTokenKey()), result.restoreToken);
        store.sync();
    }
    m_shared = PortalControlTarget();
    m_shared.bus = m_portal->Bus();
    m_shared.session = m_portal->SessionHandle();
    m_shared.node = result.node;
    m_shared.size = result.size;
    m_shared.position = result.position;
    m_shared.hasPosition = result.hasPosition;
    m_shared.cursorMode = result.cursorMode;
    // Published for the pointer the viewers see, and for remote control where it was granted.
    m_controlSession = m_portal->SessionHandle();
    if (result.remoteControl)
        m_share->PublishControl(m_shared);
    else
        m_share->PublishStream(m_shared);
    const QDBusUnixFileDescriptor remote = m_portal->TakePipeWireRemote();
    // The descriptor object keeps its own copy; the stream takes this one.
    const int fd = fcntl(remote.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    m_stream = std::make_unique<PipeWireStream>();
    m_stream->SetDepth(int(m_displayContext.GetBitsPerPixel()));
    if (fd < 0 || !m_stream->Connect(fd, result.node, m_changes)) {
        End(Text(kFailed));
        return;
    }
    // A stream that never gives a usable picture would leave the presenter presenting nothing,
    // untold, for as long as the share lasts.
    AwaitFirstPicture(kBusyPeriods);
}

void CapturePortal::AwaitFirstPicture(int periodsLeft)
{
    QTimer::singleShot(g_firstPictureLimitMs.load(), m_portal.get(), [this, periodsLeft] {
        if (m_bEnded || !m_stream || m_stream->HasFrame())
            return;
        if (periodsLeft > 0 && MachineBusy()) {
            LogMessage(QStringLiteral("Capture: no picture from the desktop's stream yet; the machine is busy, waiting "
                                      "another %1 ms")
                           .arg(g_firstPictureLimitMs.load()),
                       LogMinimum);
            AwaitFirstPicture(periodsLeft - 1);
            return;
        }
        const QString dropped = m_stream->LastDrop();
        LogMessage(QStringLiteral("Capture: no usable picture from the desktop's stream: %1")
                       .arg(dropped.isEmpty() ? QStringLiteral("no frame came") : QStringLiteral("dropped %1").arg(dropped)),
                   LogMinimum);
        End(Text(kNoPicture));
    });
}

void CapturePortal::SetBusyProbe(std::function<bool()> probe)
{
    std::lock_guard<std::mutex> lock(g_busyProbeLock);
    g_busyProbe = std::move(probe);
}

void CapturePortal::SetFirstPictureLimitMs(int milliseconds)
{
    g_firstPictureLimitMs = milliseconds;
}

void CapturePortal::End(const QString &message)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    WithdrawControl();
    LogMessage(QStringLiteral("Capture: sharing through the desktop ended: %1").arg(message), LogMinimum);
    if (m_pEventSink)
        m_pEventSink->OnDriverNotFound(message);
}

HRESULT CapturePortal::GrabFrame(QRect *dirty)
{
    if (!m_portal)
        return E_UNEXPECTED;
    if (!m_bEnded && m_stream && m_stream->Ended())
        End(Text(kStopped));
    if (m_bEnded)
        return E_FAIL;
    const int depth = int(m_displayContext.GetBitsPerPixel());
    if (m_stream) {
        m_stream->SetDepth(depth);
        // The context borrows m_frame's picture, which may now go back to the stream to be
        // written over: forgotten first, borrowed again below.
        m_displayContext.ReleaseFrame();
        m_stream->Latest(&m_frame);
        UpdatePointer();
    }
    if (m_frame.sequence == 0)
        return E_FAIL; // nothing from the desktop yet: no picture rather than a black one
    const zbuint32 width = zbuint32(m_frame.size.width());
    const zbuint32 height = zbuint32(m_frame.size.height());
    if (width != m_displayContext.GetWidth() || height != m_displayContext.GetHeight()) {
        m_share->SetPixels(m_controlSession, m_frame.size);
        if (FAILED(m_displayContext.Initialize(0, width, height, 0, 0)))
            return E_FAIL;
    }
    // A frame read before the depth was set has another: the next one has this depth.
    const size_t frameBytes = size_t(m_displayContext.GetFrameBytes());
    if (m_frame.depth != depth || (depth != 24 && depth != 16 && depth != 8) || frameBytes == 0
        || m_frame.pixels.size() != frameBytes)
        return E_FAIL;
    // The stream's picture is already in this depth: the context borrows it, and the program's
    // windows are painted over in it. It goes back to the stream only for the next frame, which
    // the stream writes whole.
    if (FAILED(m_displayContext.BorrowFrame(m_frame.pixels.data())))
        return E_FAIL;
    for (zbuint32 tile = 0; tile < DisplayContext::kMaxTiles; ++tile)
        m_displayContext.SetTileDirty(tile, true);
    if (dirty)
        *dirty = QRect(0, 0, int(width), int(height));
    const size_t stride = size_t(width) * size_t(depth) / 8;
    PaintHiddenRegions(m_frame.pixels.data(), int(width), int(height), depth, stride, frameBytes,
                       HiddenRects(QSize(int(width), int(height))));
    return S_OK;
}

std::vector<QRect> CapturePortal::HiddenRects(const QSize &streamSize)
{
    const std::vector<unsigned long> hide = WindowsToHide(m_pConfig);
    if (hide.empty())
        return {};
    // The program's windows are known by their X geometry (XWayland's, in the desktop's logical
    // coordinates). The stream is the monitor the user chose, at the position and in the size
    // the portal gave for it, scaled to the stream's pixels; a portal that gave no position
    // leaves the X server's primary monitor to stand for it.
    if (!m_windows)
        m_windows = std::make_unique<platform::X11ScreenGrabber>(platform::X11ScreenGrabber::Method::GetImage);
    platform::X11ScreenMode mode;
    QRegion area;
    if (!m_windows->queryMode(&mode) || !m_windows->visibleArea(hide, &area))
        return {};
    const QRect monitor = m_shared.MonitorInX(mode.primary);
    if (monitor.isEmpty())
        return {};
    return MapToStream(area, monitor, streamSize);
}

std::vector<QRect> CapturePortal::MapToStream(const QRegion &area, const QRect &monitor, const QSize &streamSize)
{
    std::vector<QRect> rects;
    if (monitor.isEmpty() || streamSize.isEmpty())
        return rects;
    const double sx = double(streamSize.width()) / monitor.width();
    const double sy = double(streamSize.height()) / monitor.height();
    for (const QRect &rect : area & monitor) {
        const QRect r = rect.translated(-monitor.topLeft());
        // Outward, so that no edge of a window shows beside its green.
        const int left = int(std::floor(r.left() * sx)), top = int(std::floor(r.top() * sy));
        const int right = int(std::ceil((r.right() + 1) * sx)), bottom = int(std::ceil((r.bottom() + 1) * sy));
        rects.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    return rects;
}

} // namespace ZB
