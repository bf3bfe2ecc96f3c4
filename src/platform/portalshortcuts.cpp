#include "platform/portalshortcuts.h"

#include "platform/portalrequest.h"
#include "platform/portalsession.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QTimer>

namespace {

// One element of BindShortcuts' a(sa{sv}): the id and its properties.
struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};

} // namespace

Q_DECLARE_METATYPE(ShortcutEntry)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const ShortcutEntry &entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ShortcutEntry &entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRegistryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");

} // namespace

namespace platform {

PortalGlobalShortcuts::PortalGlobalShortcuts(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_session(new PortalSession(bus, this))
{
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
    connect(m_session, &PortalSession::SignalClosed, this, [this] {
        if (m_step == Step::Failed)
            return;
        Fail(QStringLiteral("the desktop closed the shortcuts' session"));
    });
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    // A request under way goes with this object, as its child.
    if (m_activatedConnected)
        m_bus.disconnect(m_activatedService, kPortalObject, kInterface, QStringLiteral("Activated"), this,
                         SLOT(OnActivated(QDBusMessage)));
    // The session closes with m_session, its child.
}

bool PortalGlobalShortcuts::Bind(const QList<Shortcut> &shortcuts)
{
    if (m_step != Step::Idle)
        return false;
    m_shortcuts = shortcuts;
    m_step = Step::Version;
    if (!m_bus.isConnected()) {
        // Told later, as every outcome is.
        QTimer::singleShot(0, this, [this] { Fail(QStringLiteral("no session bus")); });
        return true;
    }
    if (m_applicationId.isEmpty()) {
        AskVersion();
        return true;
    }
    // A portal without the registry (most of them today) answers with an error: the keys are
    // bound all the same, as before it existed.
    QDBusMessage registration = QDBusMessage::createMethodCall(kPortalService, kPortalObject, kRegistryInterface,
                                                               QStringLiteral("Register"));
    registration << m_applicationId << QVariantMap();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(registration), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (m_step != Step::Version)
            return;
        // Kept to say why, should the desktop then bind nothing.
        if (call->isError() && call->error().type() != QDBusError::UnknownInterface
            && call->error().type() != QDBusError::UnknownMethod && call->error().type() != QDBusError::UnknownObject)
            m_registration = QStringLiteral(" (it did not take the application id %1: %2)")
                                 .arg(m_applicationId, call->error().message());
        AskVersion();
    });
    return true;
}

void PortalGlobalShortcuts::AskVersion()
{
    m_session->AskInterface(kInterface, [this](const PortalInterface &answer) {
        if (m_step != Step::Version)
            return;
        if (!answer.offered) {
            Fail(QStringLiteral("the desktop offers no global shortcuts portal: %1").arg(answer.error));
            return;
        }
        // Activated is listened for before any key is bound, so that no press is missed. It is
        // heard only from the connection that answered for the portal's name, so no other client
        // of the bus can press our keys. The whole message is taken: a slot with the signal's
        // typed arguments was never called for it (Qt 6.4).
        m_activatedService = answer.owner.startsWith(QLatin1Char(':')) ? answer.owner : kPortalService;
        m_activatedConnected = m_bus.connect(m_activatedService, kPortalObject, kInterface, QStringLiteral("Activated"),
                                             this, SLOT(OnActivated(QDBusMessage)));
        Call(Step::CreateSession, QStringLiteral("CreateSession"), {},
             QVariantMap{{QStringLiteral("session_handle_token"), PortalRequest::NewToken()}});
    });
}

void PortalGlobalShortcuts::Call(Step step, const QString &method, QList<QVariant> arguments, QVariantMap options)
{
    m_step = step;
    m_request = PortalRequest::Send(
        m_bus, kInterface, method, std::move(arguments), std::move(options), this,
        [this, step, method](const PortalResponse &answer) { OnAnswer(step, method, answer); });
}

void PortalGlobalShortcuts::OnAnswer(Step step, const QString &method, const PortalResponse &answer)
{
    if (m_step != step)
        return;
    if (answer.CallFailed()) {
        Fail(QStringLiteral("%1: %2").arg(method, answer.error.message()));
        return;
    }
    if (answer.code != 0) {
        // 1: the user cancelled the desktop's dialog; 2: the portal ended the request otherwise.
        Fail(answer.code == 1 ? QStringLiteral("%1 was refused").arg(method)
                              : QStringLiteral("the portal ended %1 (%2)").arg(method).arg(answer.code));
        return;
    }
    if (step == Step::CreateSession) {
        if (!m_session->Adopt(answer.results)) {
            Fail(QStringLiteral("CreateSession named no session"));
            return;
        }
        QList<ShortcutEntry> entries;
        for (const Shortcut &shortcut : std::as_const(m_shortcuts)) {
            QVariantMap properties{{QStringLiteral("description"), shortcut.description}};
            if (!shortcut.preferredTrigger.isEmpty())
                properties.insert(QStringLiteral("preferred_trigger"), shortcut.preferredTrigger);
            entries.append({shortcut.id, properties});
        }
        Call(Step::BindShortcuts, QStringLiteral("BindShortcuts"),
             {QVariant::fromValue(QDBusObjectPath(m_session->Handle())), QVariant::fromValue(entries), QString()}, {});
        return;
    }
    // The answer lists what the desktop bound: a desktop may take the request and bind none of
    // the keys (one that wants an application id it cannot find), and then nothing would ever be
    // pressed.
    QStringList bound;
    const QVariant listed = answer.results.value(QStringLiteral("shortcuts"));
    if (listed.canConvert<QDBusArgument>()) {
        QList<ShortcutEntry> entries;
        listed.value<QDBusArgument>() >> entries;
        for (const ShortcutEntry &entry : std::as_const(entries))
            for (const Shortcut &shortcut : std::as_const(m_shortcuts))
                if (shortcut.id == entry.id && !bound.contains(entry.id))
                    bound.append(entry.id);
    }
    if (bound.isEmpty()) {
        Fail(QStringLiteral("the desktop bound none of the keys%1").arg(m_registration));
        return;
    }
    m_bound = bound;
    m_step = Step::Bound;
    Q_EMIT SignalBound();
}

void PortalGlobalShortcuts::OnActivated(const QDBusMessage &message)
{
    // (session_handle o, shortcut_id s, timestamp t, options a{sv}); anything else is not the
    // portal's signal.
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || !arguments.at(0).canConvert<QDBusObjectPath>())
        return;
    const QString session = arguments.at(0).value<QDBusObjectPath>().path();
    const QString id = arguments.at(1).toString();
    // Activations of another session (another program's, or one of ours that failed) are not ours.
    if (m_step != Step::Bound || session != m_session->Handle())
        return;
    if (m_bound.contains(id))
        Q_EMIT SignalActivated(id);
}

void PortalGlobalShortcuts::Fail(const QString &reason)
{
    if (m_request)
        m_request->Cancel();
    m_step = Step::Failed;
    m_bound.clear();
    m_session->Close();
    Q_EMIT SignalUnavailable(reason);
}

} // namespace platform
