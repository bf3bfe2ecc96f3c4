#include "foundation/windowfit.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

// The windows this placement is for: those with a frame that the window manager places.
bool IsFramedWindow(const QWidget* window)
{
    if (!window || !window->isWindow() || window->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        break;
    default:
        return false;
    }
    if (window->windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint))
        return false;
    return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// The frame the window manager has given the window, null while it has given none.
QMargins OwnFrame(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle && handle->handle() ? handle->frameMargins() : QMargins();
}

// A window has a place of its own: Qt placed a dialog over its parent, the program moved the
// window, or the window manager has placed it already. Any other window is placed by the window
// manager when it is mapped, which keeps a window that fits the screen on it.
bool HasPlace(const QWidget* window)
{
    return qobject_cast<const QDialog*>(window) || window->testAttribute(Qt::WA_Moved) || !OwnFrame(window).isNull();
}

// The window stands where Qt centres it over its parent (a dialog the program has not placed), or
// where nothing placed it yet: it opens on its parent's screen. A window with a place of its own
// (moved by the program, or placed by the window manager before: a tool bar, a floating dock shown
// again, a dialog put back where the user left it) stays on the screen it stands on.
bool FollowsParent(const QWidget* window)
{
    if (qobject_cast<const QDialog*>(window))
        return !window->testAttribute(Qt::WA_Moved);
    return !window->testAttribute(Qt::WA_Moved) && OwnFrame(window).isNull();
}

// The top-left corner the frame stands at: the window's position once it is framed, before that
// its geometry less the frame the window manager will add.
QPoint FrameCorner(const QWidget* window, const QMargins& frame)
{
    if (!OwnFrame(window).isNull())
        return window->frameGeometry().topLeft();
    return window->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

class WindowPlacement : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous() && watched != m_placing && watched->isWidgetType())
                return Show(static_cast<QWidget*>(watched), event);
            return false;
        case QEvent::Move:
        case QEvent::Resize:
            if (!m_unframed.empty() && watched->isWidgetType())
                FramedNow(static_cast<QWidget*>(watched));
            return false;
        case QEvent::Expose:
            // A window the window manager framed where the program put it gets no move: its
            // native window's first exposure tells instead.
            if (!m_unframed.empty() && watched->isWindowType())
                FramedNow(WidgetOf(static_cast<QWindow*>(watched)));
            return false;
        case QEvent::Hide:
            if (!m_unframed.empty())
                Forget(watched);
            return false;
        default:
            return false;
        }
    }

private:
    bool Show(QWidget* window, QEvent* event)
    {
        if (!IsFramedWindow(window))
            return false;
        // Whether Qt will place a dialog over its parent, before its own show handling decides.
        const bool placedByQt = qobject_cast<QDialog*>(window) && !window->testAttribute(Qt::WA_Moved);
        // The window takes its size (a message box only now) and Qt's place first.
        QObject* outer = m_placing;
        m_placing = window;
        QCoreApplication::sendEvent(window, event);
        m_placing = outer;
        // Showing it may have closed or changed it.
        if (!window->isVisible() || !IsFramedWindow(window))
            return true;
        QScreen* screen = placedByQt ? CentreOverHiddenParent(window) : nullptr;
        FitWindowToScreen(window, screen);
        if (OwnFrame(window).isNull())
            m_unframed.emplace_back(window);
        return true;
    }

    // Qt centres a dialog on its parent's window, which for a window never shown is the screen's
    // top-left corner, and for one hidden or not yet mapped a stale or unset place: such a dialog
    // goes to the middle of that window's screen instead. The screen, or null when the parent's
    // window is on screen.
    static QScreen* CentreOverHiddenParent(QWidget* dialog)
    {
        QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        const QWindow* handle = over ? over->windowHandle() : nullptr;
        if (!over || (over->isVisible() && !over->isMinimized() && handle && handle->isExposed()))
            return nullptr;
        QScreen* screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return nullptr;
        const QRect area = screen->availableGeometry();
        const QMargins frame = FrameMarginsOf(dialog);
        const QRect wanted(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2), dialog->size());
        MoveFrameTo(dialog, FitFrameInto(wanted + frame, area).topLeft());
        return screen;
    }

    QWidget* WidgetOf(const QWindow* handle) const
    {
        for (const QPointer<QWidget>& window : m_unframed) {
            if (window && window->windowHandle() == handle)
                return window;
        }
        return nullptr;
    }

    // Once the window manager has framed a window shown unframed, the window is fitted again
    // with its real frame, after the event that told it (the window is not resized from inside
    // its own move or resize).
    void FramedNow(QWidget* window)
    {
        if (!window)
            return;
        const auto it = std::find(m_unframed.begin(), m_unframed.end(), window);
        if (it == m_unframed.end() || OwnFrame(window).isNull())
            return;
        m_unframed.erase(it);
        QTimer::singleShot(0, window, [window] {
            if (window->isVisible() && IsFramedWindow(window))
                FitWindowToScreen(window, window->screen());
        });
    }

    void Forget(QObject* window)
    {
        m_unframed.erase(std::remove_if(m_unframed.begin(), m_unframed.end(),
                                        [window](const QPointer<QWidget>& w) { return w.isNull() || w == window; }),
                         m_unframed.end());
    }

    QObject* m_placing = nullptr;
    // Windows shown before the window manager framed them.
    std::vector<QPointer<QWidget>> m_unframed;
};

} // namespace

