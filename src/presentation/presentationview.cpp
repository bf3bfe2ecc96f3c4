// CPresentation's viewer side: notifications of the decoder, drawing and capture, and the
// remote-screen window (showing, full screen, scaling, sizes and the outline).

#include "presentation/presentation.h"

#include "capture/captureconfig.h"
#include "capture/displaycontext.h"
#include "viewer/outline.h"
#include "viewer/remotescreenwindow.h"

#include <algorithm>

namespace ZB {

// ---------------------------------------------------------------------------------------------
// Drawing, decoder and capture notifications

HRESULT CPresentation::OnDisplayChanged(const QSize *size, int bpp, int tilesAcross, int tilesDown, int tileWidth,
                                        int tileHeight, int lastColumnWidth, int lastRowHeight)
{
    if (!size)
        return E_POINTER;
    // Kept as the upper limit that SetViewerSize applies to later resizing.
    m_remoteSize = *size;
    // Shows the window before it receives the new tile layout, and fetches the application's
    // window handle on the way. The result is ignored: the display change is passed on even if
    // showing failed.
    ShowPresentation(true);
    HRESULT hr = E_UNEXPECTED;
    if (m_viewer)
        hr = m_viewer->OnDisplayChanged(size, bpp, tilesAcross, tilesDown, tileWidth, tileHeight,
                                        lastColumnWidth, lastRowHeight);
    // The viewer's result is returned only when there is no sink. With a sink the answer is S_OK
    // even without a window, because the change has been delivered to somebody.
    if (!m_sink)
        return hr;
    m_sink->EventDisplayChanged(zbuint32(size->width()), zbuint32(size->height()), zbuint32(bpp));
    return S_OK;
}

HRESULT CPresentation::OnRegionChanged(const QRect *region)
{
    if (!region)
        return E_POINTER;
    HRESULT hr = E_UNEXPECTED;
    if (m_viewer)
        hr = m_viewer->OnRegionChanged(region);
    // QRect's right and bottom are the last pixels inside the region: a region at 0,0 of 100 by 50
    // is reported as 0, 0, 99, 49.
    if (m_sink)
        m_sink->EventROIChanged(region->left(), region->top(), region->right(), region->bottom());
    // In contrast to OnDisplayChanged, a missing window shows in the result even though the sink
    // was told.
    return hr;
}

HRESULT CPresentation::OnTile(int tileNumber, const QRect *rect, bool last, QImage *image, zbuint32 encodedBytes)
{
    // Tiles concern the window alone; no event is raised for them.
    if (!m_viewer)
        return E_UNEXPECTED;
    return m_viewer->OnTile(tileNumber, rect, last, image, encodedBytes);
}

HRESULT CPresentation::OnEndOfPresentation()
{
    HRESULT hr = E_UNEXPECTED;
    if (m_viewer)
        hr = m_viewer->OnEndOfPresentation();
    // Comes after the viewer has handled the end. When the sink is the facade, it answers by
    // calling ShowPresentation(false), so the window is hidden during this call.
    if (m_sink)
        m_sink->EventEndOfPresentation();
    return hr;
}

HRESULT CPresentation::OnUnsupportedData()
{
    // With no sink nobody can be told, and the caller learns that from the failure code. The
    // notifications that follow, up to OnLocalBitmap, answer the same way.
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventUnrecognizedMedia();
    return S_OK;
}

HRESULT CPresentation::OnDecodeError(const QString &text)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventCorruptMedia(text);
    return S_OK;
}

HRESULT CPresentation::OnRebootRequired(const QString &text)
{
    // This notification and the four after it may arrive on the capture thread, so they go
    // straight to the sink and touch neither the window nor the hub's state.
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventReBootRequired(text);
    return S_OK;
}

HRESULT CPresentation::OnDriverDisabled(const QString &text)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventDriverDisabled(text);
    return S_OK;
}

HRESULT CPresentation::OnDriverNotFound(const QString &text)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventDriverNotFound(text);
    return S_OK;
}

HRESULT CPresentation::OnUsingDriver(bool usingDriver)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventUsingDriver(usingDriver);
    return S_OK;
}

HRESULT CPresentation::OnLocalBitmap(const QImage &image)
{
    if (!m_sink)
        return E_UNEXPECTED;
    m_sink->EventLocalBitmap(image);
    return S_OK;
}

