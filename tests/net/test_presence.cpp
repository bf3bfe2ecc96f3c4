// The presence poller against tests/fixtures/fakeservice.py, with the poll timer injected: the
// events it handles and skips, the intervals it asks for, the requests it sends and what it does
// with failures and redirects.

#include "test_netsupport.h"

#include "net/presence.h"
#include "foundation/logcapture.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

using namespace nettest;

namespace {

class FakePollTimer : public PresencePollTimer
{
public:
    std::vector<int> starts;
    int stops = 0;
    bool running = false;

    void Start(int milliseconds) override
    {
        starts.push_back(milliseconds);
        running = true;
    }
    void Stop() override
    {
        ++stops;
        running = false;
    }
    // The time has come: the presence object polls.
    void Fire(Presence& presence)
    {
        ASSERT_TRUE(running);
        running = false;
        presence.SlotTimerGetEvents();
    }
};

QString Event(qint64 seq, const QString& inner = QString())
{
    return QStringLiteral("<r><seq>%1</seq><date>today</date>%2</r>").arg(seq).arg(inner);
}

QString Events(const QStringList& events)
{
    return QStringLiteral("<?xml version=\"1.0\"?><rs>") + events.join(QString()) + QStringLiteral("</rs>");
}

// The decoded query of request n as the service would read it.
QUrlQuery QueryOf(const FakeService& service, int n)
{
    const QString target = service.requestSummary(n).value("target").toString();
    return QUrlQuery(target.mid(target.indexOf(QLatin1Char('?')) + 1));
}

QString HeaderOf(const FakeService& service, int n, const QString& name)
{
    for (const QJsonValue& header : service.requestSummary(n).value("headers").toArray())
        if (header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return header.toArray().at(1).toString();
    return QString();
}

struct PresenceFixture
{
    explicit PresenceFixture(const QJsonArray& replies, const QString& eMail = QStringLiteral("user+tag@example.com"),
                             const QString& key = QStringLiteral("{loc-key&1}"))
        : service(Options(replies))
    {
        Presence::SetConnectionInfo(QStringLiteral("http://127.0.0.1:%1/telarix").arg(service.port()), eMail,
                                    QStringLiteral("pass word"), key, QStringLiteral("KN4 (1.2, Test OS)"));
        presence = std::make_unique<Presence>(&timer);
    }
    static FakeService::Options Options(const QJsonArray& replies)
    {
        FakeService::Options options;
        options.presence = replies;
        return options;
    }
    // Fires the timer and waits for the reply to be handled (the timer is started again).
    bool Poll()
    {
        const size_t before = timer.starts.size();
        timer.Fire(*presence);
        return QTest::qWaitFor([&] { return timer.starts.size() > before; }, kWaitMs);
    }

    FakeService service;
    FakePollTimer timer;
    std::unique_ptr<Presence> presence;
};

TEST(Presence, SkipsOldEventsAndFollowsTheNewInterval)
{
    const QJsonArray replies{
        Events({Event(4)}),
        Events({Event(5), Event(3, "<newLoginLocation><kn4>other</kn4><loc>skipped</loc></newLoginLocation>"),
                Event(7, "<setGetEventsInterval><secs>1</secs></setGetEventsInterval>")}),
        Events({}),
    };
    PresenceFixture f(replies);
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
    QSignalSpy locations(f.presence.get(), &Presence::SignalNewLoginLocation);
    EXPECT_EQ(std::vector<int>{Presence::kFirstPollMs}, f.timer.starts);

    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(4, f.presence->LastSequence());
    EXPECT_EQ(Presence::kDefaultIntervalMs, f.timer.starts.back());

    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(7, f.presence->LastSequence());
    // secs 1: the next poll one second after this reply.
    EXPECT_EQ(1000, f.timer.starts.back());
    EXPECT_EQ(0, locations.count());

    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(QStringLiteral("0"), QueryOf(f.service, 1).queryItemValue("lastseq"));
    EXPECT_EQ(QStringLiteral("4"), QueryOf(f.service, 2).queryItemValue("lastseq"));
    EXPECT_EQ(QStringLiteral("7"), QueryOf(f.service, 3).queryItemValue("lastseq"));
    EXPECT_EQ(1000, f.timer.starts.back());
}

// The e-mail address and the location key go in as they are, unless a character would change
// the request: whatever the address holds, the service reads the address, the key and the
// command that were meant.
TEST(Presence, AddressAndKeyCannotChangeTheRequest)
{
    struct Case
    {
        QString eMail;
        QString key;
        QString wire; // the query's start as sent
    };
    const Case cases[] = {
        {QStringLiteral("ada@example.com"), QStringLiteral("{0f8fad5b-d9cb}"),
         QStringLiteral("eMail=ada@example.com&locationkey=%7B0f8fad5b-d9cb%7D&command=")},
        {QStringLiteral("a&command=presence.stop@x.org"), QStringLiteral("k#1"),
         QStringLiteral("eMail=a%26command%3Dpresence.stop@x.org&locationkey=k%231&command=")},
        {QStringLiteral("b c+d%41;e@x.org"), QStringLiteral("k\u00e9 1"),
         QStringLiteral("eMail=b%20c%2Bd%2541%3Be@x.org&locationkey=k%C3%A9%201&command=")},
    };
    for (const Case& c : cases) {
        PresenceFixture f(QJsonArray{Events({})}, c.eMail, c.key);
        ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
        ASSERT_TRUE(f.Poll());
        const QString target = f.service.requestSummary(1).value("target").toString();
        EXPECT_TRUE(target.contains(QStringLiteral("Control?") + c.wire)) << target.toStdString();
        const QUrlQuery query = QueryOf(f.service, 1);
        EXPECT_EQ(c.eMail, query.queryItemValue("eMail", QUrl::FullyDecoded)) << target.toStdString();
        EXPECT_EQ(c.key, query.queryItemValue("locationkey", QUrl::FullyDecoded)) << target.toStdString();
        EXPECT_EQ(QStringList{QStringLiteral("presence.getEvents")}, query.allQueryItemValues("command"));
    }
}

TEST(Presence, RequestsCarryEncodedValuesAndTheAccountHeaders)
{
    PresenceFixture f(QJsonArray{Events({}), Events({}), Events({}), Events({}), Events({}), Events({})});
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
    ASSERT_TRUE(f.Poll());
    const QString target = f.service.requestSummary(1).value("target").toString();
    // The base had no trailing slash; '@' travels as it is, '+', '&' and braces encoded.
    EXPECT_TRUE(target.startsWith(QStringLiteral("/telarix/Control?eMail=user%2Btag@example.com&locationkey=%7Bloc-key%261%7D&")))
        << target.toStdString();
    const QUrlQuery query = QueryOf(f.service, 1);
    EXPECT_EQ(QStringLiteral("user+tag@example.com"), query.queryItemValue("eMail", QUrl::FullyDecoded));
    EXPECT_EQ(QStringLiteral("{loc-key&1}"), query.queryItemValue("locationkey", QUrl::FullyDecoded));
    EXPECT_EQ(QStringLiteral("presence.getEvents"), query.queryItemValue("command"));
    EXPECT_EQ(QStringLiteral("user+tag@example.com"), HeaderOf(f.service, 1, "X-Zorbeth-eMail"));
    EXPECT_EQ(QStringLiteral("pass word"), HeaderOf(f.service, 1, "X-Zorbeth-pAssword"));
    EXPECT_EQ(QStringLiteral("KN4 (1.2, Test OS)"), HeaderOf(f.service, 1, "User-Agent"));

    f.presence->SlotPresenceLogin(QStringLiteral("B\u00fcro 2 & Co"));
    f.presence->SlotPresenceCallStatus(QStringLiteral("12 34"), true, false, true);
    f.presence->SlotPresenceAtKeyboard(false);
    f.presence->SlotPresenceRunning(false);
    f.presence->SlotPresenceClearLogin();
    f.presence->SlotTimerGetEvents();
    QTRY_VERIFY_WITH_TIMEOUT(f.service.requestCount() == 6, kWaitMs);

    // The requests may arrive in any order: find each by its command.
    std::map<QString, int> byCommand;
    for (int n = 1; n <= 6; ++n)
        byCommand[QueryOf(f.service, n).queryItemValue("command")] = n;
    const QString login = f.service.requestSummary(byCommand["presence.login"]).value("target").toString();
    EXPECT_TRUE(login.endsWith(QStringLiteral("&loc=B%C3%BCro%202%20%26%20Co"))) << login.toStdString();
    const QString call = f.service.requestSummary(byCommand["presence.callStatus"]).value("target").toString();
    EXPECT_TRUE(call.endsWith(QStringLiteral("&lastseq=0&ac=12%2034&vo=1&da=0&ic=1"))) << call.toStdString();
    EXPECT_EQ(1u, byCommand.count("presence.away"));
    EXPECT_EQ(1u, byCommand.count("presence.stop"));
    // After clearing the login the poll still goes out, with nothing after "eMail=".
    int cleared = 0;
    for (int n = 2; n <= 6; ++n)
        if (f.service.requestSummary(n).value("target").toString().contains("eMail=&locationkey="))
            cleared = n;
    ASSERT_NE(0, cleared);
    EXPECT_EQ(QStringLiteral("presence.getEvents"), QueryOf(f.service, cleared).queryItemValue("command"));
    EXPECT_TRUE(HeaderOf(f.service, cleared, "X-Zorbeth-pAssword").isEmpty());
}

TEST(Presence, IntervalChangesOnlyForAPositiveNumberOfSeconds)
{
    struct Row
    {
        QString secs;
        int interval;
    };
    // Huge numbers are bounded to the longest interval the timer takes, whole seconds.
    constexpr int kLongest = std::numeric_limits<int>::max() / 1000 * 1000;
    const std::vector<Row> rows = {{"5", 5000},   {"", 5000},
                                   {"abc", 5000}, {"0", 5000},
                                   {"-3", 5000},  {"9223372036854775807", kLongest},
                                   {"2147484", kLongest}, {" 2 ", 2000}};
    QJsonArray replies;
    qint64 seq = 10;
    for (const Row& row : rows)
        replies.append(Events({Event(++seq, "<setGetEventsInterval><secs>" + row.secs + "</secs></setGetEventsInterval>")}));
    replies.append(Events({Event(++seq, "<setGetEventsInterval/>")}));
    PresenceFixture f(replies);
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.secs.toStdString());
        ASSERT_TRUE(f.Poll());
        EXPECT_EQ(row.interval, f.timer.starts.back());
    }
    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(2000, f.timer.starts.back());
}