QRect FitFrameInto(const QRect& frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.left() + area.width() - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.top() + area.height() - fitted.height()));
    return fitted;
}

QScreen* ScreenForWindow(const QWidget* window)
{
    QScreen* parentScreen = nullptr;
    if (const QWidget* parent = window->parentWidget()) {
        const QWidget* over = parent->window();
        if (over->isVisible() && !over->isMinimized())
            parentScreen = over->screen();
    }
    if (parentScreen && FollowsParent(window))
        return parentScreen;
    if (HasPlace(window)) {
        if (QScreen* screen = QGuiApplication::screenAt(window->geometry().center()))
            return screen;
    }
    // Off every screen: back to its parent's.
    if (parentScreen)
        return parentScreen;
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

QMargins FrameMarginsOf(const QWidget* window)
{
    const QMargins own = OwnFrame(window);
    if (!own.isNull())
        return own;
    std::vector<const QWidget*> framed;
    if (const QWidget* parent = window->parentWidget())
        framed.push_back(parent->window());
    framed.push_back(QApplication::activeWindow());
    for (const QWidget* other : QApplication::topLevelWidgets())
        framed.push_back(other);
    for (const QWidget* other : framed) {
        if (other && other != window && other->isVisible() && IsFramedWindow(other) && !OwnFrame(other).isNull())
            return OwnFrame(other);
    }
    return QMargins();
}

void FitWindowToScreen(QWidget* window, QScreen* screen)
{
    if (!window || !window->isWindow())
        return;
    if (!screen)
        screen = ScreenForWindow(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameMarginsOf(window);
    const QSize room = area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize minimum = window->minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height())
        window->setMinimumSize(minimum.boundedTo(room));
    const QSize size = window->size().boundedTo(room);
    if (size != window->size())
        window->resize(size);
    if (!HasPlace(window))
        return;
    const QRect present(FrameCorner(window, frame), size.grownBy(frame));
    const QRect fitted = FitFrameInto(present, area);
    if (fitted.topLeft() != present.topLeft())
        MoveFrameTo(window, fitted.topLeft());
}

void MoveFrameTo(QWidget* window, const QPoint& place)
{
    // A framed window's position is its frame's; before that, the window's own.
    const QMargins frame = FrameMarginsOf(window);
    const bool moved = window->testAttribute(Qt::WA_Moved);
    if (!OwnFrame(window).isNull() || !window->testAttribute(Qt::WA_WState_Created))
        window->move(place);
    else
        window->move(place + QPoint(frame.left(), frame.top()));
    // Where Qt or the window manager placed the window, the next showing is placed anew too.
    window->setAttribute(Qt::WA_Moved, moved || !qobject_cast<QDialog*>(window));
}

QObject* PlaceWindowsInView(QApplication* application)
{
    if (!application)
        return nullptr;
    auto* placement = new WindowPlacement(application);
    application->installEventFilter(placement);
    return placement;
}
