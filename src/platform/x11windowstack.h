#pragma once

// The top-level windows of an X screen as the server stacks them, kept on the grabber's own
// connection so that a grab can tell which parts of the screen some windows show.
//
// The root's children (frames of managed windows, override-redirect menus and tool tips) are
// read once with their attributes and shapes; from then on the root's substructure events and
// each child's shape events keep geometry, map state and shape current without a round trip.
// The order is read again with one XQueryTree per grab, and the events that follow it are
// applied on top; an event older than the read it follows (its serial is below the request's)
// is already in what was read and changes nothing. So the picture of the stack is the server's
// at the last event applied: the owner applies the events up to a request of its own (a grab)
// to have the stack as the server held it when it answered that request. Each change of a
// child that shows also notes what it showed before, for TakeLeftAreas. A client window that a
// window manager framed is found through its frame: the walk up to the root's child is made once
// per window and kept until that frame goes.
//
// Everything is in root-window coordinates (device pixels). Threads: the thread that owns the
// connection; no locks. Internal to platform/: include after any Qt header (Xlib's macros).

#include "platform/hiddentrail.h"

#include <QRegion>

#include <X11/Xlib.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

class X11WindowStack
{
public:
    X11WindowStack(Display *display, Window root);
    ~X11WindowStack();
    X11WindowStack(const X11WindowStack &) = delete;
    X11WindowStack &operator=(const X11WindowStack &) = delete;

    // Asks for the root's substructure events (with mask: the events the connection already
    // wanted on the root, which a selection replaces). The first Refresh after it reads every
    // child.
    void Start(long mask);
    bool IsStarted() const { return m_started; }

    // One event of the connection; others than the stack's are ignored.
    void HandleEvent(const XEvent &event);

    // Reads the stacking order again (XQueryTree) and fills in children not seen before. False
    // when the server refused; the stack is then read whole at the next call.
    bool Refresh();

    // The parts of the screen where the windows (top-level or framed clients) show at the last
    // Refresh and the events since: each mapped window's shape, less what windows stacked above it
    // that are not in the set cover. Input-only windows cover nothing, and nor do seeThrough
    // windows: where those show (less what covers them) goes to *through when given.
    QRegion VisibleArea(const std::vector<unsigned long> &windows, const std::vector<unsigned long> &seeThrough = {},
                        QRegion *through = nullptr);

    // What the given windows (and those given at the last call, which may have gone since) left
    // since the last call, by the root's child that holds them: the area each showed before it
    // moved, was restacked, reshaped, unmapped or destroyed (its shape without the windows above
    // it, which may have moved as well), and whether it is gone now. Other windows' news is
    // dropped.
    std::unordered_map<unsigned long, HiddenTrail::Left> TakeLeftAreas(const std::vector<unsigned long> &windows);

    // The windows are no longer kept out because the owner chose so, not because they went: what
    // they left since the last call is dropped, and the next TakeLeftAreas does not count them as
    // hidden before. Returns the root's children that hold them (the keys of their news).
    std::vector<unsigned long> Release(const std::vector<unsigned long> &windows);

private:
    struct Child {
        QRect rect;          // outer rectangle, border included
        QRect inner;         // the window's own area, the origin of its shape
        bool mapped = false;
        bool inputOnly = false;
        bool shaped = false; // the bounding shape is not the rectangle
        bool shapeStale = true;
        bool provisional = false; // known from its creation only: read at the next Refresh
        QRegion shape;       // relative to inner's top-left, when shaped
        unsigned long since = 0; // events of a lower serial are older than what was read
    };

    bool ReadChild(Window window, Child *out);
    void ReadShape(Window window, Child &child);
    Window TopLevelOf(Window window);
    void Forget(Window window);
    void Raise(Window window, Window above);
    QRegion AreaOf(Window window, Child &child);
    // The child's area as last known, without a round trip (a stale shape counts as the rectangle).
    static QRegion KnownArea(const Child &child);
    // Notes that the child's area as it is now is left behind, if it shows.
    void Leave(Window window, const Child &child, bool gone = false);

    Display *m_display;
    Window m_root;
    bool m_started = false;
    bool m_valid = false;
    bool m_shape = false;
    int m_shapeEventBase = 0;
    std::vector<Window> m_order; // bottom first
    std::unordered_map<Window, Child> m_children;
    std::unordered_map<Window, Window> m_topLevel; // client window -> root's child holding it
    unsigned long m_orderSince = 0; // serial of the last read of the order
    // Since the last TakeLeftAreas: what each root's child left, and whether it went.
    std::unordered_map<Window, HiddenTrail::Left> m_left;
    std::unordered_set<Window> m_hiddenBefore; // root's children holding hidden windows at the last call
};

} // namespace platform
