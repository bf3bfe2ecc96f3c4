/*
 * Copies the primary output of an X11 screen into the display context's frame, converted to the
 * transmit depth. Open forces a mode check, Start makes the damage watch, and GrabFrame allocates
 * the frame, checks the mode again and lets CopyFullFrame fetch, convert and mask the pixels.
 * m_screenArea links these steps: CheckMode records it, TakeChanges filters damage by it and the
 * copy reads that area. m_refreshMutex guards it together with the X11 grabber, while
 * m_bMutexReady turns grabs away outside the span from Open to Close. The two subclasses differ
 * mainly in the pixel method they pass down.
 */
#include "capture/grabberx11.h"

#include "capture/captureconfig.h"
#include "capture/displaycontext.h"
#include "capture/hiddenregions.h"
#include "capture/ownwindows.h"
#include "core/trace.h"
#include "foundation/log.h"

#include <array>
#include <mutex>

namespace ZB {

namespace {

// Nearest StandardPalette256 entry for every colour with 5 bits per channel, built once.
const std::array<zbuint8, 32768> &PaletteLookup()
{
    static std::array<zbuint8, 32768> table{};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int r5 = 0; r5 < 32; ++r5) {
            for (int g5 = 0; g5 < 32; ++g5) {
                for (int b5 = 0; b5 < 32; ++b5) {
                    // The middle of the eight values that share the same upper five bits is
                    // measured: r5 = 31 covers 248 to 255 and counts as 252.
                    const int r = r5 * 8 + 4, g = g5 * 8 + 4, b = b5 * 8 + 4;
                    int best = 0;
                    long bestDistance = -1;
                    for (int i = 0; i < 256; ++i) {
                        const long dr = r - StandardPalette256[i][0];
                        const long dg = g - StandardPalette256[i][1];
                        const long db = b - StandardPalette256[i][2];
                        const long distance = dr * dr + dg * dg + db * db;
                        // Strictly nearer, so of two equally near entries the lower index stays;
                        // -1 means that no entry has been measured yet.
                        if (bestDistance < 0 || distance < bestDistance) {
                            bestDistance = distance;
                            best = i;
                        }
                    }
                    table[size_t((r5 << 10) | (g5 << 5) | b5)] = zbuint8(best);
                }
            }
        }
    });
    return table;
}

// 24-bit blue, green, red row to the 16-bit frame layout: a big-endian word with blue in bits
// 10-14, green in bits 5-9 and red in bits 0-4.
void PackRow16(const zbuint8 *bgr, int width, zbuint8 *dst)
{
    for (int x = 0; x < width; ++x, bgr += 3, dst += 2) {
        // Dropping three bits leaves 0 to 31 per colour. Pure red (0, 0, 255) becomes the word 31,
        // stored as the bytes 00 1F.
        const unsigned value = (unsigned(bgr[0] >> 3) << 10) | (unsigned(bgr[1] >> 3) << 5) | unsigned(bgr[2] >> 3);
        dst[0] = zbuint8(value >> 8);
        dst[1] = zbuint8(value & 0xFF);
    }
}

// The index has red in its high bits and blue in its low ones, as PaletteLookup fills the table.
// That is the reverse of PackRow16's word, so the two expressions cannot be shared without
// exchanging red and blue.
void PackRow8(const zbuint8 *bgr, int width, zbuint8 *dst, const std::array<zbuint8, 32768> &lookup)
{
    for (int x = 0; x < width; ++x, bgr += 3, ++dst)
        *dst = lookup[size_t(((bgr[2] >> 3) << 10) | ((bgr[1] >> 3) << 5) | (bgr[0] >> 3))];
}

} // namespace

CaptureX11::CaptureX11(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown,
                       platform::X11ScreenGrabber::Method method)
    : CaptureMac(config, sink, tilesAcross, tilesDown), m_grabber(method)
{
}

CaptureX11::~CaptureX11() = default;

