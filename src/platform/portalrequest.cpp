/*
 * Turns one portal call into one callback. Two asynchronous answers feed it, the method's reply in
 * OnCallFinished and the signal in OnResponse, and an outcome from either goes out through
 * Deliver. They share m_callback: Deliver and Cancel empty it, and both slots drop whatever
 * arrives after that. m_path holds the path whose signal is connected, so Listen and StopListening
 * change the path and the connection together.
 */
#include "platform/portalrequest.h"

#include <QAtomicInt>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

#include <utility>

namespace platform {

namespace {

const QString kRequestPortalInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kRequestResponseSignal = QStringLiteral("Response");

QAtomicInt g_tokens;

} // namespace

PortalRequest::PortalRequest(const QDBusConnection &bus, QObject *owner, Callback callback)
    : QObject(owner)
    , m_bus(bus)
    , m_callback(std::move(callback))
{
}

PortalRequest::~PortalRequest()
{
    StopListening();
}

QString PortalRequest::NewToken()
{
    const int serial = g_tokens.fetchAndAddRelaxed(1) + 1;
    // bounded excludes its upper limit, so the random part is at most 2^30 - 1. A draw of 123 for
    // the first token ends it in 123_1.
    return QStringLiteral("telarix%1_%2").arg(QRandomGenerator::global()->bounded(1u << 30)).arg(serial);
}

QString PortalRequest::ExpectedPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    // For the unique name :1.42 this leaves 1.42, the next line makes it 1_42, and with the token
    // abc_1 the path ends in /request/1_42/abc_1.
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalObject + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

PortalRequest *PortalRequest::Send(const QDBusConnection &bus, const QString &interface, const QString &method,
                                   QList<QVariant> arguments, QVariantMap options, QObject *owner, Callback callback)
{
    Q_ASSERT(owner);
    auto *request = new PortalRequest(bus, owner, std::move(callback));
    const QString token = NewToken();
    // insert replaces a handle_token the caller may have put in, so the token sent and the path
    // listened on cannot differ.
    options.insert(QStringLiteral("handle_token"), token);
    request->Listen(ExpectedPath(bus, token));

    QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, kPortalObject, interface, method);
    arguments.append(options);
    message.setArguments(arguments);
    // A watcher of a call that failed at once still reports it from the event loop.
    auto *watcher = new QDBusPendingCallWatcher(request->m_bus.asyncCall(message), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, &PortalRequest::OnCallFinished);
    return request;
}

void PortalRequest::Cancel()
{
    // A request still unanswered is closed on the desktop too, so that its dialog goes with it;
    // one already answered has no Request object left to close.
    if (!m_path.isEmpty() && m_callback && m_bus.isConnected())
        m_bus.asyncCall(QDBusMessage::createMethodCall(kPortalService, m_path, kRequestPortalInterface,
                                                       QStringLiteral("Close")));
    // Has to follow the Close call above, which still needs m_path.
    StopListening();
    m_callback = nullptr;
    deleteLater();
}

void PortalRequest::OnCallFinished(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    // The Response may be handled before the method's own reply; the outcome is then already
    // delivered, and listening again would serve nothing.
    if (!m_callback)
        return;
    QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        PortalResponse failed;
        failed.error = reply.error();
        Deliver(failed);
        return;
    }
    // A portal older than handle_token names a Request object of its own.
    const QString path = reply.value().path();
    // When the names agree the connection is left alone, so there is no gap in which a Response
    // could be lost.
    if (path != m_path)
        Listen(path);
}

void PortalRequest::Listen(const QString &path)
{
    StopListening();
    m_path = path;
    m_bus.connect(kPortalService, path, kRequestPortalInterface, kRequestResponseSignal, this,
                  SLOT(OnResponse(uint, QVariantMap)));
}

void PortalRequest::StopListening()
{
    // Lets Deliver, Cancel and the destructor each call this for the same request.
    if (m_path.isEmpty())
        return;
    m_bus.disconnect(kPortalService, m_path, kRequestPortalInterface, kRequestResponseSignal, this,
                     SLOT(OnResponse(uint, QVariantMap)));
    m_path.clear();
}

void PortalRequest::OnResponse(uint code, const QVariantMap &results)
{
    if (!m_callback)
        return;
    PortalResponse response;
    response.code = code;
    response.results = results;
    Deliver(response);
}

void PortalRequest::Deliver(const PortalResponse &response)
{
    StopListening();
    // Taken first: the callback may cancel this request, start the next one or delete the owner.
    const Callback callback = std::exchange(m_callback, nullptr);
    // Scheduled before the callback runs, because the callback may delete the owner and this
    // object with it. No member may be touched after the callback.
    deleteLater();
    callback(response);
}

} // namespace platform
