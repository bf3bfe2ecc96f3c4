/*
 * Answers how long the user has been idle by one of two routes, picked on each call by whether the
 * session is Wayland. The X11 route asks the X server and waits for the number. The Wayland route
 * sends a D-Bus call and returns what an earlier reply left in g_idle. g_idle also holds the index
 * into kServices, which moves on only while no service has given a usable number; once it reaches
 * kServiceCount, nothing more is asked.
 */
#include "app/useridle.h"

#include "foundation/log.h"
#include "platform/displayserver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

Display* X11Display()
{
    // qGuiApp is null before the application object exists, and nativeInterface is null when Qt
    // runs on another platform plugin; both end as a null display.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

bool X11HasIdleTime(Display* display)
{
    int eventBase = 0, errorBase = 0;
    return display && XScreenSaverQueryExtension(display, &eventBase, &errorBase);
}

qint64 X11IdleSeconds()
{
    Display* display = X11Display();
    if (!X11HasIdleTime(display))
        return -1;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return -1;
    // Stays -1 when the query fails, so a failure is not read as zero seconds; info is freed
    // either way.
    qint64 seconds = -1;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        seconds = qint64(info->idle / 1000);
    XFree(info);
    return seconds;
}

// The desktop's idle services, asked in this order; the first that answers is kept.
struct IdleService
{
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
    qint64 unitMs; // what one of its answer's units is
};
constexpr IdleService kServices[] = {
    {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor", "GetIdletime", 1},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetSessionIdleTime",
     1000},
};
constexpr int kServiceCount = int(sizeof(kServices) / sizeof(kServices[0]));

struct WaylandIdle
{
    int service = 0;      // the one asked now; kServiceCount when none answered
    bool pending = false;
    bool told = false;    // the log said which way it went
    qint64 seconds = -1;
};

WaylandIdle g_idle;

void AskDesktop()
{
    // One call at a time: the reply handler reads g_idle.service to know whom it asked, so the
    // index must not move while a call is under way.
    if (g_idle.pending || g_idle.service >= kServiceCount || !qGuiApp)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        g_idle.service = kServiceCount;
        platform::SetDesktopFeatureMissing(platform::DesktopIdleTime, true);
        LogMessage(QStringLiteral("Gui: idle detection is not available: no session bus on this Wayland session"),
                   LogMinimum);
        return;
    }
    const IdleService& s = kServices[g_idle.service];
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(s.service), QString::fromLatin1(s.path),
                                                             QString::fromLatin1(s.interface),
                                                             QString::fromLatin1(s.method));
    g_idle.pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qGuiApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qGuiApp, [](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Cleared before the AskDesktop call at the end of this handler, which would otherwise
        // return at its first check and never try the next service.
        g_idle.pending = false;
        const QDBusMessage reply = w->reply();
        const IdleService& asked = kServices[g_idle.service];
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            bool ok = false;
            const qint64 units = reply.arguments().constFirst().toLongLong(&ok);
            if (ok) {
                // Multiplying comes first because 1 / 1000 would be 0 for Mutter: its 4500 gives
                // 4500 * 1 / 1000 = 4, and the screen saver's 4 gives 4 * 1000 / 1000 = 4.
                g_idle.seconds = units * asked.unitMs / 1000;
                platform::SetDesktopFeatureMissing(platform::DesktopIdleTime, false);
                if (!g_idle.told) {
                    g_idle.told = true;
                    LogMessage(QStringLiteral("Gui: idle time from %1").arg(QString::fromLatin1(asked.service)),
                               LogMinimum);
                }
                return;
            }
        }
        if (g_idle.seconds >= 0)
            return; // a service that answered before: kept, asked again next time
        // An error, an empty reply or a non-number lands here: a failure at index 0 asks index 1
        // at once, and a failure there makes 2, which gives up.
        if (++g_idle.service >= kServiceCount) {
            platform::SetDesktopFeatureMissing(platform::DesktopIdleTime, true);
            LogMessage(QStringLiteral("Gui: idle detection is not available: this Wayland desktop offers no idle time "
                                      "over D-Bus (%1)")
                           .arg(reply.errorName()),
                       LogMinimum);
            return;
        }
        AskDesktop();
    });
}

} // namespace

qint64 UserIdleSecondsOfDisplay()
{
    if (!platform::IsWaylandSession())
        return X11IdleSeconds();
    // The reply comes through the event loop, so the first call returns -1.
    AskDesktop();
    return g_idle.seconds;
}

bool UserIdleSecondsAreCurrent()
{
    return !platform::IsWaylandSession();
}

bool UserIdleSecondsUnavailable()
{
    if (!platform::IsWaylandSession())
        return !X11HasIdleTime(X11Display());
    return g_idle.service >= kServiceCount;
}
