#pragma once

// The red two-pixel ring along the primary monitor's edges that tells the presenter the desktop
// is being shared, round exactly what the screen grab takes, at every moment: while shown it
// is fitted again whenever Qt reports a change of the screens (a monitor made primary, added,
// removed or resized) or the X server's monitors change (RandR, which Qt does not always report),
// since the grab follows the primary monitor.
//
// No window of the outline ever takes the keyboard or a click: each is frameless, always on
// top, input-transparent (its input region is empty) and never focusable. Nor does it show in
// the shared picture (ownwindows.h: OutlineWindows), nor cast a compositor's shadow or dim the
// screen (platform/x11windowhints.h). Its form depends on the desktop:
//  - Ring: one monitor-sized window shaped by a mask to the ring (X11 with SHAPE, and Qt's other
//    platforms);
//  - Edges: four thin windows along the edges, where the X server has no SHAPE extension and a
//    mask would leave a monitor-sized red window;
//  - None: on a Wayland session, where a compositor may ignore the mask and the desktop's own
//    sharing indicator stands for the outline.
// GUI thread.

#include "foundation/zbtypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

namespace platform {
class X11LayoutWatcher;
}

namespace ZB {

class Overlay : public QObject
{
    Q_OBJECT

public:
    enum class Form { None, Ring, Edges };

    // The form this desktop needs (FormFor of the session and the X server).
    explicit Overlay(QObject *parent = nullptr);
    Overlay(Form form, QObject *parent);
    ~Overlay() override;

    static Form FormFor(bool waylandSession, bool x11, bool shapeExtension);
    Form GetForm() const { return m_form; }

    // Fits the windows to the primary monitor as it is now. Always S_OK.
    HRESULT UpdateOutline();
    // Shows the outline (fitted first) without activating anything, or hides it. With the
    // None form nothing is shown.
    void Show();
    void Hide();
    // Whether an outline window stands on the screen.
    bool IsShown() const;
    // The outline's top-level windows (none for the None form); for tests.
    QList<QWidget *> Windows() const;

    // The rectangles (logical pixels) of the windows of form round monitor, in Windows' order.
    static std::vector<QRect> WindowRects(Form form, const QRect &monitor);

private:
    void Refit();
    void WatchScreen(QScreen *screen);

    Form m_form;
    bool m_wanted = false;
    bool m_refitQueued = false;
    std::vector<QPointer<QWidget>> m_windows;
    // While shown on X11.
    std::unique_ptr<platform::X11LayoutWatcher> m_layout;
};

} // namespace ZB
