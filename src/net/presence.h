#pragma once

// Keeps the service informed of the signed-in user's presence and polls it for presence
// events: another sign-in of the same account elsewhere, a new polling interval, and the
// account's voice-queue information.
//
// Requests are HTTP GETs through QNetworkAccessManager to "<base>Control?eMail=...&locationkey=
// ...&command=presence.<command>" with the account's e-mail address and password in request
// headers, through the proxy the user set (ZbProxyFactory) with the credentials of its entry.
// Redirects are never followed, so the password header reaches only the address configured.
// Every successful reply restarts the poll timer with the current interval (300 s unless the
// service set another); a failed one restarts it too, so polling never stops for good, except
// after "presence.stop": a client that told the service it stopped polls no more.
//
// The poll timer is a seam (PresencePollTimer): the default one is a single-shot QTimer; tests
// give their own to see the intervals asked for and to fire polls without waiting.
//
// Threads: GUI thread only (the slots, the network manager's replies and the timer). The
// class-wide connection information is not locked.

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QAuthenticator;
class QNetworkProxy;
class QNetworkReply;

// The timer behind the poll cycle. Start replaces a running interval.
class PresencePollTimer
{
public:
    virtual ~PresencePollTimer() = default;
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
};

class Presence : public QObject
{
    Q_OBJECT

public:
    // The first poll goes out 15 s after construction; later ones `interval` after each reply.
    static constexpr int kFirstPollMs = 15000;
    static constexpr int kDefaultIntervalMs = 300000;
    // The most a reply may hold: a poll answers with a handful of events, and a larger reply
    // would only cost the GUI thread its parsing.
    static constexpr qint64 kMaxReplyBytes = qint64(1) << 20;
    // How long "presence.stop" waits for a poll still on its way, so that the service hears the
    // stop last; then the poll is given up. Within the second the window leaves its last requests
    // at quit.
    static constexpr int kStopWaitMs = 500;

    // With a timer, the presence object uses it instead of its own QTimer and calls
    // SlotTimerGetEvents itself when the test fires it (the timer is not owned).
    explicit Presence(PresencePollTimer* timer = nullptr, QObject* parent = nullptr);
    ~Presence() override;

    static void SetConnectionInfo(QString baseUrl, QString eMail, QString password, QString locationKey,
                                  QString userAgent);
    static QString GetLocationKey();

    // The seven connections between the main window and this object.
    void ConnectWindow(QObject* window);

    // The request of one command; parameters are appended as given (already encoded).
    QNetworkRequest BuildRequest(const QString& command, const QString& parameters) const;

    qint64 LastSequence() const { return m_lastSequence; }
    void SetStopWait(int milliseconds) { m_stopWaitMs = milliseconds; }
    int PollInterval() const { return m_pollInterval; }
    QNetworkAccessManager* NetworkManager() { return &m_manager; }

public Q_SLOTS:
    void replyFinished(QNetworkReply* reply);
    void SlotTimerGetEvents();
    void SlotPresenceLogin(QString strLocation);
    void SlotPresenceClearLogin();
    void SlotPresenceRunning(bool bIsRunning);
    void SlotPresenceCallStatus(QString strAccessCode, bool bVoice, bool bData, bool bInComing);
    void SlotPresenceAtKeyboard(bool bIsAtKeyboard);

Q_SIGNALS:
    void SignalNewLoginLocation(QString strLocation);
    void SignalQueueInfo(QString strQueueInfo);

private:
    QNetworkReply* Send(const QString& command, const QString& parameters);
    void SendRunning(bool running);
    void SlotStopWaitOver();
    void SlotProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    void HandleEvents(const QByteArray& body);
    void StartTimer(int milliseconds);
    void StopTimer();

    QNetworkAccessManager m_manager;
    qint64 m_lastSequence = 0;
    QTimer m_pollTimer;
    PresencePollTimer* m_externalTimer = nullptr;
    int m_pollInterval = kDefaultIntervalMs;
    // After "presence.stop" the service hears nothing more until a "presence.start".
    bool m_stopped = false;
    // The poll on its way, and a stop held back until it has its answer (or the wait is over).
    QPointer<QNetworkReply> m_poll;
    bool m_stopWaiting = false;
    int m_stopWaitMs = kStopWaitMs;
    QTimer m_stopWait;
    // A digest of the proxy credentials last offered (never the credentials themselves).
    QByteArray m_offeredProxyLogin;
};
