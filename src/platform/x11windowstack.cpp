/*
 * Mirrors the root's children on the client side and computes from that copy which areas chosen
 * windows show. Start selects the events, Refresh reads the order and the children not yet read,
 * and HandleEvent applies changes in between; until a Refresh has succeeded, VisibleArea answers
 * empty. Request serials decide whether an event is newer than what was read, separately for each
 * child and for the order. Changes also pile up in m_left, which TakeLeftAreas empties.
 */
#include "platform/x11windowstack.h"

#include "platform/x11errortrap.h"

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>

namespace platform {

X11WindowStack::X11WindowStack(Display *display, Window root) : m_display(display), m_root(root)
{
    int errorBase = 0;
    // Without the extension no shape is ever asked for, and each window counts as its full
    // rectangle.
    m_shape = XShapeQueryExtension(m_display, &m_shapeEventBase, &errorBase);
}

// The display is the caller's: it is not closed here, and the event selections made on it are not
// undone.
X11WindowStack::~X11WindowStack() = default;

void X11WindowStack::Start(long mask)
{
    // A second call does nothing, so a different mask passed later has no effect.
    if (m_started)
        return;
    m_started = true;
    m_valid = false;
    XSelectInput(m_display, m_root, mask | SubstructureNotifyMask);
}

// Reads geometry, map state and class in one request and leaves the shape for later. *out is
// written only on success; a window that vanished gives false.
bool X11WindowStack::ReadChild(Window window, Child *out)
{
    XWindowAttributes attributes{};
    unsigned long since = 0;
    {
        X11ErrorTrap trap(m_display);
        // Taken right before the request, this is the serial of the attribute read. If it is 500,
        // an event with serial 499 was sent before the server answered and is already contained,
        // while one with 500 or more came after and must be applied.
        since = NextRequest(m_display);
        const Status got = XGetWindowAttributes(m_display, window, &attributes);
        if (trap.sync() || !got)
            return false;
        // Shape changes of a child arrive as events from now on; a child that went meanwhile
        // answers with an error that the trap takes.
        if (m_shape)
            XShapeSelectInput(m_display, window, ShapeNotifyMask);
        // Selecting shape events has no reply, so this waits for a possible error while the trap
        // still stands. The result is ignored because the attributes are already in hand.
        trap.sync();
    }
    Child child;
    const int border = attributes.border_width;
    // X reports the position of the border's outer corner but the size without the border. At x 10
    // with width 100 and border 2, rect covers 104 pixels from 10 and inner 100 pixels from 12.
    child.rect = QRect(attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border);
    child.inner = QRect(attributes.x + border, attributes.y + border, attributes.width, attributes.height);
    child.mapped = attributes.map_state != IsUnmapped;
    child.inputOnly = attributes.c_class == InputOnly;
    child.shapeStale = true;
    child.since = since;
    *out = std::move(child);
    return true;
}

// Fetches the bounding shape. The flags are reset first, so that each early return leaves the
// child as an unshaped rectangle that is not asked about again until something marks its shape
// stale.
void X11WindowStack::ReadShape(Window window, Child &child)
{
    child.shapeStale = false;
    child.shaped = false;
    child.shape = QRegion();
    if (!m_shape)
        return;
    X11ErrorTrap trap(m_display);
    Bool bounding = False, clip = False;
    int bx = 0, by = 0, cx = 0, cy = 0;
    unsigned int bw = 0, bh = 0, cw = 0, ch = 0;
    if (!XShapeQueryExtents(m_display, window, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch)
        || trap.sync() || !bounding)
        return;
    int count = 0, ordering = 0;
    XRectangle *rects = XShapeGetRectangles(m_display, window, ShapeBounding, &count, &ordering);
    if (trap.sync()) {
        if (rects)
            XFree(rects);
        return;
    }
    QRegion shape;
    for (int i = 0; i < count; ++i)
        shape += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects)
        XFree(rects);
    // A shaped window may have no rectangles at all; it then counts as shaped with an empty region
    // and shows nothing.
    child.shaped = true;
    child.shape = shape;
}

QRegion X11WindowStack::KnownArea(const Child &child)
{
    if (child.shaped && !child.shapeStale)
        return child.shape.translated(child.inner.topLeft()) & child.rect;
    return QRegion(child.rect);
}

