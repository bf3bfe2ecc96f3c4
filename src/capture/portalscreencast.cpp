#include "capture/portalscreencast.h"

#include "foundation/log.h"
#include "platform/portalrequest.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>

namespace ZB {

namespace {

using platform::kPortalObject;
using platform::kPortalService;

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Source type MONITOR, persist mode "until revoked", devices KEYBOARD | POINTER: the values the
// portal's interface documentation gives.
constexpr uint kMonitor = 1;
constexpr uint kPersistUntilRevoked = 2;
constexpr uint kKeyboardAndPointer = 1 | 2;

} // namespace

PortalScreenCast::PortalScreenCast(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    qRegisterMetaType<ZB::PortalScreenCast::Failure>();
}

PortalScreenCast::~PortalScreenCast()
{
    StopListening();
    if (!m_session.isEmpty())
        Close();
}

void PortalScreenCast::Start(const QString &restoreToken, bool withRemoteDesktop)
{
    if (m_step != Step::Idle)
        return;
    m_restoreToken = restoreToken;
    if (!m_bus.isConnected()) {
        Fail(Failure::NoPortal, QStringLiteral("no session bus"));
        return;
    }
    m_remoteDesktop = false;
    if (withRemoteDesktop) {
        // An interface the portal does not offer has no version property: that is the test.
        QDBusMessage get = QDBusMessage::createMethodCall(
            kPortalService, kPortalObject, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kRemoteDesktop << QStringLiteral("version");
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
        m_step = Step::CreateSession;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            if (m_step != Step::CreateSession)
                return;
            m_remoteDesktop = !call->isError();
            if (!m_remoteDesktop)
                LogMessage(QStringLiteral("Capture: the desktop offers no remote control portal: %1").arg(call->error().message()),
                           LogMinimum);
            QVariantMap options{{QStringLiteral("session_handle_token"), platform::PortalRequest::NewToken()}};
            Call(Step::CreateSession, m_remoteDesktop ? kRemoteDesktop : kScreenCast, QStringLiteral("CreateSession"), {},
                 options);
        });
        return;
    }
    QVariantMap options{{QStringLiteral("session_handle_token"), platform::PortalRequest::NewToken()}};
    Call(Step::CreateSession, kScreenCast, QStringLiteral("CreateSession"), {}, options);
}

void PortalScreenCast::Call(Step step, const QString &interface, const QString &method, QList<QVariant> arguments,
                            QVariantMap options)
{
    m_step = step;
    m_request = platform::PortalRequest::Send(
        m_bus, interface, method, std::move(arguments), std::move(options), this,
        [this, step, method](const platform::PortalResponse &answer) { OnAnswer(step, method, answer); });
}

void PortalScreenCast::OnAnswer(Step step, const QString &method, const platform::PortalResponse &answer)
{
    if (m_step != step)
        return;
    if (answer.CallFailed()) {
        const QDBusError::ErrorType type = answer.error.type();
        const bool missing = type == QDBusError::ServiceUnknown || type == QDBusError::UnknownInterface
                             || type == QDBusError::UnknownMethod || type == QDBusError::UnknownObject;
        Fail(missing ? Failure::NoPortal : Failure::PortalError,
             QStringLiteral("%1: %2").arg(method, answer.error.message()));
        return;
    }
    OnResponse(answer.code, answer.results);
}

void PortalScreenCast::StopListening()
{
    if (m_request)
        m_request->Cancel();
}

void PortalScreenCast::OnResponse(uint code, const QVariantMap &results)
{
    StopListening();
    if (code != 0) {
        Fail(code == 1 ? Failure::Refused : Failure::PortalError, QStringLiteral("response %1").arg(code));
        return;
    }
    switch (m_step) {
    case Step::CreateSession: {
        // The handle comes as a string (as documented) or as an object path.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        if (m_session.isEmpty()) {
            Fail(Failure::PortalError, QStringLiteral("no session handle"));
            return;
        }
        m_bus.connect(kPortalService, m_session, kSession, QStringLiteral("Closed"), this,
                      SLOT(OnSessionClosed(QVariantMap)));
        if (m_remoteDesktop) {
            QVariantMap options{{QStringLiteral("types"), kKeyboardAndPointer},
                                {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
            if (!m_restoreToken.isEmpty())
                options.insert(QStringLiteral("restore_token"), m_restoreToken);
            Call(Step::SelectDevices, kRemoteDesktop, QStringLiteral("SelectDevices"),
                 {QVariant::fromValue(QDBusObjectPath(m_session))}, options);
            return;
        }
        [[fallthrough]];
    }
    case Step::SelectDevices: {
        QVariantMap options{{QStringLiteral("types"), kMonitor}, {QStringLiteral("multiple"), false}};
        // On a remote-desktop session persistence belongs to SelectDevices.
        if (!m_remoteDesktop) {
            options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
            if (!m_restoreToken.isEmpty())
                options.insert(QStringLiteral("restore_token"), m_restoreToken);
        }
        Call(Step::SelectSources, kScreenCast, QStringLiteral("SelectSources"),
             {QVariant::fromValue(QDBusObjectPath(m_session))}, options);
        return;
    }
    case Step::SelectSources:
        Call(Step::Start, m_remoteDesktop ? kRemoteDesktop : kScreenCast, QStringLiteral("Start"),
             {QVariant::fromValue(QDBusObjectPath(m_session)), QString()}, {});
        return;
    case Step::Start:
        ReadStreams(results);
        if (m_result.node == 0) {
            Fail(Failure::PortalError, QStringLiteral("no stream"));
            return;
        }
        OpenRemote();
        return;
    default:
        return;
    }
}

void PortalScreenCast::ReadStreams(const QVariantMap &results)
{
    m_result = Result();
    m_result.restoreToken = results.value(QStringLiteral("restore_token")).toString();
    m_result.devices = results.value(QStringLiteral("devices")).toUInt();
    m_result.remoteControl = m_remoteDesktop && (m_result.devices & kKeyboardAndPointer) == kKeyboardAndPointer;
    const QVariant streams = results.value(QStringLiteral("streams"));
    if (!streams.canConvert<QDBusArgument>())
        return;
    // a(ua{sv}): the first stream is the one monitor asked for.
    const QDBusArgument list = streams.value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        list.beginStructure();
        list >> node >> properties;
        list.endStructure();
        if (m_result.node != 0)
            continue;
        m_result.node = node;
        const QVariant size = properties.value(QStringLiteral("size"));
        if (size.canConvert<QDBusArgument>()) {
            const QDBusArgument pair = size.value<QDBusArgument>();
            int width = 0, height = 0;
            pair.beginStructure();
            pair >> width >> height;
            pair.endStructure();
            m_result.size = QSize(width, height);
        }
    }
    list.endArray();
}

