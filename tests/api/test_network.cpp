// The connectivity test against real peers on loopback: an echoing socat, servers that answer
// otherwise, a closed port.

#include "support/freeport.h"
#include "api_testsupport.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

using namespace apitest;

using telarix::test::FreeListenPort;

namespace {

// Keeps each outcome of a connectivity test in the order it arrives, so a test can count
// deliveries as well as read them. Q_OBJECT in a source file needs the test_network.moc include at
// the end; without it the class has no meta-object code to link.
class TestRequester : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        bool success;
        QString error;
        QString context;
    };
    std::vector<Result> results;

public Q_SLOTS:
    // bRetry is a reference that carries the answer back to the caller. False declines another
    // attempt, and the tests below that expect an exact number of results depend on that.
    void SlotOrvTestNetwork(bool bSuccess, const QString& strErrorMessage, const QString& strContext, bool& bRetry)
    {
        results.push_back({bSuccess, strErrorMessage, strContext});
        bRetry = false;
    }
};

// A loopback server that answers each connection with `answer` in the given pieces, then
// closes it when `close` is set; with no pieces it holds the connection.
class Answering : public QObject
{
public:
    // An empty list and a list with one empty piece behave differently. With {} the connection
    // stays open and silent, whatever `close` says; with {QByteArray()} nothing is sent but the
    // connection is closed.
    explicit Answering(QList<QByteArray> pieces, bool close = true)
        : m_pieces(std::move(pieces))
        , m_close(close)
    {
        // Port 0 lets the system pick a free port, which port() reads back afterwards.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++accepted;
                // A pending socket starts as a child of the QTcpServer. Reparenting ties it to
                // this object, which also keeps the raw pointer in `held`.
                socket->setParent(this);
                for (const QByteArray& piece : m_pieces) {
                    socket->write(piece);
                    // Flushing after each write hands the pieces to the system one by one instead
                    // of as one buffer, though TCP may still join them on the way.
                    socket->flush();
                }
                // disconnectFromHost lets bytes still waiting go out before it closes, so the last
                // piece is not cut off.
                if (m_close && !m_pieces.isEmpty())
                    socket->disconnectFromHost();
                held << socket;
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int accepted = 0;
    QList<QTcpSocket*> held;

private:
    QTcpServer m_server;
    QList<QByteArray> m_pieces;
    bool m_close;
};

class Connectivity : public testing::Test
{
protected:
    ApiEnvironment env;
    Orv orv;
    TestRequester requester;

    // Points the test at 127.0.0.1 the way the service does, and its link at the port.
    void UseTestServer(quint16 port)
    {
        // The nearest-server reply is handed straight to the response slot, so no web service is
        // needed. An ASSERT that fails in this helper leaves only the helper; the calling test
        // carries on.
        orv.SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control"), 200,
                                   QStringLiteral("<zorbeth><ipdns></ipdns><ip>127.0.0.1</ip><port>%1</port>"
                                                  "</zorbeth>")
                                       .arg(port),
                                   Orv::CmdNearestServer, nullptr, QVariant());
        ASSERT_EQ(orv.GetTestServerPort(), port);
        orv.SetTestLinkPort(port);
        ASSERT_TRUE(orv.GetTestServerDns().isEmpty());
    }
    // Runs the event loop until at least n results have arrived in total, and returns false on
    // timeout. Tests that need an exact count check it themselves.
    bool WaitResults(size_t n)
    {
        return QTest::qWaitFor([&] { return requester.results.size() >= n; }, kWaitMs);
    }
};

TEST_F(Connectivity, EchoingServerPasses)
{
    const quint16 port = FreeListenPort();
    QProcess socat;
    // EXEC:cat sends back whatever the client writes. The fork option matters because the probe
    // below uses up a connection: without it socat would serve that one and stop listening.
    socat.start(QStringLiteral("socat"),
                {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port), QStringLiteral("EXEC:cat")});
    ASSERT_TRUE(socat.waitForStarted(kWaitMs));
    // Wait until it listens.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll uses a new socket; a refused connection returns false and is tried again
            // until the time runs out.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(1000);
        },
        kWaitMs));
    UseTestServer(port);
    ASSERT_EQ(orv.TestNetwork(QStringLiteral("setup"), &requester), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_TRUE(requester.results[0].success);
    EXPECT_TRUE(requester.results[0].error.isEmpty());
    EXPECT_EQ(requester.results[0].context, QStringLiteral("setup"));
    EXPECT_TRUE(orv.GetNetworkTestResult());
    socat.terminate();
    socat.waitForFinished(kWaitMs);
}

TEST_F(Connectivity, OnlyTheWholeMarkerPasses)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> pieces;
        bool expected;
    };
    // The marker is the four bytes QXEL. HTTP has the right length but the wrong content, QX is a
    // true beginning cut short by the close, and Q, XE, L must be joined by the receiver before it
    // judges.
    const std::vector<Case> cases = {
        {"other answer", {QByteArray("HTTP")}, false},
        {"short then closed", {QByteArray("QX")}, false},
        {"marker in pieces", {QByteArray("Q"), QByteArray("XE"), QByteArray("L")}, true},
        {"closed without a word", {QByteArray()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answering server(c.pieces);
        UseTestServer(server.port());
        // The fixture's requester is shared by all cases, so each one waits for one result more
        // than there were before it.
        const size_t before = requester.results.size();
        ASSERT_EQ(orv.TestNetwork(QStringLiteral("ctx"), &requester), 0);
        ASSERT_TRUE(WaitResults(before + 1));
        const auto& result = requester.results.back();
        EXPECT_EQ(result.success, c.expected);
        if (!c.expected) {
            EXPECT_EQ(result.error, QStringLiteral("Failed Initial Connectivity Test to Server tcp://127.0.0.1:%1.")
                                        .arg(server.port()));
        }
    }
}

TEST_F(Connectivity, ClosedPortFails)
{
    // The port was free when it was picked and nothing here listens on it, so the link has no
    // server to answer it.
    UseTestServer(FreeListenPort());
    ASSERT_EQ(orv.TestNetwork(QStringLiteral("ctx"), &requester), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_FALSE(requester.results[0].success);
    EXPECT_FALSE(orv.GetNetworkTestResult());
}

TEST_F(Connectivity, AnEarlierTestNeverActsOnTheCurrentOne)
{
    // The first test's server holds its link, then answers wrongly once the second test runs.
    Answering first({}, false);
    UseTestServer(first.port());
    ASSERT_EQ(orv.TestNetwork(QStringLiteral("first"), &requester), 0);
    // The first link has to be accepted before the second test starts; otherwise there would be no
    // open older link to disturb the newer one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.accepted == 1; }, kWaitMs));

    Answering second({}, false);
    UseTestServer(second.port());
    ASSERT_EQ(orv.TestNetwork(QStringLiteral("second"), &requester), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.accepted == 1; }, kWaitMs));

    // The wrong answer is written to the older link before the right one goes to the newer link.
    // If the older link still counted, a failure or the context "first" would show up in the
    // results.
    first.held.first()->write("HTTP");
    first.held.first()->disconnectFromHost();
    second.held.first()->write("QXEL");
    ASSERT_TRUE(WaitResults(1));
    ASSERT_EQ(requester.results.size(), 1u);
    EXPECT_TRUE(requester.results[0].success);
    EXPECT_EQ(requester.results[0].context, QStringLiteral("second"));
    EXPECT_TRUE(orv.GetNetworkTestResult());
}

} // namespace

#include "test_network.moc"
