#include "platform/displayserver.h"

#include <QGuiApplication>

namespace platform {

DisplayServer CurrentDisplayServer()
{
    const QString qpa = QGuiApplication::platformName();
    if (qpa == QLatin1String("xcb"))
        return DisplayServer::X11;
    if (!qgetenv("DISPLAY").isEmpty())
        return DisplayServer::X11;
    if (!qgetenv("WAYLAND_DISPLAY").isEmpty())
        return DisplayServer::WaylandOnly;
    return DisplayServer::None;
}

bool IsWaylandSession()
{
    if (qgetenv("XDG_SESSION_TYPE") == "wayland")
        return true;
    return !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

QString DisplayServerDescription(DisplayServer server)
{
    switch (server) {
    case DisplayServer::X11:
        return QStringLiteral("X11 display available");
    case DisplayServer::WaylandOnly:
        return QStringLiteral("Wayland without XWayland: screen sharing and remote control are not available");
    case DisplayServer::None:
        break;
    }
    return QStringLiteral("No display server: screen sharing and remote control are not available");
}

} // namespace platform
