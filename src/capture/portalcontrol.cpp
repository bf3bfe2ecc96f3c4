/*
 * Sends pointer and keyboard input to the desktop's RemoteDesktop portal over D-Bus and keeps,
 * under one mutex, the target that this input is aimed at. A target arrives through
 * PublishControl, ready for input, or through PublishStream, where input stays off until Attach
 * adds a control session. The input methods take a copy of the target from Control() and hand it
 * to Notify, so no D-Bus call is made with the mutex held. Updates that name a session take effect
 * only while that session is the current one, so a late call for an earlier share leaves a newer
 * one alone.
 */
#include "capture/portalcontrol.h"

#include "foundation/log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace ZB {


// True means only that the call was sent, not that the desktop accepted it; a refusal arrives
// later through onRefused. False means the bus is not connected, and then onRefused never runs.
bool PortalShare::Notify(const PortalControlTarget &target, const QString &method, const QList<QVariant> &arguments,
                         const QString &what, std::function<void()> onRefused)
{
    if (!target.bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.RemoteDesktop"), method);
    // The session handle and an empty options map come before the method's own arguments. QtDBus
    // derives the D-Bus signature from each QVariant's type, so the callers' uint, int and double
    // types are part of the call.
    QList<QVariant> all{QVariant::fromValue(QDBusObjectPath(target.InputSession())), QVariantMap()};
    all.append(arguments);
    message.setArguments(all);
    message.setAutoStartService(false);
    // Not waited for: the answer is read when it comes, on this thread's event loop (while this
    // share still exists).
    auto *watcher = new QDBusPendingCallWatcher(target.bus.asyncCall(message));
    // Copied, because target is only a reference and may be gone when the answer comes.
    const QString session = target.InputSession();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
    // With this share as the context object, the connection goes away with it, so the lambda
    // cannot run on a destroyed share.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, session, what, onRefused = std::move(onRefused)](QDBusPendingCallWatcher *call) {
                         if (!call->isError())
                             return;
                         // onRefused runs for every refused call, while NoteRefusal logs just the
                         // first of a session.
                         NoteRefusal(session, what, call->error().message());
                         if (onRefused)
                             onRefused();
                     });
    return true;
}

// Only the session refused last is remembered: its first refusal is stored and logged, and a
// refusal on a different session replaces it.
void PortalShare::NoteRefusal(const QString &session, const QString &what, const QString &error)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refusalSession == session)
            return;
        m_refusalSession = session;
        m_refusal = what;
    }
    LogMessage(QStringLiteral("Control: the desktop refused %1: %2 (further refusals on this share are not logged)")
                   .arg(what, error),
               LogMinimum);
}

QPointF PortalControlTarget::ToPortal(const QPoint &pixel) const
{
    const QSize from = Pixels();
    // With either size unknown there is no scale to compute, so the pixel passes through
    // unchanged.
    if (from.isEmpty() || size.isEmpty())
        return QPointF(pixel);
    // A pixel's top-left corner in the stream's coordinates: the desktop scales it back onto the
    // same pixel, and the last pixel stays inside the stream, as the portal requires.
    const double sx = double(size.width()) / from.width(), sy = double(size.height()) / from.height();
    // Clamped before scaling: with 3840 pixels across a stream 1920 wide, x = 5000 becomes 3839
    // and then 1919.5, still below 1920.
    const int x = std::clamp(pixel.x(), 0, from.width() - 1), y = std::clamp(pixel.y(), 0, from.height() - 1);
    const QPointF shared(x * sx, y * sy);
    if (!control || control->size.isEmpty())
        return shared;
    // The control session's stream is the same monitor, asked for again: moved by the places the
    // portal gave where it gave both, and kept inside that stream.
    QPointF at = shared;
    // Adding position gives desktop coordinates, subtracting control->position gives the control
    // stream's. With the shared monitor at 1920,0 and the control stream at 0,0, x = 10 becomes
    // 1930.
    if (control->hasPosition && hasPosition)
        at += QPointF(position - control->position);
    // The largest double below the width, since std::clamp includes its upper bound and the width
    // itself is already outside the stream.
    const double right = std::nextafter(double(control->size.width()), 0.0);
    const double bottom = std::nextafter(double(control->size.height()), 0.0);
    return QPointF(std::clamp(at.x(), 0.0, right), std::clamp(at.y(), 0.0, bottom));
}

// The portal's own geometry wins; without a position or size the X primary screen stands in, and
// last the stream's size at the origin.
QRect PortalControlTarget::MonitorInX(const QRect &xPrimary) const
{
    if (hasPosition && !size.isEmpty())
        return QRect(position, size);
    if (!xPrimary.isEmpty())
        return xPrimary;
    return QRect(QPoint(0, 0), size);
}