HRESULT CaptureX11::Open(int tilesAcross, int tilesDown, int width, int height)
{
    const HRESULT hr = CaptureMac::Open(tilesAcross, tilesDown, width, height);
    if (FAILED(hr))
        return hr;
    m_bModeChanged = true;
    m_bMutexReady = true;
    std::lock_guard<std::mutex> lock(m_refreshMutex);
    // The result is not looked at: when the mode cannot be read, Open still succeeds, and the
    // check in GrabFrame tries again. When the output's size differs from the one the base was
    // opened with, the context takes the output's.
    CheckMode(true);
    return hr;
}

HRESULT CaptureX11::Close()
{
    // The damage watch goes first, then the flag falls, so that a later GrabFrame is turned away
    // before it touches what the base class closes.
    Stop();
    m_bMutexReady = false;
    return CaptureMac::Close();
}

HRESULT CaptureX11::ProcessEvents()
{
    if (m_bMutexReady) {
        std::lock_guard<std::mutex> lock(m_refreshMutex);
        m_grabber.processEvents();
    }
    return S_OK;
}

HRESULT CaptureX11::Start()
{
    const HRESULT hr = CaptureMac::Start();
    // A repeated Start keeps the watch it has. One that is not available is kept too, and the
    // reason is logged only when it is made.
    if (SUCCEEDED(hr) && !m_damage) {
        m_damage = std::make_unique<platform::X11DamageWatch>();
        if (!m_damage->available())
            LogMessage(QStringLiteral("Capture: the screen is polled: %1").arg(m_damage->lastError()), LogMore);
    }
    return hr;
}

HRESULT CaptureX11::Stop()
{
    m_damage.reset();
    return CaptureMac::Stop();
}

int CaptureX11::ChangeDescriptor()
{
    return m_damage ? m_damage->descriptor() : -1;
}

bool CaptureX11::TakeChanges()
{
    // Without a watch no change can be ruled out, so the answer is yes.
    if (!m_damage)
        return true;
    // The area is copied under the mutex, which is released again before the watch is asked;
    // damage is then judged against the last recorded mode.
    QRect area;
    if (m_bMutexReady) {
        std::lock_guard<std::mutex> lock(m_refreshMutex);
        area = m_screenArea;
    }
    // Before the first mode is known every report counts.
    if (area.isEmpty())
        area = QRect(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21);
    return m_damage->takeDamage(area);
}

qint64 CaptureX11::NextGrabWantedIn()
{
    if (!m_bMutexReady)
        return -1;
    // The same mutex is held during a grab, so the grabber is not asked while it is in the middle
    // of one.
    std::lock_guard<std::mutex> lock(m_refreshMutex);
    return m_grabber.nextGrabWantedIn();
}

void CaptureX11::SkipReports()
{
    if (m_damage)
        m_damage->skipReports();
}

HRESULT CaptureX11::CheckMode(bool force)
{
    platform::X11ScreenMode mode;
    if (!m_grabber.queryMode(&mode, force))
        return S_FALSE;
    const zbuint32 width = zbuint32(mode.primary.width());
    const zbuint32 height = zbuint32(mode.primary.height());
    // The size is compared with the display context, not with m_screenArea, because the context's
    // size decides whether its frame still fits.
    const bool sizeChanged = width != m_displayContext.GetWidth() || height != m_displayContext.GetHeight();
    if (!force && !sizeChanged && mode.depth == m_nScreenDepth && mode.primary == m_screenArea)
        return S_FALSE;
    if (ZBTraceSettings::Instance().IsOn(2)) {
        ZBTrace(2, QStringLiteral(" Changing from [w:%1 h:%2 %3] to [w:%4 h:%5 %6bpp]")
                       .arg(m_displayContext.GetWidth())
                       .arg(m_displayContext.GetHeight())
                       .arg(m_nScreenDepth)
                       .arg(width)
                       .arg(height)
                       .arg(mode.depth));
    }
    m_bModeChanged = true;
    m_nScreenDepth = mode.depth;
    m_screenArea = mode.primary;
    // An output that only moved, or only changed depth, keeps its frame. Moving from (0, 0) to
    // (1920, 0) at the same size updates m_screenArea alone, and the grab under way already reads
    // the new place.
    if (sizeChanged)
        m_displayContext.Initialize(0, width, height, 0, 0);
    return S_OK;
}

