#pragma once

#include <QString>

namespace platform {

// X11: an X server of its own (Xorg, Xvfb); the root window holds every window on the screen.
// XWayland: an X11 connection inside a Wayland session; the X server sees only X clients, so
// the screen is read, driven, covered and watched through the desktop's portals instead.
// WaylandOnly: a Wayland session with no X server for this process.
enum class DisplayServer { None, X11, XWayland, WaylandOnly };

// Which display server this process works with, taking IsWaylandSession into account: a
// Wayland session with an X display is XWayland, never plain X11.
DisplayServer CurrentDisplayServer();

// True on a Wayland desktop session, whether this process speaks Wayland itself or X11 through
// XWayland: there the X server's picture of the screen holds only X clients, and grabbing,
// injecting input or covering the screen must go through the desktop's portals instead.
bool IsWaylandSession();

// Before the application object exists: where a Wayland session offers an X display (XWayland)
// and Qt would otherwise speak Wayland itself (QT_QPA_PLATFORM unset or "wayland..."), makes Qt
// use that X display. The screen-sharing parts read the program's own windows through X, which
// knows a native Wayland window by no id at all, and the rest of the program takes the portals
// either way. Returns a line for the log where it chose, empty otherwise.
QString PreferXWayland();

// A sentence for the log and for error dialogs about what the display server offers.
QString DisplayServerDescription(DisplayServer server);

// Services of the desktop that this process looked for and did not find, each set by the part
// that looks for it, so that Preferences can say once what is not available on this desktop.
// GUI thread.
enum DesktopFeature : unsigned {
    DesktopGlobalHotKeys = 1u << 0, // keys seen while another program has the keyboard
    DesktopIdleTime = 1u << 1,      // the time since the user's last input
};
void SetDesktopFeatureMissing(DesktopFeature feature, bool missing);
unsigned MissingDesktopFeatures();

} // namespace platform