TEST(Presence, AFailedPollArmsTheNextOne)
{
    PresenceFixture f(QJsonArray{QJsonObject{{"status", 500}, {"body", "<rs/>"}},
                                 Events({Event(1, "<setGetEventsInterval><secs>9</secs></setGetEventsInterval>")}),
                                 QJsonObject{{"status", 404}}, Events({Event(2)})});
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(Presence::kDefaultIntervalMs, f.timer.starts.back());
    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(9000, f.timer.starts.back());
    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(9000, f.timer.starts.back());
    EXPECT_EQ(1, f.presence->LastSequence());
    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(2, f.presence->LastSequence());
}

// "presence.stop" is the last the service hears: the reply to it arms no further poll, however
// short the interval; a start resumes the cycle.
TEST(Presence, NoPollFollowsTheStop)
{
    PresenceFixture f(QJsonArray{Events({Event(1, "<setGetEventsInterval><secs>1</secs></setGetEventsInterval>")}),
                                 Events({}), Events({})});
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(1000, f.timer.starts.back());
    QSignalSpy finished(f.presence->NetworkManager(), &QNetworkAccessManager::finished);
    const size_t armed = f.timer.starts.size();

    f.presence->SlotPresenceRunning(false);
    EXPECT_FALSE(f.timer.running);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(QStringLiteral("presence.stop"), QueryOf(f.service, 2).queryItemValue("command"));
    EXPECT_EQ(armed, f.timer.starts.size());
    EXPECT_FALSE(f.timer.running);

    f.presence->SlotPresenceRunning(true);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_TRUE(f.timer.running);
    EXPECT_EQ(1000, f.timer.starts.back());
}

