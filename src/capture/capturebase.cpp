/*
 * Carries the state and bookkeeping of a screen grabber without grabbing a frame itself. Open
 * sizes the display context, and Start, Pause and Stop move the run state. A local bitmap takes
 * two steps: Refresh raises a pending flag, then MakeLocalBitmap consumes it, converts the
 * context's frame to 32 bits and hands the image to the sink. The share chooser is reached through
 * a process-wide function pointer, so this code does not depend on the dialog.
 */
#include "capture/capturebase.h"

#include "capture/captureconfig.h"
#include "core/trace.h"
#include "foundation/log.h"

#include <QImage>

#include <atomic>

namespace ZB {

namespace {
std::atomic<CaptureBase::ShareChooserRunner> g_chooserRunner{nullptr};
constexpr int kGridTiles = 32;
} // namespace

void CaptureBase::SetShareChooserRunner(ShareChooserRunner runner)
{
    g_chooserRunner.store(runner);
}

CaptureBase::CaptureBase(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown)
    : RefCountObject(QStringLiteral("CaptureBase")), m_pConfig(config), m_pEventSink(sink)
{
    if (tilesAcross)
        *tilesAcross = kGridTiles;
    if (tilesDown)
        *tilesDown = kGridTiles;
}

CaptureBase::~CaptureBase()
{
    m_displayContext.ReleaseFrame();
    m_localBitmap.Free();
}

HRESULT CaptureBase::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Each interface is a separate base with its own address inside the object, so the cast must
    // pick the base before the pointer loses its type.
    if (iid == IID_ICapture)
        return AnswerInterface(static_cast<ICapture *>(this), out);
    if (iid == IID_ICaptureInternal)
        return AnswerInterface(static_cast<ICaptureInternal *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

HRESULT CaptureBase::Open(int tilesAcross, int tilesDown, int width, int height)
{
    const int depth = m_pConfig ? m_pConfig->GetBitsPerPixel() : 24;
    // Negative arguments become 0 before the unsigned conversion; a width of -1 would otherwise
    // turn into 4294967295.
    m_displayContext.Initialize(zbuint32(std::max(depth, 0)), zbuint32(std::max(width, 0)),
                                zbuint32(std::max(height, 0)), zbuint32(std::max(tilesAcross, 0)),
                                zbuint32(std::max(tilesDown, 0)));
    return S_OK;
}

HRESULT CaptureBase::Close()
{
    return m_displayContext.ReleaseFrame();
}

HRESULT CaptureBase::ChooseShare(int window, const QString &title)
{
    // Loaded once, so that the null test and the call see the same pointer.
    const ShareChooserRunner runner = g_chooserRunner.load();
    if (!runner) {
        LogMessage(QStringLiteral("Capture: no share chooser is available"), LogMore);
        return S_FALSE;
    }
    const int result = runner(m_pConfig, title, static_cast<ICaptureInternal *>(this));
    // IsNothingShared answers 1 or 0 and is read as a truth value: accepting the dialog with
    // nothing selected gives S_FALSE, like a rejection.
    if (result == 1 && m_pConfig)
        return m_pConfig->IsNothingShared() ? S_FALSE : S_OK;
    return S_FALSE;
}

HRESULT CaptureBase::Start()
{
    // Any state but running leads to running, the initial -1 included, so Start both begins and
    // resumes.
    if (m_nRunState == 0)
        return S_FALSE;
    m_nRunState = 0;
    return S_OK;
}

HRESULT CaptureBase::Pause()
{
    if (m_nRunState != 0)
        return S_FALSE;
    m_nRunState = 1;
    return S_OK;
}

HRESULT CaptureBase::Stop()
{
    if (m_nRunState == 2)
        return S_FALSE;
    m_nRunState = 2;
    return S_OK;
}

HRESULT CaptureBase::ProcessEvents()
{
    return S_OK;
}

HRESULT CaptureBase::SetDisplayContext(const DisplayContext *context)
{
    if (!context)
        return E_POINTER;
    HRESULT hr = S_OK;
    const bool differs = context->GetWidth() != m_displayContext.GetWidth() ||
                         context->GetHeight() != m_displayContext.GetHeight() ||
                         context->GetBitsPerPixel() != m_displayContext.GetBitsPerPixel();
    // Only a running grabber reports the difference; the copy below happens either way.
    if (differs && m_nRunState == 0) {
        if (m_pConfig)
            m_pConfig->SetFormatChanged(true);
        hr = S_FALSE;
    }
    m_displayContext.Copy(*context);
    return hr;
}

HRESULT CaptureBase::GetDisplayContext(DisplayContext **context)
{
    if (!context)
        return E_POINTER;
    *context = &m_displayContext;
    return S_OK;
}

HRESULT CaptureBase::ScheduleCapture(int delayMs)
{
    return S_FALSE;
}

HRESULT CaptureBase::Refresh()
{
    if (!m_pEventSink)
        return E_FAIL;
    if (m_bRefreshPending)
        return S_FALSE;
    m_bRefreshPending = true;
    return S_OK;
}

HRESULT CaptureBase::Capture(DisplayContext **context, QRect *dirty)
{
    if (dirty)
        *dirty = QRect(0, 0, 1, 1);
    return S_FALSE;
}

HRESULT CaptureBase::MakeLocalBitmap()
{
    if (!m_pEventSink || !m_bRefreshPending)
        return E_FAIL;
    // The request is spent before the work starts: if a later step fails, no bitmap comes until
    // Refresh is called again.
    m_bRefreshPending = false;

    const zbuint32 width = m_displayContext.GetWidth();
    const zbuint32 height = m_displayContext.GetHeight();
    const zbuint8 *frame = m_displayContext.GetFrame();
    // The frame was grabbed at the context's depth. The configuration's transmit depth can
    // differ while that frame is held (a quality or QEP switch takes effect when the grabber is
    // next opened), and rows read at that depth would run past the frame.
    const int depth = int(m_displayContext.GetBitsPerPixel());
    // 1920 x 1080 needs 8294400 bytes. The limit keeps size and stride within an int: 32768 x
    // 16384 x 4 is 2147483648, one too many, and fails.
    const quint64 needed = quint64(height) * width * 4;
    if (needed == 0 || needed > 0x7FFFFFFFu)
        return E_FAIL;
    const int srcStride = int(m_displayContext.GetStride());
    const int dstStride = int(width * 4);
    const HRESULT reserved = m_localBitmap.Reserve(zbuint32(needed));
    if (FAILED(reserved))
        return reserved == E_FAIL ? E_FAIL : E_OUTOFMEMORY;
    if (!m_localBitmap.GetData())
        return E_OUTOFMEMORY;
    if (ZBTraceSettings::Instance().IsOn(2))
        ZBTrace(2, QStringLiteral("RGB%1 -> RGB%2").arg(depth).arg(32));
    const HRESULT hr = DisplayContext::ConvertPixels(int(width), int(height), frame, depth, srcStride,
                                                     m_localBitmap.GetData(), 32, dstStride);
    if (FAILED(hr))
        return hr;
    // QImage wraps this buffer without copying it, so a sink that keeps the image past the call
    // needs a deep copy: the buffer is reused by the next conversion.
    const QImage image(m_localBitmap.GetData(), int(width), int(height), dstStride, QImage::Format_RGB32);
    m_pEventSink->OnLocalBitmap(image);
    return hr;
}

} // namespace ZB
