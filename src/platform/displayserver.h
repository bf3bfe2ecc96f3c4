#pragma once

#include <QString>

namespace platform {

enum class DisplayServer { None, X11, WaylandOnly };

// Which display server this process can reach. Screen grabbing, input injection and global
// hot keys need X11 (directly or through XWayland); a Wayland session without XWayland
// offers none of them to an ordinary client.
DisplayServer CurrentDisplayServer();

// True on a Wayland desktop session, whether this process speaks Wayland itself or X11 through
// XWayland: there the X server's picture of the screen holds only X clients, and grabbing,
// injecting input or covering the screen must go through the desktop's portals instead.
bool IsWaylandSession();

// A sentence for the log and for error dialogs when a feature needs X11.
QString DisplayServerDescription(DisplayServer server);

} // namespace platform
