#pragma once

// Docking the main window to a screen edge: the window keeps its width (left and right edges)
// or its height (top and bottom) and takes the rest of the strip from the screen's available
// area. Where an EWMH window manager runs, the strip is also reserved for the window
// (_NET_WM_STRUT_PARTIAL) so that maximised windows keep out of it; floating gives it back.
//
// Edge codes: 0 left, 1 top, 2 right, 3 bottom; -1 none (after construction); any other value
// floats (the main window uses 4 and 5, Release uses 5). Rectangles are QRect's inclusive ones.
// Results: 0 done, 1 nothing to do, E_FAIL without a window or a native window.
//
// Threads: GUI thread only.

#include "foundation/zbtypes.h"

#include <QRect>
#include <QWidget>

class CAppBar
{
public:
    enum Edge : int { EdgeNone = -1, EdgeLeft = 0, EdgeTop = 1, EdgeRight = 2, EdgeBottom = 3, EdgeFloat = 5 };

    CAppBar() = default;
    virtual ~CAppBar() = default;
    CAppBar(const CAppBar &) = delete;
    CAppBar &operator=(const CAppBar &) = delete;

    // A notification of a new docked rectangle; nothing here calls it. Returns 1.
    virtual HRESULT OnDockPosition(const QRect &rectDock);

    // Stores the window (not owned); 1 for null, else Refresh's result.
    HRESULT SetWindow(QWidget *window);
    // Docks at edge 0-3 or floats for any other edge. After docking, rect holds the strip with
    // its right and bottom moved in by the frame's margins.
    HRESULT Dock(int edge, QRect &rect);
    // Floats (edge 5) where the window is.
    HRESULT Release();

    HRESULT Refresh();
    HRESULT Register(WId id);
    HRESULT Unregister(WId id);
    HRESULT UpdateFrameMetrics();
    HRESULT EdgeRect(int edge, QRect &rect) const;
    HRESULT AvailableEdgeRect(int edge, QRect &rect, bool docked) const;
    HRESULT QueryEdgeRect(int edge, QRect &rect, bool docked);
    HRESULT ApplyRect(const QRect &rect, bool adjust);

    int CurrentEdge() const { return m_edge; }
    bool IsRegistered() const { return m_registered; }
    QRect FrameRect() const { return m_frame; }
    QRect AvailableArea() const { return m_available; }

protected:
    // Where the measurements come from; tests give a window manager's frame to a bare display.
    virtual QRect WindowFrameGeometry() const { return m_window->frameGeometry(); }
    virtual QRect WindowGeometry() const { return m_window->geometry(); }
    virtual QRect ScreenAvailableGeometry() const;
    // Reserves strip at edge for the window; edge -1 gives the reservation back.
    virtual void ReserveStrip(WId id, int edge, const QRect &strip);

private:
    QWidget *m_window = nullptr;
    bool m_registered = false;
    WId m_id = 0;
    int m_edge = EdgeNone;
    int m_marginTop = 0, m_marginLeft = 0, m_marginBottom = 0, m_marginRight = 0;
    QRect m_frame;
    QRect m_client;
    QRect m_available;
};
