#pragma once

#include <QString>

namespace platform {

enum class DisplayServer { None, X11, WaylandOnly };

// Which display server this process can reach. Screen grabbing, input injection and global
// hot keys need X11 (directly or through XWayland); a Wayland session without XWayland
// offers none of them to an ordinary client.
DisplayServer CurrentDisplayServer();

// A sentence for the log and for error dialogs when a feature needs X11.
QString DisplayServerDescription(DisplayServer server);

} // namespace platform
