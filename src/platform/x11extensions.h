#pragma once

// Which optional extensions the X server of Qt's own connection has. GUI thread (Qt's xcb
// connection).

namespace platform {

// Whether the server has the SHAPE extension, which cuts a window down to a region (and its
// input region apart from it). False off the xcb platform.
bool X11HasShapeExtension();

} // namespace platform