// Each request has a connection of its own, so a stop sent while a poll is on its way could reach
// the service first. The stop waits for the poll's answer; a poll that does not answer within
// the wait is given up, and the stop goes out all the same.
TEST(Presence, TheStopWaitsForThePollOnItsWay)
{
    struct Case {
        const char* name;
        double replyAfterSeconds;
        int stopWaitMs;
        bool answeredFirst;
    };
    const Case cases[] = {
        {"answered within the wait", 3.0, 120000, true},
        {"given up", 30.0, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresenceFixture f(QJsonArray{QJsonObject{{QStringLiteral("body"), Events({})},
                                                 {QStringLiteral("sleep"), c.replyAfterSeconds}}});
        ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
        f.presence->SetStopWait(c.stopWaitMs);
        f.timer.Fire(*f.presence);
        QTRY_COMPARE_WITH_TIMEOUT(f.service.requestCount(), 1, kWaitMs);
        f.presence->SlotPresenceRunning(false);
        QTRY_COMPARE_WITH_TIMEOUT(f.service.requestCount(), 2, kWaitMs);
        EXPECT_EQ(QStringLiteral("presence.getEvents"), QueryOf(f.service, 1).queryItemValue("command"));
        EXPECT_EQ(QStringLiteral("presence.stop"), QueryOf(f.service, 2).queryItemValue("command"));
        if (c.answeredFirst) {
            // When the poll was answered, the stop had not arrived.
            EXPECT_EQ(QByteArray("1"), FakeService::ReadWhenThere(f.service.logPath(QStringLiteral("answered-1.txt")), kWaitMs));
        }
        EXPECT_FALSE(f.timer.running);
    }
}

// A presence reply is read into memory no larger than a poll can need: a larger one is dropped
// unread and the next poll is armed as after any failure.
TEST(Presence, OversizedReplyIsRefused)
{
    const QString head = QStringLiteral("<?xml version=\"1.0\"?><rs>") + Event(5) + QStringLiteral("<!--");
    PresenceFixture f(QJsonArray{QJsonObject{{"body", head}, {"pad", double(Presence::kMaxReplyBytes)}, {"tail", "--></rs>"}},
                                 Events({Event(6)})});
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(0, f.presence->LastSequence());
    EXPECT_EQ(Presence::kDefaultIntervalMs, f.timer.starts.back());
    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(6, f.presence->LastSequence());
}

// A finished reply that hands out a fixed body and records the largest piece it was asked for:
// that is the buffer its reader reserved.
class RecordingReply : public QNetworkReply
{
public:
    explicit RecordingReply(const QByteArray& body) : m_body(body)
    {
        setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() - m_at + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }
    qint64 largestAsk = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        largestAsk = std::max(largestAsk, maxSize);
        const qint64 n = std::min<qint64>(maxSize, m_body.size() - m_at);
        if (n <= 0)
            return -1;
        memcpy(data, m_body.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_at = 0;
};

// Every poll's reply is read on the GUI thread: the reading reserves about what the reply holds,
// not the most any reply may hold (64 MiB), whose allocation and release held the window up at
// each poll.
TEST(Presence, ReplyIsReadAsLargeAsItIs)
{
    FakePollTimer timer;
    Presence presence(&timer);
    const QByteArray body = Events({Event(3), Event(4, "<setGetEventsInterval><secs>7</secs></setGetEventsInterval>")}).toUtf8();
    auto* reply = new RecordingReply(body);
    const QPointer<RecordingReply> gone(reply);
    presence.replyFinished(reply);
    EXPECT_EQ(4, presence.LastSequence());
    EXPECT_EQ(7000, timer.starts.back());
    EXPECT_GT(reply->largestAsk, 0);
    EXPECT_LE(reply->largestAsk, qint64(1024 * 1024)) << "bytes reserved for a reply of " << body.size();
    // The reply is released with the event loop, as a network manager's would be.
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), kWaitMs);
}

