#pragma once

// Internal to platform/: include after any Qt header, since Xlib defines macros (Status, None,
// Bool) that clash with Qt's.

#include <X11/Xlib.h>

#include <mutex>

namespace platform {

// Xlib has one error handler per process, and its default one ends the process, for example on
// the BadWindow of a window that closed between two requests or the BadMatch of a grab racing a
// mode change. A trap owns the handler from its construction to its end: errors of the trapped
// connection are recorded, errors of any other connection go on to the handler installed before.
// Traps take turns through one mutex, so the capture thread's grabs and the GUI thread's input
// injection never swap the handler under each other. Traps do not nest.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display *display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

    // Waits for the server to answer everything sent so far; the first error code, or 0.
    int sync();

private:
    std::lock_guard<std::mutex> m_lock;
    Display *m_display;
    bool m_synced = false;
};

} // namespace platform