HRESULT CaptureX11::GrabFrame(QRect *dirty)
{
    if (!m_bMutexReady)
        return E_UNEXPECTED;
    const HRESULT allocated = m_displayContext.AllocateFrame();
    if (FAILED(allocated))
        return allocated;
    std::lock_guard<std::mutex> lock(m_refreshMutex);
    CheckMode(false);
    // Taken after the mode check, so the rectangle has the new size even when the grab itself then
    // fails.
    if (dirty)
        *dirty = QRect(0, 0, int(m_displayContext.GetWidth()), int(m_displayContext.GetHeight()));
    for (zbuint32 tile = 0; tile < DisplayContext::kMaxTiles; ++tile)
        m_displayContext.SetTileDirty(tile, true);
    // After a size change has released the frame, this length and the frame pointer are what
    // CopyFullFrame tests to answer E_FAIL instead of writing.
    m_displayContext.SetFrameLength(m_displayContext.GetOwnedBytes());
    // Cleared before the copy, so the flag is down after a failed grab as well.
    m_bModeChanged = false;
    return CopyFullFrame(m_screenArea);
}

HRESULT CaptureX11::CopyFullFrame(const QRect &area)
{
    if (ZBTraceSettings::Instance().IsOn(2)) {
        ZBTrace(2, QStringLiteral("[%1, %2] to [%3, %4]").arg(area.left()).arg(area.top()).arg(area.right()).arg(area.bottom()));
    }
    zbuint8 *frame = m_displayContext.GetFrame();
    const int depth = int(m_displayContext.GetBitsPerPixel());
    const int width = int(m_displayContext.GetWidth());
    const int height = int(m_displayContext.GetHeight());
    if (!frame || m_displayContext.GetFrameLength() == 0)
        return E_FAIL;
    if (depth != 24 && depth != 16 && depth != 8) {
        LogMessage(QStringLiteral("Capture: frames of %1 bits per pixel are not grabbed").arg(depth), LogMost);
        return E_FAIL;
    }
    platform::X11Pixels pixels;
    bool ownHidden = false;
    const std::vector<unsigned long> hide = WindowsToHide(m_pConfig, &ownHidden);
    if (m_bOwnHidden && !ownHidden) {
        // HideMe turned off: the program's windows are no longer private, where they stand and
        // where they stood a moment ago alike; the picture shows them from this grab on.
        const std::vector<zbuint32> own = OwnWindows();
        m_grabber.release(std::vector<unsigned long>(own.begin(), own.end()));
    }
    // Stored before the grab, so the release above runs once per change from hidden to shown, even
    // if this grab fails.
    m_bOwnHidden = ownHidden;
    QRegion hidden;
    QRegion outline;
    if (!m_grabber.grab(area, &pixels, hide, &hidden, OutlineWindows(), &outline)) {
        LogMessage(QStringLiteral("Capture: grab failed: %1").arg(m_grabber.lastError()), LogMost);
        return E_FAIL;
    }
    // The loops below write one row for each line of the frame, at the frame's width; pixels of
    // another size would not match those bounds.
    if (pixels.width != width || pixels.height != height)
        return E_FAIL;
    // Rows follow each other without padding: 1920 pixels take 5760 bytes at 24 bits, 3840 at 16
    // and 1920 at 8.
    const size_t stride = size_t(width) * size_t(depth) / 8;
    // The hidden windows' areas, in the frame's pixels, are painted over before any tile is
    // compared with what viewers hold.
    std::vector<QRect> rects;
    // The grabber answers in screen coordinates. With the output's corner at (1920, 0), a window
    // at (2000, 100) lies at (80, 100) in the frame.
    for (const QRect &rect : hidden.translated(-area.topLeft()))
        rects.push_back(rect);
    // Green first: the outline's pixels then take their surroundings as viewers get them.
    outline.translate(-area.topLeft());
    const size_t frameBytes = size_t(m_displayContext.GetFrameLength());
    if (depth == 24) {
        for (int y = 0; y < height; ++y) {
            if (!platform::ConvertRowToBgr24(pixels, y, frame + size_t(y) * stride))
                return E_FAIL;
        }
        PaintHiddenRegions(frame, width, height, depth, stride, frameBytes, rects);
        FillFromSurroundings(frame, width, height, depth, stride, frameBytes, outline);
        return S_OK;
    }
    // The smaller depths go through one 24-bit row, a member so that its memory is reused by the
    // next grab.
    m_row.resize(size_t(width) * 3);
    const auto &lookup = depth == 8 ? PaletteLookup() : std::array<zbuint8, 32768>{};
    for (int y = 0; y < height; ++y) {
        if (!platform::ConvertRowToBgr24(pixels, y, m_row.data()))
            return E_FAIL;
        if (depth == 16)
            PackRow16(m_row.data(), width, frame + size_t(y) * stride);
        else
            PackRow8(m_row.data(), width, frame + size_t(y) * stride, lookup);
    }
    PaintHiddenRegions(frame, width, height, depth, stride, frameBytes, rects);
    FillFromSurroundings(frame, width, height, depth, stride, frameBytes, outline);
    return S_OK;
}