TEST(Presence, LoginElsewhereAndQueueInformation)
{
    PresenceFixture f(
        QJsonArray{Events({Event(1, "<newLoginLocation><kn4>mine</kn4><loc>Here</loc></newLoginLocation>"),
                           Event(2, "<newLoginLocation><kn4>other</kn4><loc>Office</loc></newLoginLocation>"),
                           Event(3, "<newLoginLocation><loc>Unknown</loc></newLoginLocation>"),
                           Event(4, "<myQueues><q id=\"1\">Sales</q><q id=\"2\">Help</q></myQueues>"),
                           "<r><seq>x</seq><newLoginLocation><kn4>other</kn4><loc>Never</loc></newLoginLocation></r>"}),
                   "not xml at all <"},
        QStringLiteral("a@b.c"), QStringLiteral("mine"));
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
    QSignalSpy locations(f.presence.get(), &Presence::SignalNewLoginLocation);
    QSignalSpy queues(f.presence.get(), &Presence::SignalQueueInfo);
    ASSERT_TRUE(f.Poll());
    ASSERT_EQ(2, locations.count());
    EXPECT_EQ(QStringLiteral("Office"), locations.at(0).at(0).toString());
    EXPECT_EQ(QStringLiteral("Unknown"), locations.at(1).at(0).toString());
    ASSERT_EQ(1, queues.count());
    QDomDocument queueXml;
    ASSERT_TRUE(queueXml.setContent(queues.at(0).at(0).toString()));
    EXPECT_EQ(QStringLiteral("myQueues"), queueXml.documentElement().tagName());
    EXPECT_EQ(2, queueXml.documentElement().elementsByTagName("q").count());
    EXPECT_EQ(4, f.presence->LastSequence());

    // A body that is not XML changes nothing but the timer still runs.
    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(4, f.presence->LastSequence());
    EXPECT_EQ(Presence::kDefaultIntervalMs, f.timer.starts.back());
}

