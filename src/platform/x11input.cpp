#include "platform/x11input.h"

// Qt before Xlib: Xlib defines Status, Bool and None as macros.
#include <QByteArray>
#include <QLoggingCategory>

#include <deque>

#include "platform/x11errortrap.h"
#include "platform/x11monitor.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

Q_LOGGING_CATEGORY(lcX11Input, "telarix.platform.x11input")

namespace platform {

namespace {

// Nesting depth beyond which a window tree walk gives up; real trees are a few levels deep.
constexpr int kMaxTreeDepth = 32;

} // namespace

struct X11Input::Private
{
    Display *display = nullptr;
    bool xtest = false;
    Window root = 0;
    Atom wmState = 0;
    bool randr = false;
    // The primary monitor as last read; outputValid falls when a layout notification arrives.
    QRect output;
    bool outputValid = false;

    // The connection asks for layout notifications only, so any event means the layout changed.
    void TakeLayoutNotifications()
    {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (randr)
                XRRUpdateConfiguration(&event);
            outputValid = false;
        }
    }

    // The same choice as the screen grab's, so that input lands on the picture the viewers see.
    QRect ReadPrimaryOutput()
    {
        const QRect rootRect(0, 0, DisplayWidth(display, DefaultScreen(display)),
                             DisplayHeight(display, DefaultScreen(display)));
        X11ErrorTrap trap(display);
        const QRect found = ReadPrimaryMonitor(display, root, randr, rootRect);
        return trap.sync() != 0 ? QRect() : found;
    }

    bool HasWmState(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        const int rc = XGetWindowProperty(display, w, wmState, 0, 0, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data);
        if (data)
            XFree(data);
        return rc == Success && type != None;
    }

    // The client window of a top-level: the window itself when it carries WM_STATE (no window
    // manager, or one that does not reparent), else the first descendant that does (the client
    // inside a window manager's frame), else the top-level itself.
    Window ClientOf(Window top)
    {
        if (HasWmState(top))
            return top;
        std::deque<std::pair<Window, int>> queue{{top, 0}};
        while (!queue.empty()) {
            auto [w, depth] = queue.front();
            queue.pop_front();
            Window rootReturn = 0, parent = 0;
            Window *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, w, &rootReturn, &parent, &children, &count))
                continue;
            for (unsigned int i = 0; i < count; ++i) {
                if (HasWmState(children[i])) {
                    const Window found = children[i];
                    XFree(children);
                    return found;
                }
                if (depth + 1 < kMaxTreeDepth)
                    queue.emplace_back(children[i], depth + 1);
            }
            if (children)
                XFree(children);
        }
        return top;
    }
};

