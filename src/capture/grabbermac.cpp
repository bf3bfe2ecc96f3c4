#include "capture/grabbermac.h"

#include "capture/applicationlist.h"
#include "capture/captureconfig.h"
#include "capture/desktoppicture.h"
#include "capture/grabberportal.h"
#include "capture/grabberx11.h"
#include "foundation/log.h"
#include "platform/displayserver.h"
#include "platform/x11screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <new>

namespace ZB {

HRESULT CaptureMac::CreateInstance(CaptureConfig *config, ICaptureEvent *sink, ICapture **grabber, bool *usingDriver,
                                   int *tilesAcross, int *tilesDown)
{
    if (!grabber || !usingDriver)
        return E_POINTER;
    *grabber = nullptr;
    *usingDriver = false;
    // On a Wayland desktop the X server holds only the X clients' windows: the desktop's portal
    // gives the real screen.
    if (platform::IsWaylandSession())
        return CapturePortal::CreateInstance(config, sink, grabber, tilesAcross, tilesDown);
    if (config && config->GetUseDriver()) {
        const HRESULT hr = CaptureOGL::CreateInstance(config, sink, grabber, tilesAcross, tilesDown);
        if (SUCCEEDED(hr)) {
            *usingDriver = true;
            return hr;
        }
    }
    return CaptureCF::CreateInstance(config, sink, grabber, tilesAcross, tilesDown);
}

CaptureMac::CaptureMac(CaptureConfig *config, ICaptureEvent *sink, int *tilesAcross, int *tilesDown)
    : CaptureBase(config, sink, tilesAcross, tilesDown),
      m_pDesktopImage(std::make_unique<ZbMacDesktopImageController>())
{
    SetNamePrefix(QStringLiteral("CaptureMac"));
    if (tilesAcross)
        *tilesAcross = 32;
    if (tilesDown)
        *tilesDown = 32;
}

CaptureMac::~CaptureMac()
{
    // A grabber dropped while it hides the picture must not leave the plain colour behind.
    if (m_bDesktopHidden && m_pDesktopImage)
        m_pDesktopImage->RestoreDesktopImage();
}

void CaptureMac::SetDesktopImage(std::unique_ptr<ZbMacDesktopImage> image)
{
    m_pDesktopImage = std::move(image);
}

HRESULT CaptureMac::Open(int tilesAcross, int tilesDown, int width, int height)
{
    const HRESULT hr = CaptureBase::Open(tilesAcross, tilesDown, width, height);
    if (FAILED(hr))
        return hr;
    if (m_pDesktopImage)
        m_pDesktopImage->RestoreDesktopImage();
    return S_OK;
}

HRESULT CaptureMac::Close()
{
    Stop();
    return CaptureBase::Close();
}

HRESULT CaptureMac::Start()
{
    if (m_nRunState == 1) {
        // From pause: only a changed format needs the grabbing restarted; the run state stays.
        if (m_pConfig && m_pConfig->GetFormatChanged()) {
            StopGrabbing();
            return StartGrabbing(m_pConfig->GetBitsPerPixel());
        }
        return S_OK;
    }
    const HRESULT hr = CaptureBase::Start();
    if (hr != S_OK)
        return hr;
    return StartGrabbing(m_pConfig ? m_pConfig->GetBitsPerPixel() : 24);
}

HRESULT CaptureMac::Stop()
{
    const HRESULT hr = CaptureBase::Stop();
    if (hr != S_OK)
        return hr;
    return StopGrabbing();
}

HRESULT CaptureMac::Capture(DisplayContext **context, QRect *dirty)
{
    CaptureBase::Capture(context, dirty);
    const HRESULT hr = GrabFrame(dirty);
    if (SUCCEEDED(hr) && context)
        *context = &m_displayContext;
    MakeLocalBitmap();
    return hr;
}

HRESULT CaptureMac::CreateApplications(Applications **applications)
{
    if (!applications)
        return E_POINTER;
    // A list the caller still holds is replaced, never leaked.
    delete *applications;
    *applications = nullptr;
    auto *list = new (std::nothrow) ApplicationsMac(m_pConfig);
    if (!list)
        return E_OUTOFMEMORY;
    const HRESULT hr = list->Refresh();
    if (FAILED(hr)) {
        delete list;
        return hr;
    }
    *applications = list;
    return hr;
}

HRESULT CaptureMac::CreateWindows(WindowList **windows)
{
    if (!windows)
        return E_POINTER;
    // No window list type exists on this platform, so no caller can hold one.
    *windows = nullptr;
    return E_OUTOFMEMORY;
}

HRESULT CaptureMac::StartGrabbing(int bitsPerPixel)
{
    if (m_bDesktopHidden)
        return S_FALSE;
    // Like the workspace controller it stands for, a failed change is logged by the back end
    // and does not change the answer; Stop still puts back whatever was stored.
    if (m_pDesktopImage)
        m_pDesktopImage->SetPlainDesktopImage();
    m_bDesktopHidden = true;
    return S_OK;
}

HRESULT CaptureMac::StopGrabbing()
{
    if (!m_bDesktopHidden)
        return S_FALSE;
    m_bDesktopHidden = false;
    if (m_pDesktopImage)
        m_pDesktopImage->RestoreDesktopImage();
    return S_OK;
}

HRESULT CaptureMac::GrabFrame(QRect *dirty)
{
    return E_FAIL;
}

HRESULT GrabDesktopPixmap(QPixmap &pixmap)
{
    try {
        QImage image;
        QString error;
        if (platform::GrabPrimaryScreen(&image, &error)) {
            pixmap = QPixmap::fromImage(image);
            if (!pixmap.isNull())
                return 0;
        } else {
            LogMessage(QStringLiteral("Capture: screen snapshot: %1").arg(error), LogMore);
        }
        QScreen *screen = QGuiApplication::primaryScreen();
        pixmap = screen ? screen->grabWindow(0) : QPixmap();
        return pixmap.isNull() ? E_FAIL : 1;
    } catch (...) {
        pixmap = QPixmap();
        return E_FAIL;
    }
}

} // namespace ZB