// Records the child's area as it stands now, so callers must do this before they change its
// geometry, map state or shape flag. Several changes between two takes share one entry, and the
// last call decides gone.
void X11WindowStack::Leave(Window window, const Child &child, bool gone)
{
    if (!child.mapped || child.inputOnly)
        return;
    HiddenTrail::Left &left = m_left[window];
    HiddenTrail::AddBounded(left.area, KnownArea(child));
    left.gone = gone;
}

// Removes the window from the children, the order and the client cache, but keeps its entry in
// m_left so that what it left can still be collected.
void X11WindowStack::Forget(Window window)
{
    m_children.erase(window);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), window), m_order.end());
    // Clients framed by a window that went are looked for again.
    for (auto it = m_topLevel.begin(); it != m_topLevel.end();) {
        if (it->second == window || it->first == window)
            it = m_topLevel.erase(it);
        else
            ++it;
    }
}

// Puts a window directly above a sibling; 0 means the bottom, as in ConfigureNotify. With the
// order A, B, C, raising A above B first leaves B, C and then gives B, A, C. A window not in the
// order is ignored.
void X11WindowStack::Raise(Window window, Window above)
{
    auto at = std::find(m_order.begin(), m_order.end(), window);
    if (at == m_order.end())
        return;
    m_order.erase(at);
    if (above == 0) {
        m_order.insert(m_order.begin(), window);
        return;
    }
    // Looked up only after the erase, which shifts positions and invalidates iterators.
    auto sibling = std::find(m_order.begin(), m_order.end(), above);
    // A sibling not known yet: the read of the order at the next grab places both.
    m_order.insert(sibling == m_order.end() ? m_order.end() : sibling + 1, window);
}

void X11WindowStack::HandleEvent(const XEvent &event)
{
    if (!m_started)
        return;
    const unsigned long serial = event.xany.serial;
    // A child read after the event was sent holds its news already.
    auto fresh = [serial](const Child &child) { return serial >= child.since; };
    // The number of a shape event is known only at run time, so it cannot be a case of the switch
    // below.
    if (m_shape && event.type == m_shapeEventBase + ShapeNotify) {
        const auto &shape = reinterpret_cast<const XShapeEvent &>(event);
        auto it = m_children.find(shape.window);
        if (it != m_children.end() && fresh(it->second)) {
            // Noted before the shape is marked stale; the other way round KnownArea would fall
            // back to the whole rectangle.
            Leave(shape.window, it->second);
            it->second.shapeStale = true;
        }
        return;
    }
    switch (event.type) {
    case CreateNotify: {
        const XCreateWindowEvent &e = event.xcreatewindow;
        if (e.parent != m_root)
            return;
        // A creation older than the attribute read must not replace real data with a provisional
        // entry.
        if (auto known = m_children.find(e.window); known != m_children.end() && !fresh(known->second))
            return;
        // Mapped before the next read of the order, a new window must already count. Its class
        // is not told: until it is read, it covers nothing and is kept out when it is one to hide.
        if (std::find(m_order.begin(), m_order.end(), e.window) == m_order.end())
            m_order.push_back(e.window);
        Child child;
        child.rect = QRect(e.x, e.y, e.width + 2 * e.border_width, e.height + 2 * e.border_width);
        child.inner = QRect(e.x + e.border_width, e.y + e.border_width, e.width, e.height);
        child.provisional = true;
        m_children[e.window] = std::move(child);
        return;
    }
    case DestroyNotify: {
        const Window window = event.xdestroywindow.window;
        if (auto it = m_children.find(window); it != m_children.end())
            Leave(window, it->second, true);
        // Leave adds nothing for an unmapped child, so an entry from earlier is marked as gone
        // here.
        if (auto left = m_left.find(window); left != m_left.end())
            left->second.gone = true;
        Forget(window);
        return;
    }
    case ReparentNotify: {
        const XReparentEvent &e = event.xreparent;
        if (e.event != m_root)
            return;
        if (auto it = m_children.find(e.window); it != m_children.end())
            Leave(e.window, it->second, true);
        if (e.parent == m_root) {
            // Forgetting first prevents a second entry in the order. The window goes on top, where
            // X puts a reparented window, and has no child data until the next Refresh, so
            // VisibleArea passes over it.
            Forget(e.window);
            m_order.push_back(e.window);
        } else {
            // A client the window manager framed: its frame holds it from now on.
            Forget(e.window);
            m_topLevel[e.window] = e.parent;
        }
        return;
    }
    case MapNotify: {
        auto it = m_children.find(event.xmap.window);
        if (it != m_children.end() && event.xmap.event == m_root && fresh(it->second)) {
            // Nothing is left behind by appearing. If the window was unmapped since the last take,
            // it is back and no longer counts as gone.
            it->second.mapped = true;
            if (auto left = m_left.find(event.xmap.window); left != m_left.end())
                left->second.gone = false;
        }
        return;
    }
    case UnmapNotify: {
        auto it = m_children.find(event.xunmap.window);
        if (it != m_children.end() && event.xunmap.event == m_root && fresh(it->second)) {
            // Must come before mapped is cleared, since Leave ignores children that are not
            // mapped.
            Leave(event.xunmap.window, it->second, true);
            it->second.mapped = false;
        }
        return;
    }
    case ConfigureNotify: {
        const XConfigureEvent &e = event.xconfigure;
        if (e.event != m_root || e.window == m_root)
            return;
        auto it = m_children.find(e.window);
        // The geometry of a child read since is current already; its place in the order may not be.
        if (it != m_children.end() && fresh(it->second)) {
            // Moved, resized or restacked: what it showed may still be on the screen a moment.
            Leave(e.window, it->second);
            const int border = e.border_width;
            it->second.rect = QRect(e.x, e.y, e.width + 2 * border, e.height + 2 * border);
            it->second.inner = QRect(e.x + border, e.y + border, e.width, e.height);
            // A resized window's shape is read again: toolkits set it for the new size.
            it->second.shapeStale = true;
        }
        // The order has its own serial: with a child read at 300 and the order at 700, an event
        // with serial 650 updates the geometry but not the place, which the later read already
        // holds.
        if (serial >= m_orderSince)
            Raise(e.window, e.above);
        return;
    }
    case GravityNotify: {
        const XGravityEvent &e = event.xgravity;
        auto it = m_children.find(e.window);
        if (it != m_children.end() && e.event == m_root && fresh(it->second)) {
            Leave(e.window, it->second);
            it->second.rect.moveTopLeft(QPoint(e.x, e.y));
            const int border = it->second.inner.left() - it->second.rect.left();
            it->second.inner.moveTopLeft(QPoint(e.x + border, e.y + border));
        }
        return;
    }
    case CirculateNotify: {
        const XCirculateEvent &e = event.xcirculate;
        if (e.event != m_root || serial < m_orderSince)
            return;
        auto at = std::find(m_order.begin(), m_order.end(), e.window);
        if (at == m_order.end())
            return;
        if (auto it = m_children.find(e.window); it != m_children.end())
            Leave(e.window, it->second);
        m_order.erase(at);
        // The order runs from bottom to top, so the top is the back of the vector.
        if (e.place == PlaceOnTop)
            m_order.push_back(e.window);
        else
            m_order.insert(m_order.begin(), e.window);
        return;
    }
    default:
        return;
    }
}