// The main window's side of the seven connections.
class FakeWindow : public QObject
{
    Q_OBJECT

public:
    QStringList locations;
    QStringList queues;

Q_SIGNALS:
    void SignalPresenceLogin(const QString strLocation);
    void SignalPresenceClearLogin();
    void SignalPresenceRunning(const bool bIsRunning);
    void SignalPresenceCallStatus(const QString& strAccessCode, const bool bVoice, const bool bData, const bool bInComing);
    void SignalPresenceAtKeyboard(const bool bIsAtKeyboard);

public Q_SLOTS:
    void SlotNewLoginLocation(const QString strLocation) { locations << strLocation; }
    void SlotQueueInfo(const QString strQueueInfo) { queues << strQueueInfo; }
};

TEST(Presence, WindowConnections)
{
    PresenceFixture f(QJsonArray{Events({Event(1, "<newLoginLocation><kn4>x</kn4><loc>There</loc></newLoginLocation>"
                                                  "<myQueues><q/></myQueues>")}),
                                 Events({}), Events({}), Events({})});
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
    FakeWindow window;
    f.presence->ConnectWindow(&window);
    Q_EMIT window.SignalPresenceAtKeyboard(true);
    QTRY_COMPARE_WITH_TIMEOUT(window.locations, QStringList{QStringLiteral("There")}, kWaitMs);
    EXPECT_EQ(1, window.queues.size());
    Q_EMIT window.SignalPresenceRunning(true);
    Q_EMIT window.SignalPresenceCallStatus(QStringLiteral("5"), false, true, false);
    Q_EMIT window.SignalPresenceLogin(QStringLiteral("Desk"));
    QTRY_VERIFY_WITH_TIMEOUT(f.service.requestCount() == 4, kWaitMs);
    QStringList commands;
    for (int n = 1; n <= 4; ++n)
        commands << QueryOf(f.service, n).queryItemValue("command");
    commands.sort();
    EXPECT_EQ((QStringList{"presence.callStatus", "presence.login", "presence.present", "presence.start"}), commands);
    Q_EMIT window.SignalPresenceClearLogin();
    f.presence->SlotTimerGetEvents();
    QTRY_VERIFY_WITH_TIMEOUT(f.service.requestCount() == 5, kWaitMs);
    EXPECT_TRUE(f.service.requestSummary(5).value("target").toString().contains("eMail=&locationkey="));
}

TEST(Presence, RedirectsAreNotFollowed)
{
    FakeService elsewhere;
    ASSERT_TRUE(elsewhere.started()) << elsewhere.error().toStdString();
    PresenceFixture f(QJsonArray{QJsonObject{
        {"status", 302},
        {"body", ""},
        {"headers", QJsonArray{QJsonArray{"Location", QStringLiteral("http://127.0.0.1:%1/steal/Control?command=presence.x")
                                                          .arg(elsewhere.port())}}}}});
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();
    ASSERT_TRUE(f.Poll());
    // Qt may send the same request again on a fresh connection when a loaded server closed the
    // first one early; what matters is that nothing went to the redirect's target.
    EXPECT_GE(f.service.requestCount(), 1);
    EXPECT_EQ(0, elsewhere.requestCount());
}

