// HTTP request connections end to end against tests/fixtures/fakeservice.py: the exact bytes of
// the request, how replies of every framing are delivered, the return codes of failures, and
// the process-wide rules (release, running flag). Also the socket's own reading rules against
// an in-process server.

#include "test_netsupport.h"

#include "foundation/utils.h"
#include "net/nettypes.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace nettest;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");

// Builds the complete request head, so that a test compares every byte and the order of the
// headers. extra holds whole header lines with their own line ends; the last line end makes the
// blank line that closes the head. Host carries no port, though the service listens on a port of
// its own. The version in the agent text has to match what the test's version provider returns.
QByteArray ExpectedGet(const QByteArray& target, const QByteArray& host, const QByteArray& extra)
{
    return "GET " + target + " HTTP/1.0\r\n" + "Accept: */*\r\n" + "Connection: Close\r\n" + "Host: " + host + "\r\n"
        + "User-Agent: KN4 (9.8.7.6, " + OsVersionText().toUtf8() + ")\r\n" + extra + "\r\n";
}

TEST(HttpConnection, GetFormBytesAndCredentialHeadersOnlyWhenBothSet)
{
    NetTestEnvironment env;
    // Has to be the same version that ExpectedGet writes into the agent line.
    ZbConnection::SetVersionProvider([] { return QStringLiteral("9.8.7.6"); });
    FakeService service({QJsonObject{{"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();

    struct Row
    {
        QString eMail;
        QString password;
        // The header lines expected for the pair above: both of them when address and password are
        // set, none when either is empty.
        QByteArray extra;
    };
    const Row rows[] = {
        {"user+x@example.com", "p&ss w", "X-Zorbeth-eMail: user+x@example.com\r\nX-Zorbeth-pAssword: p&ss w\r\n"},
        {"user@example.com", "", ""},
        {"", "secret", ""},
        {"", "", ""},
    };
    // Counts requests across all rows, because the service numbers them from 1 over its whole
    // life.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.eMail.toStdString() + "/" + row.password.toStdString());
        // The path has spaces around it and one inside: the outer ones are cut off and the inner
        // one is sent as "+", so "a=b c" arrives as "a=b+c". The credentials, in contrast, go out
        // unchanged, even with "+", "&" or a space.
        const Reply reply = Get(kLocal, service.port(), QStringLiteral("  /Control?cmdseq=1&a=b c  "), false, row.eMail,
                                row.password);
        EXPECT_EQ(200, reply.returnCode);
        EXPECT_EQ(QStringLiteral("ok"), reply.response);
        EXPECT_EQ(QStringLiteral("http://127.0.0.1:%1/Control?cmdseq=1&a=b+c").arg(service.port()), reply.socketInfo);
        EXPECT_EQ(ExpectedGet("/Control?cmdseq=1&a=b+c", "127.0.0.1", row.extra), service.requestHead(++n));
    }
}

TEST(HttpConnection, PathWithoutLeadingSlashGetsOne)
{
    NetTestEnvironment env;
    // The route is the bare path; the query in the request does not stop it from matching.
    FakeService service({QJsonObject{{"/x", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    const Reply reply = Get(kLocal, service.port(), QStringLiteral("x?y=1"));
    EXPECT_EQ(200, reply.returnCode);
    EXPECT_TRUE(service.requestHead(1).startsWith("GET /x?y=1 HTTP/1.0\r\n"));
    // The socket information keeps the path as the caller gave it.
    EXPECT_TRUE(reply.socketInfo.endsWith(QStringLiteral(":%1x?y=1").arg(service.port())));
}

struct FramingRow
{
    // Serves as the route on the service and as the label in failure messages, so it has to be
    // unique.
    const char* name;
    QJsonArray steps;
    // 0 stands for a reply without a usable status number, -1 for a failed request; otherwise it
    // is the number from the status line.
    int returnCode;
    QString response;
    // Inactivity time-out for this row: long where only the framing may end the reply.
    int inactivityMs;
};

TEST(HttpConnection, ReplyFramingsEndToEnd)
{
    NetTestEnvironment env;
    // Ten minutes, so that a row using it cannot pass merely because the connection fell silent.
    const int kNever = 10 * 60 * 1000;
    // Has a two-byte and a three-byte character. The row that splits it sends bytes 0 to 10,
    // ending after the first byte of the a-umlaut; then 11 to 16, ending after the first byte of
    // the euro sign; then the rest. Decoding each read by itself would damage both characters.
    const QByteArray umlaut = "<zorbeth>F\xc3\xa4hre \xe2\x82\xac</zorbeth>";
    // Each row ends its reply in one way: by length, by the closing tag, by the server's close or
    // by silence. Bytes past the stated length are cut off, while the line end sent along with the
    // closing tag is kept. A length such as "1e3" fails the request instead of being read as 1 or
    // 1000.
    const std::vector<FramingRow> rows = {
        {"NoLengthEndTag", Steps({Send("HTTP/1.0 200 OK\r\n\r\n<zorbeth><x>1</x></zorbeth>\r\n"), Hold(120)}), 200,
         "<zorbeth><x>1</x></zorbeth>\r\n", kNever},
        {"LowerCaseLength", Steps({Send("HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\nhello"), Hold(120)}), 200, "hello",
         kNever},
        {"HeaderSplitAcrossWrites",
         Steps({Send("HTTP/1.0 200 OK\r\nConte"), Sleep(0.2), Send("nt-Length: 5\r\n\r"), Sleep(0.2), Send("\nhel"),
                Sleep(0.2), Send("lo"), Hold(120)}),
         200, "hello", kNever},
        {"BytesPastTheLength", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA-BYTES"), Hold(120)}),
         200, "hello", kNever},
        {"SlowWritesOfThreeBytes",
         Steps({Send("HTTP/1.0 201 Created\r\nContent-Length: 11\r\n\r\nhello world", 3, 0.02), Hold(120)}), 201,
         "hello world", kNever},
        {"CharacterSplitAcrossReads",
         Steps({SendHex("HTTP/1.0 200 OK\r\n\r\n" + umlaut.left(11)), Sleep(0.3), SendHex(umlaut.mid(11, 6)), Sleep(0.3),
                SendHex(umlaut.mid(17)), Hold(120)}),
         200, QString::fromUtf8(umlaut), kNever},
        {"NoLengthEndsAtClose", Steps({Send("HTTP/1.0 200 OK\r\n\r\nplain text"), Close()}), 200, "plain text", kNever},
        {"CloseWithoutStatusLine", Steps({Close()}), 0, "", kNever},
        {"StatusLineWithoutNumber", Steps({Send("HTTP/1.0 OK\r\n\r\nbody"), Close()}), 0, "body", kNever},
        {"SilencePastTheTimeout", Steps({Hold(120)}), 0, "", 300},
        {"UnparsableLength", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 1e3\r\n\r\nhello"), Hold(120)}), -1, "",
         kNever},
    };
    // All routes are collected first, because the service takes them when it is constructed.
    QJsonObject routes;
    for (const FramingRow& row : rows)
        routes.insert(QStringLiteral("/") + QLatin1String(row.name), row.steps);
    FakeService service({routes});
    ASSERT_TRUE(service.started()) << service.error().toStdString();

    for (const FramingRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The time-out is process-wide, so each row sets its own; otherwise the short 300 ms of
        // the silent row would also apply to the row after it.
        ZbConnection::SetInactivityTimeout(row.inactivityMs);
        const Reply reply = Get(kLocal, service.port(), QStringLiteral("/") + QLatin1String(row.name));
        EXPECT_EQ(row.returnCode, reply.returnCode);
        EXPECT_EQ(row.response, reply.response);
    }
}

TEST(HttpConnection, ReplyThatNeverEndsFailsWithoutItsBody)
{
    // A body without length that never closes: it fails once it is longer than a kept reply may
    // be, and what arrived is not handed on as text (nothing in it counts).
    NetTestEnvironment env;
    FakeService service({QJsonObject{
        {"/endless", Steps({Send("HTTP/1.0 200 OK\r\n\r\n<zorbeth>"), Endless("<record><id>1</id></record>")})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    const Reply reply = Get(kLocal, service.port(), QStringLiteral("/endless"));
    // The status line with 200 did arrive, yet the failure replaces it, so a caller cannot take
    // the cut reply for a success.
    EXPECT_EQ(-1, reply.returnCode);
    EXPECT_TRUE(reply.response.isEmpty()) << reply.response.size();
    // The server learns of it: the connection is closed, not left to fill up.
    EXPECT_FALSE(FakeService::ReadWhenThere(service.logPath(QStringLiteral("sent-1.txt")), kWaitMs).isEmpty());
}

TEST(HttpConnection, RefusedConnectionGivesMinusOne)
{
    NetTestEnvironment env;
    // Listening once and closing again yields a port number on which nobody answers, so the
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before close, since a server that no longer listens reports port 0.
    const quint16 port = closed.serverPort();
    closed.close();
    const Reply reply = Get(kLocal, port, QStringLiteral("/Control"));
    EXPECT_EQ(-1, reply.returnCode);
    EXPECT_TRUE(reply.response.isEmpty());
}

TEST(HttpConnection, TlsHandshakeThatNeverEndsGivesMinusOneAfterTheConnectTimeout)
{
    NetTestEnvironment env;
    // A plain listener that accepts and then says nothing: the client's hello goes unanswered.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Only notes that a connection came in; the accepted sockets belong to the server, which
    // deletes them.
    std::vector<QTcpSocket*> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { accepted.push_back(silent.nextPendingConnection()); });
    // Shortened for the test. The TCP connection does come up here, so this shows that the connect
    // time-out also covers the TLS handshake.
    ZbSocket::SetConnectTimeout(2000);
    const Reply reply = Get(kLocal, silent.serverPort(), QStringLiteral("/Control"), true);
    EXPECT_EQ(-1, reply.returnCode);
    // Shows that the client really reached the listener, so the -1 comes from the unanswered
    // handshake and not from a failed connection.
    QTRY_VERIFY_WITH_TIMEOUT(!accepted.empty(), kWaitMs);
}

TEST(HttpConnection, LineBreakInAHeaderValueSendsNothing)
{
    NetTestEnvironment env;
    FakeService service({QJsonObject{{"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    // Address and password are both set, so the credential headers would be sent. Written out as
    // it is, this password would add an X-Admin line to the head.
    const Reply reply = Get(kLocal, service.port(), QStringLiteral("/Control"), false, QStringLiteral("a@b.c"),
                            QStringLiteral("pw\r\nX-Admin: 1"));
    EXPECT_EQ(-1, reply.returnCode);
    // A later request does arrive, as the first one: the refused one wrote nothing.
    EXPECT_EQ(200, Get(kLocal, service.port(), QStringLiteral("/Control")).returnCode);
    EXPECT_FALSE(service.requestHead(1).contains("X-Admin"));
    // Counts only the second, valid request. Had the refused one been sent, the count would be 2
    // and the first head would be the wrong one.
    EXPECT_EQ(1, service.requestCount());
}

TEST(HttpConnection, ReleasedOnceAndDestroyedAtTheNextCreate)
{
    NetTestEnvironment env;
    FakeService service({QJsonObject{{"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    // Clears what earlier tests released, so that the results further down concern only this
    // connection.
    ZbConnection::DeleteReleasedConnections();
    // The checks are relative to this count, so connections that others left active do not matter.
    const int before = ZbConnection::ActiveCount();
    ReplyRecorder recorder;
    // The two flags are TLS and raw mode. A connection that is not raw delivers its reply to the
    // recorder; a raw one calls the notify object given after them.
    ZbConnection* connection = ZbConnection::Create(&recorder, kLocal, service.port(), false, false, nullptr, {});
    EXPECT_EQ(before + 1, ZbConnection::ActiveCount());
    // S_FALSE is no failure here: the request is on its way, and its reply comes later through the
    // event loop. Command number, callback and data have to come back with it unchanged.
    EXPECT_EQ(S_FALSE, connection->SendRequest(QStringLiteral("/Control"), 7, &recorder, QVariant(42)));
    ASSERT_TRUE(WaitForReplies(recorder, 1));
    EXPECT_EQ(7, recorder.replies[0].cmd);
    EXPECT_EQ(&recorder, recorder.replies[0].callback);
    EXPECT_EQ(42, recorder.replies[0].data.toInt());
    EXPECT_EQ(connection, recorder.replies[0].connection);
    // The count drops with the delivery, without a Release by the test; that is why an explicit
    // Release afterwards fails.
    EXPECT_EQ(before, ZbConnection::ActiveCount());
    // Delivered once, released once; the object waits for the next Create to be destroyed.
    EXPECT_EQ(E_FAIL, ZbConnection::Release(connection));
    // The first call destroys the waiting object and the second finds none. From here on the
    // pointer is dangling and must not be used.
    EXPECT_EQ(S_OK, ZbConnection::DeleteReleasedConnections());
    EXPECT_EQ(S_FALSE, ZbConnection::DeleteReleasedConnections());
    EXPECT_EQ(1u, recorder.replies.size());
}

TEST(HttpConnection, NothingActsOnceTheApplicationStopped)
{
    NetTestEnvironment env;
    FakeService service({QJsonObject{{"/Control", Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")})}}});
    ASSERT_TRUE(service.started()) << service.error().toStdString();
    ReplyRecorder recorder;
    ZbConnection* connection = ZbConnection::Create(&recorder, kLocal, service.port(), false, false, nullptr, {});
    connection->SendRequest(QStringLiteral("/Control"), 1, nullptr, {});
    // Switched off before the event loop has run again, so the request has been asked for but not
    // yet carried out.
    ZbConnection::SetApplicationRunning(false);
    // Absence cannot be awaited: give the connection a second of events to (not) act in.
    QTest::qWait(1000);
    EXPECT_TRUE(recorder.replies.empty());
    EXPECT_EQ(0, service.requestCount());
    // The flag is process-wide; left off, it would also silence the connections of later tests.
    ZbConnection::SetApplicationRunning(true);
    // Without a delivered reply the connection did not release itself, so the test has to do it,
    // and S_OK shows that it was still unreleased.
    EXPECT_EQ(S_OK, ZbConnection::Release(connection));
}

// A raw client that starts its next connection from OnClosed: creating a connection destroys
// the released ones, which must not include the one whose callback is running.
class ReconnectingClient : public IConnectionNotify
{
public:
    ReplyRecorder recorder;
    // To be set before the first connection starts, as the follow-up connection made in OnClosed
    // uses it.
    quint16 port = 0;
    // Counts both connections, the first and the one started from its callback.
    int closed = 0;
    int connected = 0;
    // Also the guard against an endless chain: only the first OnClosed, which finds this null,
    // opens another connection.
    ZbConnection* next = nullptr;
    void OnReadyRead(ZbConnection*, const QVariant&) override {}
    void OnConnected(ZbConnection*, const QVariant&) override { ++connected; }
    void OnClosed(ZbConnection* connection, const QVariant& data) override
    {
        ++closed;
        // A raw connection does not release itself when it closes; its client does that, and S_OK
        // confirms that nobody did so before.
        EXPECT_EQ(S_OK, ZbConnection::Release(connection));
        if (!next) {
            // This Create clears away released connections while the released one is still inside
            // its own callback, which is the case under test.
            next = ZbConnection::Create(&recorder, kLocal, port, false, true, this, data);
            next->Start();
        }
        // Still alive: its own slot is running.
        EXPECT_EQ(E_FAIL, ZbConnection::Release(connection));
    }
};

TEST(HttpConnection, ARawClientMayStartTheNextConnectionFromOnClosed)
{
    NetTestEnvironment env;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // Closes each accepted connection at once, so OnClosed comes without any data being
        // exchanged.
        socket->disconnectFromHost();
    });
    ReconnectingClient client;
    client.port = server.serverPort();
    ZbConnection* first = ZbConnection::Create(&client.recorder, kLocal, client.port, false, true, &client, QVariant(1));
    first->Start();
    // Two closings: the first connection and its successor, whose own OnClosed starts nothing
    // more.
    QTRY_COMPARE_WITH_TIMEOUT(client.closed, 2, kWaitMs);
    EXPECT_EQ(2, client.connected);
    // Raw connections report only to their client, so the recorder they were created with stays
    // empty.
    EXPECT_TRUE(client.recorder.replies.empty());
    // The last connection was released in its callback and no Create came after it, so one object
    // is still waiting here.
    EXPECT_EQ(S_OK, ZbConnection::DeleteReleasedConnections());
}

TEST(HttpConnection, RouteTextAndUserAgent)
{
    NetTestEnvironment env;
    ReplyRecorder recorder;
    // Neither connection is started, so the host name is only used as text.
    ZbConnection* tls = ZbConnection::Create(&recorder, QStringLiteral("example.invalid"), 443, true, false, nullptr, {});
    EXPECT_EQ(QStringLiteral("https://example.invalid:443 via DIRECT CONNECTION"), tls->GetRouteText());
    // TLS is requested here as well, but for a raw connection the route still says http.
    ZbConnection* raw = ZbConnection::Create(&recorder, QStringLiteral("example.invalid"), 443, true, true, nullptr, {});
    EXPECT_EQ(QStringLiteral("http://example.invalid:443 via DIRECT CONNECTION"), raw->GetRouteText());
    ZbConnection::Release(tls);
    ZbConnection::Release(raw);

    // Replaces the provider, and the agent text has to follow the new version.
    ZbConnection::SetVersionProvider([] { return QStringLiteral("1.2.3.4"); });
    EXPECT_EQ(QStringLiteral("KN4 (1.2.3.4, %1)").arg(OsVersionText()), ZbConnection::GetUserAgent());
}

// ---------------------------------------------------------------------------------------------
// ZbSocket against an in-process server

class SocketPair
{
public:
    // The order matters: the server listens first because the socket needs its port, and the spies
    // are attached before Connect so that no signal is missed. EXPECT is used throughout, since
    // the ASSERT macros return from the function and a constructor does not allow that.
    SocketPair()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        socket = std::make_unique<ZbSocket>(nullptr, kLocal, server.serverPort(), false);
        connected = std::make_unique<QSignalSpy>(socket.get(), &ZbSocket::SignalConnected);
        readyRead = std::make_unique<QSignalSpy>(socket.get(), &ZbSocket::SignalReadyRead);
        readyWrite = std::make_unique<QSignalSpy>(socket.get(), &ZbSocket::SignalReadyWrite);
        EXPECT_EQ(S_OK, socket->Connect());
        // Waits for the server's end first; the client's own signal needs the event loop and is
        // awaited two lines further down.
        EXPECT_TRUE(server.waitForNewConnection(kWaitMs));
        peer = server.nextPendingConnection();
        EXPECT_TRUE(QTest::qWaitFor([&] { return connected->count() == 1; }, kWaitMs));
    }
    // Returns once the bytes have reached the socket, so a test can read right away. Bytes not
    // read yet are added to the goal, so a second call waits for old and new together.
    void PeerSends(const QByteArray& bytes)
    {
        peer->write(bytes);
        peer->flush();
        const qint64 want = socket->BytesAvailable() + bytes.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket->BytesAvailable() >= want; }, kWaitMs));
    }

    QTcpServer server;
    std::unique_ptr<ZbSocket> socket;
    // Belongs to the server, which deletes it. The server is declared first and so is destroyed
    // after the socket and the spies.
    QTcpSocket* peer = nullptr;
    std::unique_ptr<QSignalSpy> connected;
    std::unique_ptr<QSignalSpy> readyRead;
    std::unique_ptr<QSignalSpy> readyWrite;
};

TEST(HttpSocket, ReadLineRules)
{
    SocketPair pair;
    pair.PeerSends("HTTP/1.0 200 OK\r\n\r\npartial");
    QString line;
    EXPECT_EQ(S_OK, pair.socket->ReadLine(line));
    EXPECT_EQ(QStringLiteral("HTTP/1.0 200 OK"), line);
    EXPECT_EQ(S_OK, pair.socket->ReadLine(line));
    // The blank line at the end of a head is a success with empty text, which differs from having
    // no line at all.
    EXPECT_EQ(QString(), line);
    // Text without a line end is handed out and used up, but with E_FAIL, so a caller can tell it
    // from a complete line. The next call finds nothing and empties the string.
    EXPECT_EQ(E_FAIL, pair.socket->ReadLine(line));
    EXPECT_EQ(QStringLiteral("partial"), line);
    EXPECT_EQ(E_FAIL, pair.socket->ReadLine(line));
    EXPECT_TRUE(line.isEmpty());
}

TEST(HttpSocket, ReadStoresAZeroByteOnlyWhenThereIsRoom)
{
    SocketPair pair;
    // Filled with 'z', so it can be seen which bytes a read has touched.
    QByteArray buffer(4096, 'z');
    // Starts at -1, so the 0 checked below must have been stored by a refused call.
    qint64 count = -1;
    EXPECT_EQ(net::kInvalidArg, pair.socket->Read(buffer.data(), 0, 0, count));
    EXPECT_EQ(net::kInvalidArg, pair.socket->Read(nullptr, 0, 4096, count));
    EXPECT_EQ(0, count);
    // The arguments are valid but nothing has arrived: a failure, though a different code from the
    // one for bad arguments.
    EXPECT_EQ(E_FAIL, pair.socket->Read(buffer.data(), 0, 4096, count));

    // Fills the buffer to the last byte. A closing zero would have to go to index 4096, past the
    // end, so none is stored.
    pair.PeerSends(QByteArray(4096, 'a'));
    EXPECT_EQ(S_OK, pair.socket->Read(buffer.data(), 0, 4096, count));
    EXPECT_EQ(4096, count);
    EXPECT_EQ(QByteArray(4096, 'a'), buffer);

    buffer.fill('z');
    pair.PeerSends("abc");
    EXPECT_EQ(S_OK, pair.socket->Read(buffer.data(), 0, 4096, count));
    EXPECT_EQ(3, count);
    // After three bytes the zero goes to index 3, and index 4 keeps its 'z': only one byte beyond
    // the data is written.
    EXPECT_EQ('\0', buffer[3]);
    EXPECT_EQ('z', buffer[4]);
}

TEST(HttpSocket, OneReadyWriteForABatchOfWrites)
{
    SocketPair pair;
    const QByteArray piece(1000, 'w');
    // The event loop does not run between these writes, so the three together make up one batch of
    // 3000 bytes.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(S_OK, pair.socket->Write(piece.constData(), piece.size()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pair.readyWrite->count() >= 1; }, kWaitMs));
    EXPECT_EQ(0, pair.socket->BytesAwaitingAcknowledgement());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pair.peer->bytesAvailable() >= 3000; }, kWaitMs));
    // Leaves time for a second signal that should not come; only then does the count of 1 mean
    // anything.
    QTest::qWait(50);
    EXPECT_EQ(1, pair.readyWrite->count());

    QHostAddress local;
    EXPECT_EQ(S_OK, ZbSocket::GetLocalAddress(local));
    EXPECT_EQ(QHostAddress(QHostAddress::LocalHost), local);
}

// Connects a socket without owner to the listener and waits for the outcome: true once
// connected, false once an error was signalled.
bool ConnectTo(const QString& host, quint16 port)
{
    // Destroyed on return, so an address read afterwards comes from the shared record and not from
    // a live socket.
    ZbSocket socket(nullptr, host, port, false);
    QSignalSpy connected(&socket, &ZbSocket::SignalConnected);
    QSignalSpy failed(&socket, &ZbSocket::SignalError);
    EXPECT_EQ(S_OK, socket.Connect());
    // Waits for either signal, so a refused connection ends the wait as quickly as a successful
    // one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return connected.count() + failed.count() > 0; }, kWaitMs));
    return connected.count() == 1;
}

TEST(HttpSocket, LocalAddressIsThatOfTheLatestConnectedSocket)
{
    // The record is shared by the whole process, and earlier tests have filled it.
    ZbSocket::ForgetLocalAddress();
    QHostAddress local;
    EXPECT_EQ(E_FAIL, ZbSocket::GetLocalAddress(local));

    // A socket that never came up records nothing.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Kept for a second use further down, where a failed connection must not change the recorded
    // IPv6 address.
    const quint16 refusedPort = closed.serverPort();
    closed.close();
    EXPECT_FALSE(ConnectTo(kLocal, refusedPort));
    EXPECT_EQ(E_FAIL, ZbSocket::GetLocalAddress(local));

    QTcpServer v4;
    ASSERT_TRUE(v4.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(ConnectTo(kLocal, v4.serverPort()));
    EXPECT_EQ(S_OK, ZbSocket::GetLocalAddress(local));
    EXPECT_EQ(QHostAddress(QHostAddress::LocalHost), local);

    // Over IPv6 loopback the local end is ::1, which replaces the IPv4 address; a later failure
    // keeps it, a later IPv4 connection replaces it again.
    QTcpServer v6;
    // A machine without IPv6 leaves the test here; the checks above have already run by then.
    if (!v6.listen(QHostAddress::LocalHostIPv6))
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_TRUE(ConnectTo(QStringLiteral("::1"), v6.serverPort()));
    EXPECT_EQ(S_OK, ZbSocket::GetLocalAddress(local));
    EXPECT_EQ(QHostAddress(QHostAddress::LocalHostIPv6), local);
    EXPECT_FALSE(ConnectTo(kLocal, refusedPort));
    EXPECT_EQ(S_OK, ZbSocket::GetLocalAddress(local));
    EXPECT_EQ(QHostAddress(QHostAddress::LocalHostIPv6), local);
    ASSERT_TRUE(ConnectTo(kLocal, v4.serverPort()));
    EXPECT_EQ(S_OK, ZbSocket::GetLocalAddress(local));
    EXPECT_EQ(QHostAddress(QHostAddress::LocalHost), local);
}

TEST(HttpSocket, WithoutSocketEverythingIsUnexpected)
{
    // Connect is never called, so there is no underlying socket and port 1 is not contacted.
    ZbSocket socket(nullptr, kLocal, 1, false);
    char buffer[8];
    // Count and line start with other values, so that the resets to 0 and to an empty text can be
    // seen.
    qint64 count = 5;
    QString line = QStringLiteral("x");
    EXPECT_EQ(E_UNEXPECTED, socket.Read(buffer, 0, 8, count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(E_UNEXPECTED, socket.ReadLine(line));
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(E_UNEXPECTED, socket.Write("x", 1));
    // Closing or destroying what does not exist is not an error: S_FALSE only says that there was
    // nothing to do.
    EXPECT_EQ(S_FALSE, socket.Close());
    EXPECT_EQ(S_FALSE, socket.DestroySocket());
}

} // namespace