bool X11WindowStack::Refresh()
{
    Window rootReturn = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    // The root cannot go away under the request, so no error can come of it: one round trip,
    // without the two of a trap.
    m_orderSince = NextRequest(m_display);
    if (!XQueryTree(m_display, m_root, &rootReturn, &parent, &children, &count)) {
        if (children)
            XFree(children);
        m_valid = false;
        return false;
    }
    m_order.assign(children, children + count);
    if (children)
        XFree(children);
    // After a failed read or a fresh Start, cached children and client lookups may have missed
    // events, so they are all read again.
    if (!m_valid) {
        m_children.clear();
        m_topLevel.clear();
    }
    // Attributes are read once per window; events keep them current afterwards.
    std::unordered_set<Window> present(m_order.begin(), m_order.end());
    for (auto it = m_children.begin(); it != m_children.end();)
        it = present.count(it->first) ? std::next(it) : m_children.erase(it);
    // Collected first and removed after the loop, because erasing from m_order while walking it
    // would invalidate the iteration.
    std::vector<Window> gone;
    for (Window window : m_order) {
        auto known = m_children.find(window);
        if (known != m_children.end() && !known->second.provisional)
            continue;
        Child child;
        if (ReadChild(window, &child)) {
            m_children[window] = std::move(child);
        } else {
            m_children.erase(window);
            gone.push_back(window);
        }
    }
    for (Window window : gone)
        m_order.erase(std::remove(m_order.begin(), m_order.end(), window), m_order.end());
    m_valid = true;
    return true;
}