void PortalScreenCast::OpenRemote()
{
    m_step = Step::OpenRemote;
    QDBusMessage message =
        QDBusMessage::createMethodCall(kPortalService, kPortalObject, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    message << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (m_step != Step::OpenRemote)
            return;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        if (reply.isError() || !reply.value().isValid()) {
            Fail(Failure::PortalError, QStringLiteral("OpenPipeWireRemote: %1").arg(reply.error().message()));
            return;
        }
        m_remote = reply.value();
        m_step = Step::Running;
        LogMessage(QStringLiteral("Capture: the desktop shares node %1 (%2x%3)%4")
                       .arg(m_result.node)
                       .arg(m_result.size.width())
                       .arg(m_result.size.height())
                       .arg(m_result.remoteControl ? QStringLiteral(" with remote control") : QString()),
                   LogMinimum);
        emit Started();
    });
}

QDBusUnixFileDescriptor PortalScreenCast::TakePipeWireRemote()
{
    QDBusUnixFileDescriptor remote = m_remote;
    m_remote = QDBusUnixFileDescriptor();
    return remote;
}

void PortalScreenCast::OnSessionClosed(const QVariantMap &)
{
    const bool wasRunning = m_step == Step::Running;
    m_bus.disconnect(kPortalService, m_session, kSession, QStringLiteral("Closed"), this,
                     SLOT(OnSessionClosed(QVariantMap)));
    m_session.clear();
    StopListening();
    m_step = Step::Ended;
    if (wasRunning)
        emit Closed();
    else
        emit Failed(Failure::Refused, QStringLiteral("session closed"));
}

void PortalScreenCast::Close()
{
    StopListening();
    if (!m_session.isEmpty()) {
        m_bus.disconnect(kPortalService, m_session, kSession, QStringLiteral("Closed"), this,
                         SLOT(OnSessionClosed(QVariantMap)));
        m_bus.asyncCall(QDBusMessage::createMethodCall(kPortalService, m_session, kSession, QStringLiteral("Close")));
        m_session.clear();
    }
    m_step = Step::Ended;
}

void PortalScreenCast::Fail(Failure failure, const QString &detail)
{
    LogMessage(QStringLiteral("Capture: the desktop's screen-cast portal: %1").arg(detail), LogMinimum);
    Close();
    emit Failed(failure, detail);
}

void PortalScreenCast::Notify(const QString &method, const QList<QVariant> &arguments)
{
    if (m_step != Step::Running || !m_result.remoteControl)
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, kPortalObject, kRemoteDesktop, method);
    QList<QVariant> all{QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap()};
    all.append(arguments);
    message.setArguments(all);
    // Notifications have no answer worth waiting for; an error is logged by the bus only.
    message.setAutoStartService(false);
    m_bus.asyncCall(message);
}

void PortalScreenCast::NotifyPointerMotionAbsolute(double x, double y)
{
    Notify(QStringLiteral("NotifyPointerMotionAbsolute"), {m_result.node, x, y});
}

void PortalScreenCast::NotifyPointerButton(int evdevButton, bool pressed)
{
    Notify(QStringLiteral("NotifyPointerButton"), {evdevButton, uint(pressed ? 1 : 0)});
}

void PortalScreenCast::NotifyPointerAxisDiscrete(int axis, int steps)
{
    Notify(QStringLiteral("NotifyPointerAxisDiscrete"), {uint(axis), steps});
}

void PortalScreenCast::NotifyKeyboardKeysym(int keysym, bool pressed)
{
    Notify(QStringLiteral("NotifyKeyboardKeysym"), {keysym, uint(pressed ? 1 : 0)});
}

} // namespace ZB
