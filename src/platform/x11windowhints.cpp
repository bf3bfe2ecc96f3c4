/*
 * Marks a window with two properties that compositors look at, a shadow value of 0 and the desktop
 * window type, over Qt's XCB connection.
 */
#include "platform/x11windowhints.h"

#include "platform/xcbatoms.h"

namespace platform {

bool SetNoCompositorEffects(quint64 window)
{
    xcb_connection_t *connection = QtXcbConnection();
    if (!connection || window == 0)
        return false;
    const xcb_atom_t shadow = InternAtom(connection, "_COMPTON_SHADOW");
    const xcb_atom_t type = InternAtom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop = InternAtom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
    // The atoms are all checked before the first write, so a failed lookup leaves the window
    // without either hint.
    if (shadow == XCB_ATOM_NONE || type == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE)
        return false;
    const uint32_t none = 0;
    const auto id = xcb_window_t(window);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, shadow, XCB_ATOM_CARDINAL, 32, 1, &none);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &desktop);
    xcb_flush(connection);
    return true;
}

} // namespace platform
