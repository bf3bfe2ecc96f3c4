/*
 * Works out how much room a strip at a screen edge takes and writes it to a window's properties
 * through Qt's XCB connection. StrutPartial is plain arithmetic without X11, and its result is
 * meant for SetWindowStrut, which converts and sends it. The functions that need the server fetch
 * the connection anew on each call, and answer false or an empty size without one.
 */
#include "platform/x11strut.h"

#include "platform/xcbatoms.h"

#include <cstdlib>

namespace platform {

namespace {

xcb_window_t Root(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The single window named by a WINDOW property, 0 when missing.
xcb_window_t WindowProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    // The length is counted in 32-bit units, so 1 asks for a single window id. The reply is
    // allocated by XCB and has to be freed here.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply)
        return 0;
    xcb_window_t value = 0;
    // A property that does not exist still gets a reply, with type None and no data, so the type
    // and length are tested before the copy.
    if (reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&value, xcb_get_property_value(reply), sizeof(value));
    std::free(reply);
    return value;
}

} // namespace

std::array<long, 12> StrutPartial(int edge, const QRect &strip, const QSize &rootSize, const QRect &monitor)
{
    std::array<long, 12> strut{};
    const QRect area = monitor.isEmpty() ? QRect(QPoint(0, 0), rootSize) : monitor;
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. On a 3840 wide root,
    // a left monitor 1920 wide gives 1919 + 1 = 1920, less than 3840, so its right edge yields
    // zeros.
    const bool atRootEdge = (edge == 0 && area.left() <= 0) || (edge == 1 && area.top() <= 0)
        || (edge == 2 && area.right() + 1 >= rootSize.width()) || (edge == 3 && area.bottom() + 1 >= rootSize.height());
    if (!atRootEdge)
        return strut;
    switch (edge) {
    case 0:
        strut[0] = strip.right() + 1;
        strut[4] = strip.top();
        strut[5] = strip.bottom();
        break;
    case 1:
        strut[2] = strip.bottom() + 1;
        strut[8] = strip.left();
        strut[9] = strip.right();
        break;
    case 2:
        // Right and bottom are measured back from the far side of the root: with a root 1920 wide
        // and a strip starting at 1872, 48 pixels are reserved.
        strut[1] = rootSize.width() - strip.left();
        strut[6] = strip.top();
        strut[7] = strip.bottom();
        break;
    case 3:
        strut[3] = rootSize.height() - strip.top();
        strut[10] = strip.left();
        strut[11] = strip.right();
        break;
    default:
        break;
    }
    return strut;
}

bool HasEwmhWindowManager()
{
    xcb_connection_t *connection = QtXcbConnection();
    if (!connection)
        return false;
    const xcb_atom_t check = InternAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return false;
    const xcb_window_t child = WindowProperty(connection, Root(connection), check);
    // The check window names itself; a stale property of a window manager that died does not.
    return child != 0 && WindowProperty(connection, child, check) == child;
}

bool SetWindowStrut(quint64 window, const std::array<long, 12> &strut)
{
    xcb_connection_t *connection = QtXcbConnection();
    if (!connection || window == 0)
        return false;
    const xcb_atom_t partial = InternAtom(connection, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plain = InternAtom(connection, "_NET_WM_STRUT");
    if (partial == XCB_ATOM_NONE || plain == XCB_ATOM_NONE)
        return false;
    // The property holds CARDINALs of 32 bits.
    uint32_t values[12];
    // Negative values become 0 before the conversion, as -1 would turn into 4294967295 as an
    // unsigned number.
    for (size_t i = 0; i < strut.size(); ++i)
        values[i] = uint32_t(std::max(0L, strut[i]));
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), partial, XCB_ATOM_CARDINAL, 32, 12, values);
    // Older window managers read only the first four values.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), plain, XCB_ATOM_CARDINAL, 32, 4, values);
    // XCB only queues the requests, so they are pushed out here. True means they were sent, not
    // that the server accepted them.
    xcb_flush(connection);
    return true;
}

QSize RootSize()
{
    xcb_connection_t *connection = QtXcbConnection();
    if (!connection)
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return QSize(screen->width_in_pixels, screen->height_in_pixels);
}

} // namespace platform
