#pragma once

// Where the shared screen is, in the X server's device pixels and in Qt's logical ones.
//
// The X server, the screen grab and input injection count device pixels. Qt counts logical
// (device-independent) pixels: at a desktop scale of 200 % (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS
// or Xft.dpi: 192) a screen of 1024 x 768 device pixels is a QScreen of 512 x 384. Qt keeps each
// screen's top-left corner where the X server has it and scales only what lies within the screen,
// so a position inside screen S maps as
//     device = S.topLeft + (logical - S.topLeft) x devicePixelRatio.
//
// The one truth about what is shared is the primary monitor's rectangle in device pixels, read
// from the X server (platform/x11screen.h); Qt's logical geometry is derived from it only where a
// Qt window is placed over it. GUI thread only (QScreen).

#include <QRect>

class QScreen;

namespace platform {

// The rectangle logical (global logical coordinates, inside the screen whose logical geometry is
// screenLogical and whose ratio is dpr) in device pixels, and back.
QRect LogicalToDevice(const QRect &logical, const QRect &screenLogical, qreal dpr);
QRect DeviceToLogical(const QRect &device, const QRect &screenLogical, qreal dpr);

// A screen's rectangle in device pixels (root-window coordinates).
QRect DeviceGeometry(const QScreen *screen);

// The Qt screen whose device rectangle is device; null when none is.
QScreen *ScreenAt(const QRect &device);

// A position of the root window (device pixels) in Qt's global logical coordinates, through the
// screen that holds it; unchanged where no screen does (or without a GUI).
QPoint DeviceToLogical(const QPoint &device);

// The primary monitor as the screen grab takes it.
struct SharedMonitor
{
    QRect device;              // root-window coordinates, device pixels
    QScreen *screen = nullptr; // the Qt screen showing it (null without a GUI)
    QRect logical;             // where a Qt window covers it exactly (device when no screen)
    qreal dpr = 1.0;           // the screen's device pixels per logical pixel
};

// Read from the X server; without one (another platform), Qt's primary screen. A monitor that no
// Qt screen matches (a capture display other than Qt's) keeps its device rectangle, while its Qt
// screen and logical rectangle are Qt's primary screen's.
SharedMonitor PrimaryMonitor();

// Where a window covers monitor exactly, in logical pixels: its logical rectangle where a Qt
// screen is that monitor, else (Qt has not taken a layout the X server changed, as with a RandR
// 1.5 monitor set while running) its device rectangle through the Qt screen that holds its
// top-left corner, and unchanged where none does.
QRect CoveringRect(const SharedMonitor &monitor);

} // namespace platform