// Finds the root's child that holds a window: the window itself, a cached frame that is still
// known, or the result of a walk upwards. Returns 0 for a window that is gone, for the root itself
// and for nesting deeper than sixteen levels; failures are not cached, so the next call walks
// again.
Window X11WindowStack::TopLevelOf(Window window)
{
    if (m_children.count(window))
        return window;
    auto known = m_topLevel.find(window);
    if (known != m_topLevel.end() && m_children.count(known->second))
        return known->second;
    // The walk up to the root's child, once per client.
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window rootReturn = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        X11ErrorTrap trap(m_display);
        const Status got = XQueryTree(m_display, current, &rootReturn, &parent, &children, &count);
        const int error = trap.sync();
        if (children)
            XFree(children);
        if (error || !got || parent == 0)
            return 0;
        // For a client inside a frame, the first query returns the frame as parent and the second
        // returns the root, so the frame is stored for the client.
        if (parent == m_root) {
            m_topLevel[window] = current;
            return current;
        }
        current = parent;
    }
    return 0;
}

// Unlike KnownArea this may ask the server: a stale shape is read now and then kept, so the cost
// falls only on windows whose area is really needed.
QRegion X11WindowStack::AreaOf(Window window, Child &child)
{
    if (!child.shapeStale && !child.shaped)
        return QRegion(child.rect);
    if (child.shapeStale)
        ReadShape(window, child);
    if (!child.shaped)
        return QRegion(child.rect);
    return child.shape.translated(child.inner.topLeft()) & child.rect;
}

QRegion X11WindowStack::VisibleArea(const std::vector<unsigned long> &windows,
                                    const std::vector<unsigned long> &seeThrough, QRegion *through)
{
    if (through)
        *through = QRegion();
    // An empty region is also the answer while the stack is not valid, so it does not prove that
    // the windows are out of sight.
    if (!m_valid || (windows.empty() && (seeThrough.empty() || !through)))
        return QRegion();
    std::unordered_set<Window> hidden;
    for (unsigned long window : windows) {
        const Window top = TopLevelOf(Window(window));
        if (top)
            hidden.insert(top);
    }
    std::unordered_set<Window> clear;
    if (through) {
        for (unsigned long window : seeThrough) {
            if (const Window top = TopLevelOf(Window(window)))
                clear.insert(top);
        }
    }
    QRegion area;
    QRegion seen;
    // Walks from bottom to top, adding our windows and cutting away what lies over them. If ours
    // covers x 0 to 99 and another above it covers 50 to 149, 0 to 49 remains; a further window of
    // ours on top adds its whole area again.
    for (Window window : m_order) {
        auto it = m_children.find(window);
        if (it == m_children.end() || !it->second.mapped || it->second.inputOnly)
            continue;
        // Tested before the hidden set, so a window in both sets counts as see-through.
        if (clear.count(window)) {
            seen += AreaOf(window, it->second);
            continue;
        }
        const bool ours = hidden.count(window) != 0;
        // With nothing gathered yet, another window has nothing to cover; skipping it also saves a
        // possible shape request.
        if (!ours && ((area.isEmpty() && seen.isEmpty()) || it->second.provisional))
            continue;
        const QRegion covered = AreaOf(window, it->second);
        if (ours)
            area += covered;
        else
            area -= covered;
        seen -= covered;
    }
    if (through)
        *through = seen;
    return area;
}

std::unordered_map<unsigned long, HiddenTrail::Left>
X11WindowStack::TakeLeftAreas(const std::vector<unsigned long> &windows)
{
    std::unordered_set<Window> hidden;
    for (unsigned long window : windows) {
        if (const Window top = TopLevelOf(Window(window)))
            hidden.insert(top);
    }
    std::unordered_map<unsigned long, HiddenTrail::Left> out;
    for (auto &[window, left] : m_left) {
        // A window destroyed since the last call can no longer be resolved by TopLevelOf, so its
        // news is recognised by the set remembered from that call.
        if (hidden.count(window) || m_hiddenBefore.count(window))
            out.emplace(window, std::move(left));
    }
    m_left.clear();
    // Replaced only after the filter above has used the old set.
    m_hiddenBefore = std::move(hidden);
    return out;
}

// Windows that no longer resolve are skipped. Two clients held by the same root child yield that
// child twice in the result.
std::vector<unsigned long> X11WindowStack::Release(const std::vector<unsigned long> &windows)
{
    std::vector<unsigned long> tops;
    for (unsigned long window : windows) {
        const Window top = TopLevelOf(Window(window));
        if (!top)
            continue;
        m_left.erase(top);
        m_hiddenBefore.erase(top);
        tops.push_back(top);
    }
    return tops;
}

} // namespace platform