CaptureCF::CaptureCF(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown)
    : CaptureX11(config, sink, tilesAcross, tilesDown, platform::X11ScreenGrabber::Method::GetImage)
{
    SetNamePrefix(QStringLiteral("CaptureCF"));
    // Written after the base constructor has run, so these values stand whatever it left there; a
    // caller may pass null for either.
    if (tilesAcross)
        *tilesAcross = 32;
    if (tilesDown)
        *tilesDown = 32;
}

HRESULT CaptureCF::CreateInstance(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, int *tilesAcross,
                                  int *tilesDown)
{
    if (!grabber)
        return E_POINTER;
    *grabber = nullptr;
    CaptureCF *capture = new (std::nothrow) CaptureCF(config, sink, tilesAcross, tilesDown);
    if (!capture)
        return E_OUTOFMEMORY;
    return capture->QueryInterface(IID_ICapture, reinterpret_cast<void **>(grabber));
}

CaptureOGL::CaptureOGL(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown)
    : CaptureX11(config, sink, tilesAcross, tilesDown, platform::X11ScreenGrabber::Method::SharedMemory)
{
    SetNamePrefix(QStringLiteral("CaptureOGL"));
}

HRESULT CaptureOGL::CreateInstance(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, int *tilesAcross,
                                   int *tilesDown)
{
    if (!grabber)
        return E_POINTER;
    *grabber = nullptr;
    CaptureOGL *capture = new (std::nothrow) CaptureOGL(config, sink, tilesAcross, tilesDown);
    if (!capture)
        return E_OUTOFMEMORY;
    if (!capture->m_grabber.sharedMemoryUsable()) {
        LogMessage(QStringLiteral("Capture: shared-memory grabbing unavailable: %1").arg(capture->m_grabber.lastError()),
                   LogMore);
        // The new object has no reference yet, as QueryInterface would have given the first.
        // Taking one and dropping it lets the count reach zero so that the object frees itself;
        // the log line above needs it alive to read the error.
        capture->AddRef();
        capture->Release();
        return E_FAIL;
    }
    return capture->QueryInterface(IID_ICapture, reinterpret_cast<void **>(grabber));
}

} // namespace ZB