X11Input::X11Input(const char *displayName) : d(new Private)
{
    d->display = XOpenDisplay(displayName);
    if (!d->display) {
        qCWarning(lcX11Input) << "X11Input: XOpenDisplay failed for"
                              << (displayName ? QByteArray(displayName) : qgetenv("DISPLAY"));
        return;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    d->xtest = XTestQueryExtension(d->display, &eventBase, &errorBase, &major, &minor);
    if (!d->xtest)
        qCWarning(lcX11Input) << "X11Input: the display has no XTEST extension; input cannot be posted";
    // Posted events must act even while another client holds a grab (a menu of the presenter).
    XTestGrabControl(d->display, True);
    d->root = DefaultRootWindow(d->display);
    d->wmState = XInternAtom(d->display, "WM_STATE", False);
    int randrEventBase = 0, randrErrorBase = 0;
    d->randr = XRRQueryExtension(d->display, &randrEventBase, &randrErrorBase);
    SelectLayoutEvents(d->display, d->root, d->randr);
}

X11Input::~X11Input()
{
    if (d->display)
        XCloseDisplay(d->display);
    delete d;
}

bool X11Input::IsAvailable() const
{
    return d->display && d->xtest;
}

bool X11Input::MovePointer(int x, int y)
{
    if (!IsAvailable())
        return false;
    XTestFakeMotionEvent(d->display, DefaultScreen(d->display), x, y, CurrentTime);
    XFlush(d->display);
    return true;
}

bool X11Input::PostButton(int button, bool down)
{
    if (!IsAvailable() || button < 1 || button > 5)
        return false;
    XTestFakeButtonEvent(d->display, unsigned(button), down ? True : False, CurrentTime);
    XFlush(d->display);
    return true;
}

int X11Input::KeysymLevel(quint32 keysym)
{
    if (!d->display)
        return -1;
    const KeyCode code = XKeysymToKeycode(d->display, KeySym(keysym));
    if (code == 0)
        return -1;
    // Group 0 only: the key message names a key of the layout in use, not of another group.
    for (int level = 0; level < 4; ++level) {
        if (XkbKeycodeToKeysym(d->display, code, 0, level) == KeySym(keysym))
            return level;
    }
    // Only in another group: the key exists, but its shift level cannot be told; treat as plain.
    return 0;
}

bool X11Input::PostKeysym(quint32 keysym, bool down)
{
    if (!IsAvailable())
        return false;
    const KeyCode code = XKeysymToKeycode(d->display, KeySym(keysym));
    if (code == 0)
        return false;
    XTestFakeKeyEvent(d->display, code, down ? True : False, CurrentTime);
    XFlush(d->display);
    return true;
}

quint32 X11Input::KeycodeOf(quint32 keysym)
{
    return d->display ? quint32(XKeysymToKeycode(d->display, KeySym(keysym))) : 0;
}

unsigned X11Input::ModifierState()
{
    if (!d->display)
        return 0;
    XkbStateRec state{};
    if (XkbGetState(d->display, XkbUseCoreKbd, &state) != Success)
        return 0;
    // Held keys only (base), not CapsLock or NumLock that are locked on.
    return unsigned(state.base_mods) & (ModShift | ModControl | ModAlt | ModSuper);
}

bool X11Input::QueryPointer(int *x, int *y)
{
    if (!d->display || !x || !y)
        return false;
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    // False when the pointer is on another screen of the display.
    if (!XQueryPointer(d->display, d->root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask))
        return false;
    *x = rootX;
    *y = rootY;
    return true;
}

quint64 X11Input::FocusTopLevel()
{
    if (!d->display)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d->display, &focus, &revert);
    if (focus == None)
        return 0;
    if (focus == PointerRoot) {
        // Focus follows the pointer: the keyboard goes to the window under it. TopLevelAt sets
        // its own trap, and the trap's lock is not recursive, so none is held here.
        int x = 0, y = 0;
        return QueryPointer(&x, &y) ? TopLevelAt(x, y) : 0;
    }
    X11ErrorTrap trap(d->display);
    Window w = focus;
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        if (w == d->root)
            return 0;
        // A client window (WM_STATE) is the top-level as the sharing lists know it.
        if (d->HasWmState(w))
            return w;
        Window rootReturn = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d->display, w, &rootReturn, &parent, &children, &count) || trap.sync() != 0)
            return 0;
        if (children)
            XFree(children);
        if (parent == d->root || parent == 0)
            return d->ClientOf(w);
        w = parent;
    }
    return 0;
}

quint64 X11Input::TopLevelAt(int x, int y)
{
    if (!d->display)
        return 0;
    X11ErrorTrap trap(d->display);
    int dx = 0, dy = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d->display, d->root, d->root, x, y, &dx, &dy, &child) || child == None)
        return 0;
    const Window client = d->ClientOf(child);
    return trap.sync() != 0 ? 0 : client;
}

QRect X11Input::PrimaryOutput()
{
    if (!d->display)
        return QRect();
    d->TakeLayoutNotifications();
    if (!d->outputValid) {
        d->output = d->ReadPrimaryOutput();
        // A failed read is tried again next time.
        d->outputValid = !d->output.isEmpty();
    }
    return d->output;
}

} // namespace platform
