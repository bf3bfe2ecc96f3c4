/*
 * Keeps the handle of one portal session and the versions of the interfaces asked about. Adopt
 * stores the handle and connects the Closed signal; the session then ends either through Close,
 * which tells the desktop, or through OnClosed, which tells this side's listeners. A non-empty
 * m_handle stands for an open session, and both ways disconnect before they clear it. AskInterface
 * does not depend on the handle.
 */
#include "platform/portalsession.h"

#include "platform/portalrequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace platform {

namespace {

const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString kClosedSignal = QStringLiteral("Closed");

} // namespace

PortalSession::PortalSession(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) {}

PortalSession::~PortalSession()
{
    Close();
}

bool PortalSession::Adopt(const QVariantMap &results)
{
    // An earlier session is given up even if the new results turn out to name none.
    Close();
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    m_handle = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                    : handle.toString();
    // A missing session_handle arrives here as an empty string, since an invalid variant converts
    // to one.
    if (m_handle.isEmpty())
        return false;
    m_bus.connect(kPortalService, m_handle, kSessionInterface, kClosedSignal, this, SLOT(OnClosed(QVariantMap)));
    return true;
}

void PortalSession::StopListening()
{
    m_bus.disconnect(kPortalService, m_handle, kSessionInterface, kClosedSignal, this, SLOT(OnClosed(QVariantMap)));
}

void PortalSession::Close()
{
    if (m_handle.isEmpty())
        return;
    // Done before the desktop is asked to close, so that a Closed sent in response does not come
    // back as SignalClosed.
    StopListening();
    if (m_bus.isConnected())
        m_bus.asyncCall(QDBusMessage::createMethodCall(kPortalService, m_handle, kSessionInterface, QStringLiteral("Close")));
    m_handle.clear();
}

void PortalSession::OnClosed(const QVariantMap &)
{
    if (m_handle.isEmpty())
        return;
    StopListening();
    // Cleared before the signal, so that IsOpen is already false in its slots and a Close from one
    // of them sends nothing.
    m_handle.clear();
    Q_EMIT SignalClosed();
}

void PortalSession::AskInterface(const QString &interface, std::function<void(const PortalInterface &answer)> done)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalObject,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, interface, done = std::move(done)](QDBusPendingCallWatcher *call) {
                         call->deleteLater();
                         PortalInterface answer;
                         if (call->isError()) {
                             answer.error = call->error().message();
                         } else {
                             const QDBusMessage reply = call->reply();
                             // Get wraps the property in a QDBusVariant, which is unpacked below;
                             // a bare number is accepted as well. A reply without arguments gives
                             // an invalid value here, and so version 0 with offered still true.
                             const QVariant value = reply.arguments().value(0);
                             answer.version = value.userType() == qMetaTypeId<QDBusVariant>()
                                                  ? value.value<QDBusVariant>().variant().toUInt()
                                                  : value.toUInt();
                             answer.offered = true;
                             answer.owner = reply.service();
                         }
                         // Stored before done runs, so that done can already use Version. An error
                         // stores 0 over a version learned earlier.
                         m_versions.insert(interface, answer.offered ? answer.version : 0);
                         done(answer);
                     });
}

} // namespace platform
