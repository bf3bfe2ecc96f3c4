#pragma once

// Seconds since the last keyboard or mouse input of the user; -1 while unknown.
//  - X11: the X screen-saver extension (-1 without an X display or the extension).
//  - Wayland session: XWayland sees only input to X windows, so the desktop's own idle time is
//    asked for over D-Bus (org.gnome.Mutter.IdleMonitor, else org.freedesktop.ScreenSaver),
//    without waiting: each call sends one question when none is under way and answers with the
//    last answer that came. Where neither service answers, -1, and the desktop's feature
//    DesktopIdleTime is marked missing for Preferences.
// GUI thread.

#include <QtGlobal>

qint64 UserIdleSecondsOfDisplay();

// Whether UserIdleSecondsOfDisplay's answer is of now (the X server's), rather than the answer
// to the call before (the desktop's, over D-Bus).
bool UserIdleSecondsAreCurrent();

// Whether no idle time can ever come in this run: no X display or no screen-saver extension on
// X11, or no desktop service that answered on Wayland.
bool UserIdleSecondsUnavailable();
