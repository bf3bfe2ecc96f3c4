#include "net/presence.h"

#include "foundation/log.h"
#include "net/zbproxy.h"
#include "net/zbsocket.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTextStream>
#include <QUrl>

#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcPresence, "telarix.net.presence", QtWarningMsg)

namespace {

// Class-wide connection information, shared by every request. GUI thread only.
struct ConnectionInfo
{
    QString eMail;
    QString password;
    QString baseUrl = QStringLiteral("http://127.0.0.1:8080/telarix/");
    QString locationKey;
    QString userAgent;
};

ConnectionInfo& Info()
{
    static ConnectionInfo info;
    return info;
}

// UTF-8, with ASCII letters and digits, '-', '.', '_' and '~' left as they are.
QString Encode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The e-mail address and the location key go into the query as they are, except for what
// would change the request or cannot stand in a URL: '&', '=', '+', '#', '%', ';', blanks,
// braces and the like, and anything outside ASCII, are percent-encoded. An address such as
// "a&command=presence.stop@x" therefore stays one value, and an ordinary one travels
// unchanged.
QString InsertAsIs(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("@:!$'()*,")));
}

QString ChildText(const QDomElement& parent, const QString& name)
{
    const QDomElement child = parent.firstChildElement(name);
    return child.isNull() ? QString() : child.text();
}

qint64 ChildNumber(const QDomElement& parent, const QString& name, bool* ok = nullptr)
{
    bool parsed = false;
    const qint64 value = ChildText(parent, name).trimmed().toLongLong(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

} // namespace

Presence::Presence(PresencePollTimer* timer, QObject* parent)
    : QObject(parent), m_manager(this), m_pollTimer(this), m_externalTimer(timer), m_stopWait(this)
{
    // The password header must reach only the address configured, never a redirect's target.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Like every other request of the program, through the proxy the user set (the manager
    // owns the factory, which asks the proxy registry afresh for each request).
    m_manager.setProxyFactory(new ZbProxyFactory);
    connect(&m_manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &Presence::SlotProxyAuthenticationRequired);
    connect(&m_manager, &QNetworkAccessManager::finished, this, &Presence::replyFinished);
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &Presence::SlotTimerGetEvents, Qt::QueuedConnection);
    m_stopWait.setSingleShot(true);
    connect(&m_stopWait, &QTimer::timeout, this, &Presence::SlotStopWaitOver);
    StartTimer(kFirstPollMs);
}

Presence::~Presence() = default;

void Presence::SetConnectionInfo(QString baseUrl, QString eMail, QString password, QString locationKey,
                                 QString userAgent)
{
    if (!baseUrl.endsWith(QLatin1Char('/')))
        baseUrl += QLatin1Char('/');
    ConnectionInfo& info = Info();
    info.baseUrl = baseUrl;
    info.eMail = eMail;
    info.password = password;
    info.locationKey = locationKey;
    info.userAgent = userAgent;
}

QString Presence::GetLocationKey()
{
    return Info().locationKey;
}

void Presence::ConnectWindow(QObject* window)
{
    connect(window, SIGNAL(SignalPresenceLogin(const QString)), this, SLOT(SlotPresenceLogin(const QString)));
    connect(window, SIGNAL(SignalPresenceClearLogin()), this, SLOT(SlotPresenceClearLogin()));
    connect(window, SIGNAL(SignalPresenceRunning(const bool)), this, SLOT(SlotPresenceRunning(const bool)));
    connect(window, SIGNAL(SignalPresenceCallStatus(const QString&, const bool, const bool, const bool)), this,
            SLOT(SlotPresenceCallStatus(const QString&, const bool, const bool, const bool)));
    connect(window, SIGNAL(SignalPresenceAtKeyboard(const bool)), this, SLOT(SlotPresenceAtKeyboard(const bool)));
    connect(this, SIGNAL(SignalNewLoginLocation(const QString)), window, SLOT(SlotNewLoginLocation(const QString)));
    connect(this, SIGNAL(SignalQueueInfo(const QString)), window, SLOT(SlotQueueInfo(const QString)));
}

