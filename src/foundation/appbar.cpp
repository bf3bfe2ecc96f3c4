/*
 * Docks a window along one edge of the primary screen and asks the window manager to keep that
 * strip free. Dock measures the frame, registers the window, derives the strip from the available
 * area, moves the window and reserves the strip; an edge outside the four sides ends the
 * registration instead. m_edge and m_registered hold the docking state, while m_id, m_available
 * and the margins are copies renewed by Refresh and UpdateFrameMetrics.
 */
#include "foundation/appbar.h"

#include "platform/x11strut.h"

#include <QGuiApplication>
#include <QScreen>

HRESULT CAppBar::OnDockPosition(const QRect &)
{
    return S_FALSE;
}

QRect CAppBar::ScreenAvailableGeometry() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void CAppBar::ReserveStrip(WId id, int edge, const QRect &strip)
{
    if (id == 0 || !platform::HasEwmhWindowManager())
        return;
    // The monitor the window docks to (the one ScreenAvailableGeometry describes): a strip at
    // its inner edge next to another monitor is not reserved, or the other monitor would be.
    const QScreen *screen = QGuiApplication::primaryScreen();
    platform::SetWindowStrut(id, platform::StrutPartial(edge, strip, platform::RootSize(), screen ? screen->geometry() : QRect()));
}

// A null window leaves the current one in place. A new window is kept even when Refresh fails
// because its native window does not exist yet.
HRESULT CAppBar::SetWindow(QWidget *window)
{
    if (!window)
        return S_FALSE;
    m_window = window;
    return Refresh();
}

HRESULT CAppBar::Release()
{
    QRect none;
    return Dock(EdgeFloat, none);
}

// S_FALSE means the native id changed since the last call and still counts as success.
// internalWinId is used because winId would create a native window. Setting m_id to 0 on failure
// makes the next successful call measure the frame again.
HRESULT CAppBar::Refresh()
{
    if (!m_window || !m_window->testAttribute(Qt::WA_WState_Created)) {
        m_id = 0;
        return E_FAIL;
    }
    const WId id = m_window->internalWinId();
    if (id == 0) {
        m_id = 0;
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    if (m_id != 0) {
        if (m_id != id) {
            // The native window was made again: the registration follows it.
            if (m_registered) {
                // Register does nothing while m_registered is set, so the old id has to be
                // unregistered first.
                Unregister(m_id);
                Register(id);
            }
            hr = S_FALSE;
        }
    } else {
        hr = UpdateFrameMetrics();
    }
    m_available = ScreenAvailableGeometry();
    m_id = id;
    return hr;
}

HRESULT CAppBar::Register(WId id)
{
    if (m_registered || !m_window)
        return S_FALSE;
    m_id = id;
    m_registered = true;
    return S_OK;
}

HRESULT CAppBar::Unregister(WId)
{
    if (!m_registered)
        return S_FALSE;
    m_registered = false;
    return S_OK;
}

HRESULT CAppBar::UpdateFrameMetrics()
{
    if (!m_window)
        return E_FAIL;
    m_frame = WindowFrameGeometry();
    m_client = WindowGeometry();
    m_marginTop = m_client.top() - m_frame.top();
    m_marginLeft = m_client.left() - m_frame.left();
    m_marginBottom = m_frame.bottom() - m_client.bottom();
    m_marginRight = m_frame.right() - m_client.right();
    return S_OK;
}

// On entry rect is the whole area. Only the side opposite the edge moves, so the strip runs the
// full length of that edge; an unknown edge leaves rect as it was.
HRESULT CAppBar::EdgeRect(int edge, QRect &rect) const
{
    const int w = m_frame.width();
    const int h = m_frame.height();
    switch (edge) {
    case EdgeLeft:
        rect.setRight(rect.left() + w);
        return S_OK;
    case EdgeTop:
        rect.setBottom(rect.top() + h);
        return S_OK;
    case EdgeRight:
        rect.setLeft(rect.right() - w);
        return S_OK;
    case EdgeBottom:
        rect.setTop(rect.bottom() - h);
        return S_OK;
    default:
        return E_FAIL;
    }
}

HRESULT CAppBar::AvailableEdgeRect(int edge, QRect &rect, bool) const
{
    rect = m_available;
    return EdgeRect(edge, rect);
}

HRESULT CAppBar::QueryEdgeRect(int edge, QRect &rect, bool docked)
{
    if (edge == EdgeNone)
        return E_FAIL;
    const HRESULT hr = Refresh();
    if (FAILED(hr))
        return hr;
    return AvailableEdgeRect(edge >= EdgeLeft && edge <= EdgeBottom ? edge : m_edge, rect, docked);
}

// setGeometry takes the area without the frame. With adjust, a strip from 0 to 600 and margins of
// 30 above and 5 below give a client area from 30 to 595.
HRESULT CAppBar::ApplyRect(const QRect &rect, bool adjust)
{
    if (!m_window)
        return E_FAIL;
    QRect target = rect;
    if (adjust) {
        // The frame, not the client area, fills the strip.
        target.setTop(target.top() + m_marginTop);
        target.setLeft(target.left() + m_marginLeft);
        target.setBottom(target.bottom() - m_marginBottom);
        target.setRight(target.right() - m_marginRight);
    }
    m_window->setGeometry(target);
    return S_OK;
}

HRESULT CAppBar::Dock(int edge, QRect &rect)
{
    if (edge == m_edge || !m_window)
        return S_FALSE;
    const bool docked = m_edge >= EdgeLeft && m_edge <= EdgeBottom;
    const WId id = m_window->testAttribute(Qt::WA_WState_Created) ? m_window->internalWinId() : 0;
    if (edge < EdgeLeft || edge > EdgeBottom) {
        if (docked)
            ReserveStrip(id, EdgeNone, QRect());
        const HRESULT hr = Unregister(id);
        m_edge = edge;
        return hr;
    }
    if (id == 0)
        return E_FAIL;
    HRESULT hr = S_OK;
    if (!docked)
        hr = UpdateFrameMetrics();
    if (SUCCEEDED(hr))
        hr = Register(id);
    if (SUCCEEDED(hr))
        hr = AvailableEdgeRect(edge, rect, docked);
    // QueryEdgeRect refreshes m_available and starts again from it, so its rectangle replaces the
    // one just computed.
    if (SUCCEEDED(hr))
        hr = QueryEdgeRect(edge, rect, false);
    if (SUCCEEDED(hr))
        hr = ApplyRect(rect, true);
    if (FAILED(hr))
        return hr;
    ReserveStrip(id, edge, rect);
    // The reservation above needs the full strip, so rect is cut to the client size for the caller
    // only now; its top left corner stays that of the strip.
    rect.setBottom(rect.bottom() - (m_marginTop + m_marginBottom));
    rect.setRight(rect.right() - (m_marginLeft + m_marginRight));
    // Recorded last, so a failed attempt can be repeated: with the edge already stored, Dock would
    // return S_FALSE at the top.
    m_edge = edge;
    return S_OK;
}