QString SharedMonitorText(const PortalControlTarget &target, const std::vector<std::pair<QString, QRect>> &screens)
{
    QString name;
    if (target.hasPosition) {
        // The screen at the stream's place, of its size where several begin there (mirrors).
        for (const auto &[screenName, geometry] : screens) {
            if (geometry.topLeft() != target.position || screenName.isEmpty())
                continue;
            // The first screen at this place is a fallback that one of the exact size replaces.
            // For a 1920x1080 target with A (1280x720) and B (1920x1080) both at 0,0, A is taken
            // first and then B.
            if (name.isEmpty() || geometry.size() == target.size)
                name = screenName;
        }
    }
    // Numbers only, the same in every language.
    const QString size = target.size.isEmpty()
                             ? QString()
                             : QStringLiteral("%1x%2").arg(target.size.width()).arg(target.size.height());
    const QString place =
        target.hasPosition ? QStringLiteral("%1,%2").arg(target.position.x()).arg(target.position.y()) : QString();
    // From the most detailed sentence down to the least; a place without a name or size is not
    // shown. The arg call with several strings substitutes in one pass, so a "%2" inside a
    // monitor's name stays as it is.
    if (!name.isEmpty() && !size.isEmpty() && !place.isEmpty())
        return QCoreApplication::translate("CapturePortal", "Sharing the monitor %1 (%2 at %3).").arg(name, size, place);
    if (!name.isEmpty())
        return QCoreApplication::translate("CapturePortal", "Sharing the monitor %1.").arg(name);
    if (!size.isEmpty() && !place.isEmpty())
        return QCoreApplication::translate("CapturePortal", "Sharing the monitor at %1 (%2).").arg(place, size);
    if (!size.isEmpty())
        return QCoreApplication::translate("CapturePortal", "Sharing the monitor the desktop chose (%1).").arg(size);
    return QCoreApplication::translate("CapturePortal", "Sharing the monitor the desktop chose.");
}

void PortalShare::PublishControl(const PortalControlTarget &target)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
        m_control = true;
    }
    // Emitted after the lock is released: a directly connected slot that calls Stream() or
    // Control() would otherwise deadlock on the non-recursive mutex.
    Q_EMIT Changed();
}

// Replaces the whole target, so an attached control session, pointer or pixel size set on the
// former one is dropped with it.
void PortalShare::PublishStream(const PortalControlTarget &target)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
        m_control = false;
    }
    Q_EMIT Changed();
}

void PortalShare::Withdraw(const QString &session)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_target || m_target->session != session)
            return;
        m_target.reset();
        m_control = false;
    }
    Q_EMIT Changed();
}

// No Changed() here, so a moving pointer does not signal listeners; they see it at their next
// Stream() or Control(). An empty pointer clears the stored one.
void PortalShare::SetPointer(const QString &session, const std::optional<QPoint> &pointer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_target && m_target->session == session)
        m_target->pointer = pointer;
}

std::optional<PortalControlTarget> PortalShare::Stream() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

void PortalShare::SetPixels(const QString &session, const QSize &pixels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_target && m_target->session == session)
        m_target->pixels = pixels;
}

QString PortalShare::Refusal(const QString &session) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refusalSession == session ? m_refusal : QString();
}

std::optional<PortalControlTarget> PortalShare::Control() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returned by value: a Detach or Withdraw after this does not alter the copy a caller is
    // working with.
    return m_control ? m_target : std::nullopt;
}

// False when the stream was withdrawn or replaced in the meantime; nothing is stored then, and the
// control session is still the caller's to deal with.
bool PortalShare::Attach(const QString &streamSession, const PortalControlSession &control)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_target || m_target->session != streamSession)
        return false;
    m_target->control = control;
    m_control = true;
    return true;
}

void PortalShare::Detach(const QString &streamSession, const QString &controlSession)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both sessions must match, so a late Detach for an earlier control session cannot switch off
    // one attached since.
    if (m_target && m_target->session == streamSession && m_target->control
        && m_target->control->handle == controlSession) {
        m_target->control.reset();
        m_control = false;
    }
}

bool DesktopGrantsControlUnasked()
{
    // A list separated by colons ("KDE", "KDE:plasma"); a portal that grants without a dialog
    // leaves the user no say over who may take the pointer.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Whole entries are compared, ignoring case: "kde:plasma" matches, "KDE-like" does not, and an
    // unset variable gives false.
    for (const QString &desktop : desktops)
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool PortalShare::NotifyPointerMotionAbsolute(const QPoint &pixel, std::function<void()> onRefused)
{
    // One snapshot serves the conversion, the node and the refusal text, so all three describe the
    // same share even if it changes meanwhile.
    const std::optional<PortalControlTarget> target = Control();
    if (!target)
        return false;
    const QPointF at = target->ToPortal(pixel);
    return Notify(*target, QStringLiteral("NotifyPointerMotionAbsolute"), {target->InputNode(), at.x(), at.y()},
                  QStringLiteral("the pointer position %1,%2 (pixel %3,%4 of %5x%6, on a stream of %7x%8)")
                      .arg(at.x())
                      .arg(at.y())
                      .arg(pixel.x())
                      .arg(pixel.y())
                      .arg(target->Pixels().width())
                      .arg(target->Pixels().height())
                      .arg(target->control ? target->control->size.width() : target->size.width())
                      .arg(target->control ? target->control->size.height() : target->size.height()),
                  std::move(onRefused));
}

bool PortalShare::NotifyPointerButton(int evdevButton, bool pressed)
{
    const std::optional<PortalControlTarget> target = Control();
    return target
           && Notify(*target, QStringLiteral("NotifyPointerButton"), {evdevButton, uint(pressed ? 1 : 0)},
                     QStringLiteral("a pointer button"));
}

bool PortalShare::NotifyPointerAxisDiscrete(int axis, int steps)
{
    const std::optional<PortalControlTarget> target = Control();
    return target
           && Notify(*target, QStringLiteral("NotifyPointerAxisDiscrete"), {uint(axis), steps},
                     QStringLiteral("a wheel turn"));
}

bool PortalShare::NotifyKeyboardKeysym(int keysym, bool pressed)
{
    const std::optional<PortalControlTarget> target = Control();
    return target
           && Notify(*target, QStringLiteral("NotifyKeyboardKeysym"), {keysym, uint(pressed ? 1 : 0)},
                     QStringLiteral("a key"));
}

} // namespace ZB
