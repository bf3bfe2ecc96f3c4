#include "platform/x11damage.h"

// Qt first: Xlib defines macros (Status, None, Bool) that clash with Qt's headers.
#include "platform/x11screen.h"

#include "platform/x11errortrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> g_disabled{false};
} // namespace

struct X11DamageWatch::State {
    Display *display = nullptr;
    Window root = 0;
    Damage damage = 0;
    XserverRegion parts = 0;
    int eventBase = 0;
};

void X11DamageWatch::SetDisabledForTests(bool disabled)
{
    g_disabled.store(disabled);
}

X11DamageWatch::X11DamageWatch() : m_state(std::make_unique<State>())
{
    if (g_disabled.load()) {
        m_lastError = QStringLiteral("damage reports switched off");
        return;
    }
    const QByteArray name = CaptureDisplayName().toLocal8Bit();
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display) {
        m_lastError = QStringLiteral("cannot open the X display");
        return;
    }
    State &s = *m_state;
    s.display = display;
    s.root = DefaultRootWindow(display);
    int errorBase = 0;
    int fixesEvent = 0;
    int fixesError = 0;
    int major = 1;
    int minor = 1;
    int fixesMajor = 2;
    int fixesMinor = 0;
    if (!XDamageQueryExtension(display, &s.eventBase, &errorBase) || !XDamageQueryVersion(display, &major, &minor)
        || !XFixesQueryExtension(display, &fixesEvent, &fixesError)
        || !XFixesQueryVersion(display, &fixesMajor, &fixesMinor) || fixesMajor < 2) {
        m_lastError = QStringLiteral("the X server has no DAMAGE extension");
        XCloseDisplay(display);
        s.display = nullptr;
        return;
    }
    X11ErrorTrap trap(display);
    // Non-empty level: one event per untouched-to-touched change, however much is drawn after.
    s.damage = XDamageCreate(display, s.root, XDamageReportNonEmpty);
    s.parts = XFixesCreateRegion(display, nullptr, 0);
    if (const int error = trap.sync()) {
        m_lastError = QStringLiteral("damage watch refused (%1)").arg(error);
        s.damage = 0;
        s.parts = 0;
        XCloseDisplay(display);
        s.display = nullptr;
    }
}

X11DamageWatch::~X11DamageWatch()
{
    State &s = *m_state;
    if (!s.display)
        return;
    {
        X11ErrorTrap trap(s.display);
        if (s.damage)
            XDamageDestroy(s.display, s.damage);
        if (s.parts)
            XFixesDestroyRegion(s.display, s.parts);
        trap.sync();
    }
    XCloseDisplay(s.display);
}

bool X11DamageWatch::available() const
{
    return m_state->display != nullptr;
}

int X11DamageWatch::descriptor() const
{
    return m_state->display ? ConnectionNumber(m_state->display) : -1;
}

void X11DamageWatch::skipReports()
{
    State &s = *m_state;
    if (!s.display)
        return;
    // The events only wake the caller; what was drawn is read from the damage object itself.
    while (XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
    }
}

bool X11DamageWatch::takeDamage(const QRect &area, QRegion *drawn)
{
    if (drawn)
        *drawn = QRegion();
    State &s = *m_state;
    if (!s.display)
        return false;
    skipReports();
    X11ErrorTrap trap(s.display);
    XDamageSubtract(s.display, s.damage, 0, s.parts);
    int count = 0;
    XRectangle bounds{};
    XRectangle *rects = XFixesFetchRegionAndBounds(s.display, s.parts, &count, &bounds);
    const bool failed = trap.sync() != 0;
    QRegion region;
    for (int i = 0; rects && i < count; ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height) & area;
    if (rects)
        XFree(rects);
    // A report read off the connection during the round trip above will not wake the caller
    // again, and the server sends no other until the next clearing: it counts now.
    const bool reportedMeanwhile = XEventsQueued(s.display, QueuedAlready) > 0;
    if (reportedMeanwhile)
        skipReports();
    if (failed) {
        // Whatever was drawn is unknown: the caller reads the whole area.
        m_lastError = QStringLiteral("damage could not be read");
        region = QRegion(area);
    }
    if (drawn)
        *drawn = region;
    return !region.isEmpty() || reportedMeanwhile;
}

} // namespace platform