QNetworkRequest Presence::BuildRequest(const QString& command, const QString& parameters) const
{
    const ConnectionInfo& info = Info();
    const QString text = info.baseUrl + QStringLiteral("Control?eMail=") + InsertAsIs(info.eMail)
        + QStringLiteral("&locationkey=") + InsertAsIs(info.locationKey) + QStringLiteral("&command=") + command
        + parameters;
    QNetworkRequest request(QUrl(text, QUrl::StrictMode));
    request.setRawHeader("X-Zorbeth-eMail", info.eMail.toUtf8());
    request.setRawHeader("X-Zorbeth-pAssword", info.password.toUtf8());
    request.setRawHeader("User-Agent", info.userAgent.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Over TLS a poll trusts what every other request of the program trusts (a private CA too).
    if (request.url().scheme() == QLatin1String("https")) {
        QSslConfiguration tls = request.sslConfiguration();
        ApplyServiceTls(tls);
        request.setSslConfiguration(tls);
    }
    return request;
}

QNetworkReply* Presence::Send(const QString& command, const QString& parameters)
{
    QNetworkReply* reply = m_manager.get(BuildRequest(command, parameters));
    // Read into memory like every other reply of the service: no larger than a poll can need.
    // An aborted reply finishes with an error and the next poll is armed as for any failure.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxReplyBytes || total > kMaxReplyBytes) {
            qCWarning(lcPresence) << "presence reply refused: larger than" << kMaxReplyBytes << "bytes";
            reply->abort();
        }
    });
    return reply;
}

void Presence::StartTimer(int milliseconds)
{
    if (m_stopped)
        return;
    if (m_externalTimer)
        m_externalTimer->Start(milliseconds);
    else
        m_pollTimer.start(milliseconds);
}

void Presence::StopTimer()
{
    if (m_externalTimer)
        m_externalTimer->Stop();
    else
        m_pollTimer.stop();
}

void Presence::SlotTimerGetEvents()
{
    m_poll = Send(QStringLiteral("presence.getEvents"), QStringLiteral("&lastseq=%1").arg(m_lastSequence));
}

void Presence::SlotPresenceLogin(QString strLocation)
{
    Send(QStringLiteral("presence.login"), QStringLiteral("&lastseq=%1&loc=%2").arg(m_lastSequence).arg(Encode(strLocation)));
}

void Presence::SlotPresenceClearLogin()
{
    Info().eMail.clear();
    Info().password.clear();
}

void Presence::SlotPresenceRunning(bool bIsRunning)
{
    m_stopped = !bIsRunning;
    if (m_stopped)
        StopTimer();
    if (bIsRunning) {
        // A stop not yet said is moot.
        m_stopWaiting = false;
        m_stopWait.stop();
    } else if (m_poll && m_poll->isRunning()) {
        // Every request has a connection of its own: a poll sent a moment before could reach the
        // service after the stop, and count as the client being there again.
        m_stopWaiting = true;
        m_stopWait.start(m_stopWaitMs);
        return;
    }
    SendRunning(bIsRunning);
}

void Presence::SendRunning(bool running)
{
    Send(running ? QStringLiteral("presence.start") : QStringLiteral("presence.stop"),
         QStringLiteral("&lastseq=%1").arg(m_lastSequence));
}

void Presence::SlotStopWaitOver()
{
    if (!std::exchange(m_stopWaiting, false))
        return;
    if (m_poll)
        m_poll->abort();
    SendRunning(false);
}

void Presence::SlotPresenceCallStatus(QString strAccessCode, bool bVoice, bool bData, bool bInComing)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    Send(QStringLiteral("presence.callStatus"),
         QStringLiteral("&lastseq=") + QString::number(m_lastSequence) + QStringLiteral("&ac=") + Encode(strAccessCode)
             + QStringLiteral("&vo=") + flag(bVoice) + QStringLiteral("&da=") + flag(bData) + QStringLiteral("&ic=")
             + flag(bInComing));
}

