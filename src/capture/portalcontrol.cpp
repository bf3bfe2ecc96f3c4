#include "capture/portalcontrol.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <mutex>

namespace ZB {

namespace {

std::mutex g_mutex;
std::optional<PortalControlTarget> g_target;

bool Notify(const QString &method, const QList<QVariant> &arguments)
{
    const std::optional<PortalControlTarget> target = CurrentPortalControl();
    if (!target || !target->bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.RemoteDesktop"), method);
    QList<QVariant> all{QVariant::fromValue(QDBusObjectPath(target->session)), QVariantMap()};
    all.append(arguments);
    message.setArguments(all);
    message.setAutoStartService(false);
    // Sent without waiting: the portal's answer carries nothing, and the GUI thread must not block.
    return target->bus.send(message);
}

} // namespace

void PublishPortalControl(const PortalControlTarget &target)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_target = target;
}

void WithdrawPortalControl(const QString &session)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_target && g_target->session == session)
        g_target.reset();
}

void SetPortalControlSize(const QString &session, const QSize &size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_target && g_target->session == session)
        g_target->size = size;
}

std::optional<PortalControlTarget> CurrentPortalControl()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_target;
}

bool NotifyPortalPointerMotionAbsolute(double x, double y)
{
    const std::optional<PortalControlTarget> target = CurrentPortalControl();
    if (!target)
        return false;
    return Notify(QStringLiteral("NotifyPointerMotionAbsolute"), {target->node, x, y});
}

bool NotifyPortalPointerButton(int evdevButton, bool pressed)
{
    return Notify(QStringLiteral("NotifyPointerButton"), {evdevButton, uint(pressed ? 1 : 0)});
}

bool NotifyPortalPointerAxisDiscrete(int axis, int steps)
{
    return Notify(QStringLiteral("NotifyPointerAxisDiscrete"), {uint(axis), steps});
}

bool NotifyPortalKeyboardKeysym(int keysym, bool pressed)
{
    return Notify(QStringLiteral("NotifyKeyboardKeysym"), {keysym, uint(pressed ? 1 : 0)});
}

} // namespace ZB