HRESULT CPresentation::OnRateControl(zbuint32 sendRate)
{
    // The capture is slowed or sped up whether or not anybody listens; the event is only for
    // information.
    m_capture->SetSendRate(int(sendRate));
    if (m_sink)
        m_sink->EventRateControl(sendRate);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Remote-screen window

HRESULT CPresentation::ShowPresentation(bool bShow)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    if (bShow) {
        if (m_sink)
            m_sink->EventGetAppWindow(&m_appWindow);
        else
            hr = E_UNEXPECTED;
    } else {
        m_appWindow = 0;
    }
    // In full screen the window is left alone, for showing as well as hiding: showNormal below
    // would end full screen while m_fullScreen still said otherwise.
    if (m_fullScreen)
        return hr;
    if (bShow) {
        // The top-level window is restored and activated first, since keyboard focus given to the
        // viewer takes effect only in an active window.
        QWidget *top = m_viewer->window();
        top->showNormal();
        top->activateWindow();
        m_viewer->setFocus();
    }
    m_viewer->ShowViewer(bShow);
    return hr;
}

HRESULT CPresentation::GetPresentationVisible(bool *visible, bool *minimized)
{
    if (!visible || !minimized)
        return E_POINTER;
    if (!m_viewer) {
        *visible = false;
        *minimized = false;
        return S_FALSE;
    }
    *visible = m_viewer->IsViewerVisible();
    *minimized = m_viewer->IsViewerMinimized();
    // S_OK means the user can have the picture on screen: a window that is visible but minimized
    // gives S_FALSE, with both flags still filled in.
    return (*visible && !*minimized) ? S_OK : S_FALSE;
}

HRESULT CPresentation::EnterFullScreen()
{
    // Already being in full screen is no error, and the application is not asked for its window
    // again.
    if (m_fullScreen)
        return S_FALSE;
    if (!m_viewer)
        return E_UNEXPECTED;
    if (m_sink)
        m_sink->EventGetAppWindow(&m_appWindow);
    m_viewer->window()->showFullScreen();
    // The viewer's flag and m_fullScreen change together, here and in LeaveFullScreen;
    // ShowPresentation and SetViewerSize rely on the latter.
    m_viewer->SetFullScreenFlag(true);
    m_fullScreen = true;
    return S_OK;
}

HRESULT CPresentation::LeaveFullScreen()
{
    if (!m_fullScreen || !m_viewer)
        return S_FALSE;
    m_viewer->window()->showNormal();
    m_viewer->SetFullScreenFlag(false);
    m_fullScreen = false;
    return S_OK;
}

HRESULT CPresentation::SetFullScreen(bool bFull)
{
    // The results of both calls are dropped, so S_OK does not prove a change. GetFullScreen tells
    // the state reached.
    if (bFull)
        EnterFullScreen();
    else
        LeaveFullScreen();
    return S_OK;
}

HRESULT CPresentation::GetFullScreen(bool *out)
{
    if (!out)
        return E_POINTER;
    *out = m_fullScreen;
    return S_OK;
}

HRESULT CPresentation::SetScaled(bool bScaled)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    return m_viewer->SetScaled(bScaled, false);
}

HRESULT CPresentation::GetScaled(bool *out)
{
    if (!out)
        return E_POINTER;
    if (!m_viewer) {
        *out = false;
        return E_UNEXPECTED;
    }
    *out = m_viewer->IsScaled();
    return *out ? S_OK : S_FALSE;
}

HRESULT CPresentation::SetViewerSize(int w, int h)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    // A resize would break the full-screen layout, so it is declined with S_FALSE and not
    // remembered for later.
    if (m_fullScreen)
        return S_FALSE;
    // Each side is capped on its own at the remote screen's size: 1600 by 600 asked for a remote
    // screen of 1280 by 720 gives 1280 by 600.
    m_viewer->resize(std::min(w, m_remoteSize.width()), std::min(h, m_remoteSize.height()));
    return S_OK;
}

HRESULT CPresentation::GetViewerSize(int *w, int *h)
{
    if (!w || !h)
        return E_POINTER;
    *w = 0;
    *h = 0;
    return S_FALSE;
}

HRESULT CPresentation::SetViewerInfo(const QString &text)
{
    if (!m_viewer)
        return E_UNEXPECTED;
    return m_viewer->SetInfoText(text);
}

HRESULT CPresentation::GetDesktopSize(int *w, int *h)
{
    // Measures this machine's desktop, not the remote one held in m_remoteSize.
    if (!w || !h)
        return E_POINTER;
    *w = DisplayContext::GetDesktopWidth();
    *h = DisplayContext::GetDesktopHeight();
    return S_OK;
}

void CPresentation::ShowOutline(bool, bool bIAmPresenting, bool bIAmPresentingDesktop)
{
    if (!m_overlay)
        return;
    // The outline marks a shared desktop only: holding the right without presenting, or sharing
    // single applications, hides it. The setting is read at each call, so a change of it shows at
    // the next status event.
    if (bIAmPresenting && bIAmPresentingDesktop && Config()->GetOutline()) {
        // Fitted to the monitors as they are now, and again at each change while shown; never
        // activated: the keyboard stays with the presenter's window.
        m_overlay->Show();
    } else {
        m_overlay->Hide();
    }
}

} // namespace ZB
