// A session whose network path stops answering ends as a lost connection does, whether the
// session is quiet or the client is sending. The path is a veth pair into a network namespace of
// the test's own, with the data-server fixture on the far side; taking the far end down drops
// everything without a refusal, as a dead router or a firewall that drops does.

#include "api/api_testsupport.h"
#include "core/streamer.h"
#include "session/telarixclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>

#include <unistd.h>

namespace {

constexpr int kWaitMs = 90000;
// Longer than the path check the test sets and than a loaded machine needs to run the events
// that follow it, but shorter than the one-minute limit on a peer that stops reading, so that
// only the path check can end the session in time.
constexpr int kNoticedWithinMs = 45000;

// The reply names a host that does not exist: only "custom_dataIp" leads to the fixture.
QString SessionReply(int port)
{
    return QStringLiteral("<zorbeth><pin>123456789</pin><title>Plan</title><ipdns>data.invalid</ipdns>"
                          "<port>%1</port><guid>{0f8fad5b-d9cb-469f-a165-70867728950e}</guid>"
                          "<clientGuid>{7c9e6679-7425-40de-944b-e07fc1f90ae7}</clientGuid><alias>Ada</alias></zorbeth>")
        .arg(port);
}

bool Ip(const QStringList& args, QString* error)
{
    QProcess ip;
    ip.setProcessChannelMode(QProcess::MergedChannels);
    ip.start(QStringLiteral("ip"), args);
    if (!ip.waitForFinished(30000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(ip.readAll()));
        return false;
    }
    return true;
}

// A network namespace joined to this one by a veth pair; the far address is in it.
class FarSide
{
public:
    explicit FarSide(int row)
        : m_namespace(QStringLiteral("telarix-path-%1-%2").arg(::getpid()).arg(row))
        , m_near(QStringLiteral("tlxp%1n%2").arg(::getpid() % 1000000).arg(row))
        , m_far(QStringLiteral("tlxp%1f%2").arg(::getpid() % 1000000).arg(row))
        // Addresses kept for benchmarks (RFC 2544), which no real network here should use; the
        // route is checked below all the same.
        , m_nearAddress(QStringLiteral("198.18.%1.%2").arg(::getpid() % 250).arg(4 * row + 1))
        , m_farAddress(QStringLiteral("198.18.%1.%2").arg(::getpid() % 250).arg(4 * row + 2))
    {
        m_made = Ip({QStringLiteral("netns"), QStringLiteral("add"), m_namespace}, &m_error);
        m_ok = m_made
            && Ip({QStringLiteral("link"), QStringLiteral("add"), m_near, QStringLiteral("type"), QStringLiteral("veth"),
                   QStringLiteral("peer"), QStringLiteral("name"), m_far, QStringLiteral("netns"), m_namespace},
                  &m_error)
            && Ip({QStringLiteral("addr"), QStringLiteral("add"), m_nearAddress + QStringLiteral("/30"),
                   QStringLiteral("dev"), m_near},
                  &m_error)
            && Ip({QStringLiteral("link"), QStringLiteral("set"), m_near, QStringLiteral("up")}, &m_error)
            && Ip({QStringLiteral("-n"), m_namespace, QStringLiteral("addr"), QStringLiteral("add"),
                   m_farAddress + QStringLiteral("/30"), QStringLiteral("dev"), m_far},
                  &m_error)
            && Ip({QStringLiteral("-n"), m_namespace, QStringLiteral("link"), QStringLiteral("set"), m_far,
                   QStringLiteral("up")},
                  &m_error)
            && Ip({QStringLiteral("-n"), m_namespace, QStringLiteral("link"), QStringLiteral("set"),
                   QStringLiteral("lo"), QStringLiteral("up")},
                  &m_error)
            && RoutedThroughThePair();
    }
    ~FarSide()
    {
        // The namespace takes its end of the pair with it, and that the other.
        Ip({QStringLiteral("link"), QStringLiteral("del"), m_near}, nullptr);
        if (m_made)
            Ip({QStringLiteral("netns"), QStringLiteral("del"), m_namespace}, nullptr);
    }
    FarSide(const FarSide&) = delete;
    FarSide& operator=(const FarSide&) = delete;

