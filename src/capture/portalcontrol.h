#pragma once

// The remote-desktop session a screen share through the desktop portal holds while its user
// granted keyboard and pointer: published by the capture thread when the share starts and
// withdrawn when it ends, read by the GUI thread that posts a controller's input and decides
// whether control may be given at all.
//
// The input goes out as RemoteDesktop notifications: asynchronous D-Bus calls whose answers
// nobody awaits, so the GUI thread never waits on the portal. Positions are in the stream's
// pixels on the stream's node.
//
// Threads: any; the published state is guarded by a mutex, and QDBusConnection sends from any
// thread.

#include <QDBusConnection>
#include <QSize>
#include <QString>

#include <optional>

namespace ZB {

struct PortalControlTarget
{
    QDBusConnection bus{QString()};
    QString session; // the portal's session handle
    quint32 node = 0;
    QSize size; // the stream's size; may be empty until the first frame
};

// Publishes the granted session (replacing any other), withdraws it (only when it is still the one
// published), updates the stream's size, and reads it.
void PublishPortalControl(const PortalControlTarget &target);
void WithdrawPortalControl(const QString &session);
void SetPortalControlSize(const QString &session, const QSize &size);
std::optional<PortalControlTarget> CurrentPortalControl();

// The linux/input-event-codes.h values the portal takes for the three buttons.
constexpr int kEvdevButtonLeft = 0x110;
constexpr int kEvdevButtonRight = 0x111;
constexpr int kEvdevButtonMiddle = 0x112;

// One RemoteDesktop notification on the target's session; false when nothing is published.
bool NotifyPortalPointerMotionAbsolute(double x, double y);
bool NotifyPortalPointerButton(int evdevButton, bool pressed);
// axis: 0 vertical, 1 horizontal; steps: positive down (or right).
bool NotifyPortalPointerAxisDiscrete(int axis, int steps);
bool NotifyPortalKeyboardKeysym(int keysym, bool pressed);

} // namespace ZB
