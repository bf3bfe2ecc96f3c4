#pragma once

// Internal to platform/: which part of the X screen the primary monitor is, read one way for
// the screen grab and for input injection, so that input lands on the picture viewers see.
// Include after any Qt header, since Xlib defines macros (Status, None, Bool) that clash with Qt's.

#include <QRect>

#include <X11/Xlib.h>

namespace platform {

// The primary monitor in root-window coordinates (device pixels), clipped to rootRect:
//  - RandR 1.5 monitors, as desktops lay them out (`xrandr --setmonitor`, or one per active output
//    made by the server): the one marked primary, else the first;
//  - older servers: the primary output's CRTC, else the first active output's;
//  - without RandR, or when nothing above lies on the root: rootRect.
// Requests that fail leave an error on the connection; the caller's X11ErrorTrap sees it.
QRect ReadPrimaryMonitor(Display *display, Window root, bool randr, const QRect &rootRect);

// The root-window events after which the primary monitor is read again: RandR's notifications
// and the root's own configure events (a monitor set or deleted sends one of those only).
void SelectLayoutEvents(Display *display, Window root, bool randr);

} // namespace platform
