/*
 * Opens a separate connection to the capture display and turns its layout events into one Qt
 * signal per batch. The constructor selects the events and hands the connection's socket to a
 * notifier, which calls ReadEvents whenever data arrives. Any early return there leaves the
 * display null and the object idle.
 */
#include "platform/x11layoutwatcher.h"

#include "platform/x11screen.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include "platform/x11monitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace platform {

X11LayoutWatcher::X11LayoutWatcher(QObject *parent)
    : QObject(parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const QByteArray name = CaptureDisplayName().toLocal8Bit();
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return;
    m_display = display;
    m_root = DefaultRootWindow(display);
    int errorBase = 0;
    const bool randr = XRRQueryExtension(display, &m_randrEventBase, &errorBase);
    // A base of -1 switches off the RandR range test in ReadEvents, leaving only the root's
    // ConfigureNotify.
    if (!randr)
        m_randrEventBase = -1;
    SelectLayoutEvents(display, Window(m_root), randr);
    // The selections wait in Xlib's output buffer until flushed; unsent, they would bring no
    // events to wake the notifier.
    XFlush(display);
    m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11LayoutWatcher::ReadEvents);
}

X11LayoutWatcher::~X11LayoutWatcher()
{
    // The notifier watches the connection's descriptor, so it goes before the descriptor is
    // closed.
    delete m_notifier;
    if (m_display)
        XCloseDisplay(static_cast<Display *>(m_display));
}

void X11LayoutWatcher::ReadEvents()
{
    auto *display = static_cast<Display *>(m_display);
    if (!display)
        return;
    bool changed = false;
    // XPending reads what the socket holds; events already queued by Xlib are taken too.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == Window(m_root))
            changed = true;
        else if (m_randrEventBase >= 0 && event.type >= m_randrEventBase && event.type < m_randrEventBase + RRNumberEvents)
            changed = true;
    }
    if (changed)
        Q_EMIT SignalLayoutChanged();
}

} // namespace platform
