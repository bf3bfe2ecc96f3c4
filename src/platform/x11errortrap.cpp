#include "platform/x11errortrap.h"

#include <atomic>

namespace platform {

namespace {

std::mutex g_trapLock; // serialises traps; guards g_trapError
std::atomic<Display *> g_trapDisplay{nullptr};
std::atomic<XErrorHandler> g_previousHandler{nullptr};
int g_trapError = 0;

int TrapHandler(Display *display, XErrorEvent *event)
{
    if (display == g_trapDisplay.load()) {
        if (g_trapError == 0)
            g_trapError = event->error_code;
        return 0;
    }
    const XErrorHandler previous = g_previousHandler.load();
    return previous ? previous(display, event) : 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display *display) : m_lock(g_trapLock), m_display(display)
{
    // Errors of requests sent before the trap belong to whoever sent them.
    XSync(m_display, False);
    g_trapError = 0;
    g_trapDisplay.store(display);
    g_previousHandler.store(XSetErrorHandler(TrapHandler));
}

X11ErrorTrap::~X11ErrorTrap()
{
    // Errors of requests sent since the last sync must still reach this trap.
    if (!m_synced)
        XSync(m_display, False);
    XSetErrorHandler(g_previousHandler.load());
    g_trapDisplay.store(nullptr);
}

int X11ErrorTrap::sync()
{
    XSync(m_display, False);
    m_synced = true;
    return g_trapError;
}

} // namespace platform
