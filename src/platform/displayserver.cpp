/*
 * Works out from environment variables and Qt's platform name whether the process has an X
 * display, a Wayland session, both or neither, and words the answer for a log or dialog.
 * PreferXWayland has to run before the application object is made, because Qt reads
 * QT_QPA_PLATFORM while constructing it. The mask of missing features is separate state, a plain
 * global without a lock.
 */
#include "platform/displayserver.h"

#include <QGuiApplication>

namespace platform {

namespace {
unsigned g_missingFeatures = 0;
}

void SetDesktopFeatureMissing(DesktopFeature feature, bool missing)
{
    // Only the given bit changes: with both features missing the mask is 3, and finding
    // DesktopIdleTime (2) leaves 1.
    if (missing)
        g_missingFeatures |= feature;
    else
        g_missingFeatures &= ~unsigned(feature);
}

unsigned MissingDesktopFeatures()
{
    return g_missingFeatures;
}

DisplayServer CurrentDisplayServer()
{
    // A non-empty DISPLAY counts even when Qt itself runs on Wayland, so that case reports
    // XWayland, not WaylandOnly.
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb") || !qgetenv("DISPLAY").isEmpty();
    if (IsWaylandSession())
        return x11 ? DisplayServer::XWayland : DisplayServer::WaylandOnly;
    return x11 ? DisplayServer::X11 : DisplayServer::None;
}

bool IsWaylandSession()
{
    if (qgetenv("XDG_SESSION_TYPE") == "wayland")
        return true;
    // Decides whenever XDG_SESSION_TYPE is unset or holds something else, such as tty.
    return !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

QString PreferXWayland()
{
    if (!IsWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return QString();
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    // The prefix match also overrides a value such as wayland-egl, while xcb or offscreen stays as
    // set.
    if (!asked.isEmpty() && !asked.startsWith("wayland"))
        return QString();
    qputenv("QT_QPA_PLATFORM", "xcb");
    return asked.isEmpty()
               ? QStringLiteral("on a Wayland session the program runs through XWayland (DISPLAY %1)")
                     .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")))
               : QStringLiteral("on a Wayland session the program runs through XWayland (DISPLAY %1), not as the "
                                "native Wayland client QT_QPA_PLATFORM=%2 asked for: its windows are kept out of a "
                                "shared screen through X")
                     .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")), QString::fromLocal8Bit(asked));
}

QString DisplayServerDescription(DisplayServer server)
{
    switch (server) {
    case DisplayServer::X11:
        return QStringLiteral("X11 display available");
    case DisplayServer::XWayland:
        return QStringLiteral("Wayland session through XWayland: the screen is shared, outlined, annotated and watched "
                              "through the desktop's portals where it offers them");
    case DisplayServer::WaylandOnly:
        return QStringLiteral("Wayland without XWayland: screen sharing and remote control are not available");
    case DisplayServer::None:
        break;
    }
    return QStringLiteral("No display server: screen sharing and remote control are not available");
}

} // namespace platform