// Like every request of the program, a poll goes where the proxy settings say: through the proxy
// the user set (tinyproxy, whose own connections come from 127.0.0.2), with the credentials typed
// at the proxy's prompt, which stop at the proxy; never straight to the service.
TEST(Presence, PollsGoThroughTheUsersProxyWithItsCredentials)
{
    NetTestEnvironment env;
    telarix::test::PythonFixture proxy(QStringLiteral("tinyproxy_wrapper.py"),
                                       {QStringLiteral("--user"), QStringLiteral("pat"), QStringLiteral("--password"),
                                        QStringLiteral("Proxy-Pw"), QStringLiteral("--bind"), QStringLiteral("127.0.0.2")});
    ASSERT_TRUE(proxy.start(kWaitMs)) << proxy.errorString().toStdString();
    SettingsSetScrambledText(QStringLiteral("mem_proxyUsername"), QStringLiteral("pat"));
    SettingsSetScrambledText(QStringLiteral("mem_proxyPassword"), QStringLiteral("Proxy-Pw"));
    // The proxy by name, the service by address: a proxy on the service's own host is not used.
    ZbProxyList::SetManualProxies(ZbProxyList::ModeManual, QStringLiteral("localhost"), proxy.port(),
                                  QStringLiteral("localhost"), proxy.port());
    PresenceFixture f({Events({Event(4)})});
    ASSERT_TRUE(f.service.started()) << f.service.error().toStdString();

    ASSERT_TRUE(f.Poll());
    EXPECT_EQ(4, f.presence->LastSequence());
    EXPECT_GE(f.service.connectionsFrom(QStringLiteral("127.0.0.2")), 1);
    EXPECT_EQ(0, f.service.connectionsFrom(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(f.service.requestHead(1).contains("Proxy-Authorization"));
    EXPECT_EQ(QStringLiteral("pass word"), HeaderOf(f.service, 1, QStringLiteral("X-Zorbeth-pAssword")));
}

// Over TLS a poll trusts what every other request of the program trusts: the system's
// authorities and the trusted-CA file of the settings. A service whose certificate that file
// signed is polled; one with a certificate nobody vouches for is not, and the failure is logged.
TEST(Presence, PollsOverTlsTrustTheSameAuthoritiesAsEveryOtherRequest)
{
    NetTestEnvironment env;
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    SettingsSetValue(QStringLiteral("custom_trustedCaFile"), certificates.path(QStringLiteral("ca.pem")));
    struct Row
    {
        const char* certificate;
        qint64 lastSequence;
    };
    for (const Row& row : {Row{"server", 4}, Row{"rogue", 0}}) {
        SCOPED_TRACE(row.certificate);
        FakeService::Options options = PresenceFixture::Options({Events({Event(4)})});
        options.tlsCert = certificates.path(QString::fromLatin1(row.certificate) + QStringLiteral(".pem"));
        options.tlsKey = certificates.path(QString::fromLatin1(row.certificate) + QStringLiteral(".key"));
        FakeService service(options);
        ASSERT_TRUE(service.started()) << service.error().toStdString();
        Presence::SetConnectionInfo(QStringLiteral("https://127.0.0.1:%1/telarix").arg(service.port()),
                                    QStringLiteral("ada@example.org"), QStringLiteral("pw"), QStringLiteral("key"),
                                    QStringLiteral("KN4 (1.2, Test OS)"));
        FakePollTimer timer;
        Presence presence(&timer);
        telarix::test::LogCapture log;
        const size_t before = timer.starts.size();
        timer.Fire(presence);
        ASSERT_TRUE(QTest::qWaitFor([&] { return timer.starts.size() > before; }, kWaitMs));
        EXPECT_EQ(row.lastSequence, presence.LastSequence());
        if (row.lastSequence == 0)
            EXPECT_FALSE(log.Messages().filter(QStringLiteral("Presence: request failed: SslHandshakeFailedError")).isEmpty())
                << qPrintable(log.Messages().join('\n'));
    }
}

} // namespace

#include "test_presence.moc"
