#pragma once

// Reserving a strip at a screen edge for a docked window, so that an EWMH window manager keeps
// other windows out of it (_NET_WM_STRUT_PARTIAL). Without such a window manager (bare X
// servers, Xvfb) or without X11 nothing is set.
//
// Threads: GUI thread only (uses Qt's display connection).

#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <array>

namespace platform {

// The twelve values of _NET_WM_STRUT_PARTIAL for a strip at edge (0 left, 1 top, 2 right,
// 3 bottom) of the monitor (in root coordinates; empty: the whole root window of rootSize):
// the reserved width or height from that edge of the root, then the start and end along each
// edge. A strut counts from the root's edge, so a monitor edge inside the root (a right edge
// with another monitor to its right) cannot be reserved without reserving the other monitor
// too: then, and for any other edge, all zero.
std::array<long, 12> StrutPartial(int edge, const QRect &strip, const QSize &rootSize, const QRect &monitor = QRect());

// Whether a window manager announces itself through _NET_SUPPORTING_WM_CHECK.
bool HasEwmhWindowManager();

// Sets the strut on a top-level window (zeros: no reservation); false when nothing was set.
bool SetWindowStrut(quint64 window, const std::array<long, 12> &strut);

// The size of the root window, empty without X11.
QSize RootSize();

} // namespace platform
