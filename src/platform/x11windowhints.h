#pragma once

// Hints that keep a compositing window manager's effects off a window that only marks the
// screen for the user (the sharing outline): no shadow and nothing dimmed round it.
//
// Compositors draw a shadow round every window by default (picom's defaults: 12 pixels of blur,
// 75 % opaque, moved 15 pixels up and left), so a monitor-sized window darkens the whole screen
// under it. picom and compton leave out windows whose _COMPTON_SHADOW is 0 and desktop-type
// windows; mutter and xfwm4 (by its default) draw none round override-redirect windows that are
// not menus or tool tips. picom reads _COMPTON_SHADOW from the root's child, so the window must be
// override-redirect (no window manager frame) for the hint to be seen.
//
// Threads: GUI thread only (uses Qt's display connection). Off X11, nothing is set.

#include <QtGlobal>

namespace platform {

// Sets the hints on window (created, best before it is mapped: compositors read them then).
// False without X11.
bool SetNoCompositorEffects(quint64 window);

} // namespace platform