    bool made() const { return m_made; }
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString farAddress() const { return m_farAddress; }
    // A new link carries nothing until both its ends are up: connects to the port until one
    // goes through.
    bool Reaches(quint16 port)
    {
        for (int attempt = 0; attempt < 300; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(m_farAddress, port);
            if (probe.waitForConnected(kWaitMs))
                return true;
            QTest::qWait(100);
        }
        m_error = QStringLiteral("%1:%2 cannot be reached").arg(m_farAddress).arg(port);
        return false;
    }
    QStringList launcher() const { return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_namespace}; }
    // From now on nothing crosses, and nothing says so.
    bool Cut() { return Ip({QStringLiteral("-n"), m_namespace, QStringLiteral("link"), QStringLiteral("set"), m_far, QStringLiteral("down")}, &m_error); }

private:
    bool RoutedThroughThePair()
    {
        QProcess ip;
        ip.start(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("get"), m_farAddress});
        const bool done = ip.waitForFinished(30000);
        const QString route = QString::fromLocal8Bit(ip.readAllStandardOutput());
        if (done && route.contains(QStringLiteral(" dev ") + m_near + QLatin1Char(' ')))
            return true;
        m_error = QStringLiteral("%1 is not reached through %2: %3").arg(m_farAddress, m_near, route);
        return false;
    }

    QString m_namespace;
    QString m_near;
    QString m_far;
    QString m_nearAddress;
    QString m_farAddress;
    bool m_made = false;
    bool m_ok = false;
    QString m_error;
};

// Puts the path check and the stall limit back for the tests that share the process.
struct LivenessForTest
{
    LivenessForTest(const ZB::Streamer::PathLiveness& liveness, int stallMs)
    {
        ZB::Streamer::SetPathLivenessForTests(liveness);
        ZB::Streamer::SetWriteStallTimeoutForTests(stallMs);
    }
    ~LivenessForTest()
    {
        ZB::Streamer::SetPathLivenessForTests({});
        ZB::Streamer::SetWriteStallTimeoutForTests(0);
    }
};

struct PathRow
{
    const char* name;
    ZB::Streamer::PathLiveness liveness;
    bool sendAfterCut;
};

} // namespace

TEST(SessionPath, APathThatStopsAnsweringEndsTheSessionAsALostConnection)
{
    // Quiet: the system's probes of an idle path find nobody. Sending: a line the peer never
    // acknowledges ends it, with the probes kept out of the way.
    const PathRow rows[] = {
        {"quiet", {1, 1, 2, 3000}, false},
        {"sending", {3600, 3600, 9, 3000}, true},
    };
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const PathRow& row = rows[i];
        SCOPED_TRACE(row.name);
        FarSide far(i);
        if (!far.made())
            GTEST_SKIP() << "no network namespace can be made here (needs CAP_NET_ADMIN): "
                         << far.error().toStdString();
        ASSERT_TRUE(far.ok()) << far.error().toStdString();
        // A minute of stall limit at most would end a sending session on its own; out of the way.
        LivenessForTest liveness(row.liveness, 10 * 60 * 1000);

        telarix::test::PythonFixture server(QStringLiteral("data_server.py"),
                                            {QStringLiteral("--host"), far.farAddress(), QStringLiteral("--announce")});
        server.setLauncher(far.launcher());
        ASSERT_TRUE(server.start(kWaitMs)) << server.errorString().toStdString();
        ASSERT_TRUE(far.Reaches(server.port())) << far.error().toStdString();

        apitest::ApiEnvironment env;
        SettingsSetText(QStringLiteral("custom_dataIp"), far.farAddress());
        apitest::FakeApi api(QJsonObject{
            {QStringLiteral("getSessionGuidFromPin"),
             QJsonArray{QJsonObject{{QStringLiteral("status"), 200},
                                    {QStringLiteral("body"), SessionReply(server.port())}}}}});
        ASSERT_TRUE(api.started());
        Orv orv;
        orv.SetWebServerUrl(api.url());
        orv.SetLoginGuid(apitest::kLoginGuid);
        TelarixClient client(nullptr, &orv, nullptr);
        QSignalSpy connected(&client, &TelarixClient::SignalConnected);
        QSignalSpy disconnected(&client, &TelarixClient::SignalDisconnected);
        QSignalSpy failed(&client, &TelarixClient::SignalConnectionFailed);
        ASSERT_GE(client.SlotCallNow(QStringLiteral("123456789"), false), 0);
        QTRY_VERIFY_WITH_TIMEOUT(connected.size() == 1 || failed.size() > 0, kWaitMs);
        ASSERT_EQ(failed.size(), 0) << failed.at(0).at(0).toInt() << " " << failed.at(0).at(1).toString().toStdString();

        ASSERT_TRUE(far.Cut()) << far.error().toStdString();
        if (row.sendAfterCut)
            client.SlotSendChat(QString(), QStringLiteral("said while nobody hears"));
        QTRY_VERIFY_WITH_TIMEOUT(!disconnected.isEmpty(), kNoticedWithinMs);
        EXPECT_FALSE(client.connected());
        server.stop();
    }
}