void Presence::SlotPresenceAtKeyboard(bool bIsAtKeyboard)
{
    Send(bIsAtKeyboard ? QStringLiteral("presence.present") : QStringLiteral("presence.away"),
         QStringLiteral("&lastseq=%1").arg(m_lastSequence));
}

void Presence::SlotProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator)
{
    // The credentials the proxy entry holds (typed at the program's proxy prompt), offered once:
    // asked for the same ones again, the proxy has refused them, and the request fails like any
    // other until the user gives new ones there. Polls are quiet: they never open the prompt.
    const QString user = proxy.user();
    if (!authenticator || user.isEmpty())
        return;
    const QByteArray offer = QCryptographicHash::hash((user + QLatin1Char('\n') + proxy.password()).toUtf8(),
                                                      QCryptographicHash::Sha256);
    if (std::exchange(m_offeredProxyLogin, offer) == offer) {
        m_offeredProxyLogin.clear();
        return;
    }
    authenticator->setUser(user);
    authenticator->setPassword(proxy.password());
}

void Presence::replyFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    reply->deleteLater();
    if (reply == m_poll) {
        m_poll = nullptr;
        if (std::exchange(m_stopWaiting, false)) {
            m_stopWait.stop();
            SendRunning(false);
        }
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Polls are quiet, but a failure is not silent: a refused certificate or an unreachable
        // service shows in the log.
        if (reply->error() != QNetworkReply::OperationCanceledError)
            LogMessage(QStringLiteral("Presence: request failed: %1")
                           .arg(QLatin1String(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()))),
                       LogMore);
        // A service that is briefly away must not end polling for good: ask again after the
        // usual interval.
        StartTimer(m_pollInterval);
        return;
    }
    // A reply that arrived whole in one read may finish before its progress report could abort
    // it: the size is checked here again, before anything is read. The body is read as large as
    // it is: a read asked for the limit itself reserves the whole limit (64 MiB) first, on the
    // GUI thread, for a reply of a few hundred bytes, every poll.
    if (reply->bytesAvailable() > kMaxReplyBytes) {
        qCWarning(lcPresence) << "presence reply refused: larger than" << kMaxReplyBytes << "bytes";
        StartTimer(m_pollInterval);
        return;
    }
    HandleEvents(reply->readAll());
}

void Presence::HandleEvents(const QByteArray& body)
{
    QDomDocument document;
    if (!document.setContent(body))
        document.clear();
    StopTimer();
    const QDomNodeList events = document.elementsByTagName(QStringLiteral("r"));
    for (int i = 0; i < events.count(); ++i) {
        const QDomElement event = events.at(i).toElement();
        const qint64 sequence = ChildNumber(event, QStringLiteral("seq"));
        if (sequence <= m_lastSequence)
            continue;
        m_lastSequence = sequence;

        const QDomElement login = event.firstChildElement(QStringLiteral("newLoginLocation"));
        if (!login.isNull() && ChildText(login, QStringLiteral("kn4")) != Info().locationKey)
            Q_EMIT SignalNewLoginLocation(ChildText(login, QStringLiteral("loc")));

        const QDomElement interval = event.firstChildElement(QStringLiteral("setGetEventsInterval"));
        if (!interval.isNull()) {
            // Only a positive number of seconds changes the interval: a missing, unreadable or
            // zero value would make every reply trigger the next poll at once.
            bool ok = false;
            const qint64 seconds = ChildNumber(interval, QStringLiteral("secs"), &ok);
            // Bounded before it becomes milliseconds: the timer takes an int, and any product
            // past it would overflow.
            constexpr qint64 kMaxSeconds = std::numeric_limits<int>::max() / 1000;
            if (ok && seconds > 0)
                m_pollInterval = int(qMin(seconds, kMaxSeconds) * 1000);
        }

        const QDomElement queues = event.firstChildElement(QStringLiteral("myQueues"));
        if (!queues.isNull()) {
            QString text;
            QTextStream stream(&text);
            queues.save(stream, 0);
            stream.flush();
            Q_EMIT SignalQueueInfo(text);
        }
    }
    StartTimer(m_pollInterval);
}
