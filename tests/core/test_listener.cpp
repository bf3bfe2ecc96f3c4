// Direct calls between two call objects over loopback: a listener on one side, an outgoing call on
// the other, plain and with TLS; accepting, refusing, callers that overlap, and requests that
// belong to no accepted call.

#include "test_call_support.h"

#include <gtest/gtest.h>

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace ZB;
using namespace ZB::calltest;

namespace {

// Waits that span socket and TLS set-up. A client-side TLS start reads the system's CA store,
// which takes seconds in a sanitizer build on a busy machine; a wait ends as soon as its
// condition holds, so only a broken run waits this long.
constexpr int kLongWaitMs = 120000;

bool Eventually(const std::function<bool()> &pred, int timeoutMs = kLongWaitMs)
{
    return WaitUntil(pred, timeoutMs);
}

class DirectCall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        listener.reset(new Listener(QStringLiteral("Listener")));
        ASSERT_EQ(listener->SetNetworkContext(&callee.context), S_OK);
        ASSERT_EQ(listener->SetNetworkContext(&callee.context), E_FAIL);
        ASSERT_EQ(RefCountObject::AdviseSink(static_cast<IListener *>(listener.get()),
                                             static_cast<IListenerEvents *>(events.get()),
                                             IID_IListenerEvents, &cookie),
                  S_OK);
        ASSERT_TRUE(SUCCEEDED(listener->Listen(0)));
        port = listener->GetListeningPort();
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        listener->StopListening();
        RefCountObject::UnadviseSink(static_cast<IListener *>(listener.get()), IID_IListenerEvents, &cookie);
        // Connections closed from the event loop go now.
        RunFor(50);
    }

    std::unique_ptr<TestCall> Dial(bool ssl = false, TestContext *from = nullptr)
    {
        auto call = std::make_unique<TestCall>(from ? *from : caller, QStringLiteral("127.0.0.1"), port, ssl);
        EXPECT_TRUE(SUCCEEDED(call->call->Connect()));
        return call;
    }
    bool WaitIncoming(size_t n)
    {
        return Eventually([&] { return events->incoming.size() >= n; });
    }
    std::unique_ptr<TestCall> Accept()
    {
        INetworkCall *accepted = nullptr;
        EXPECT_TRUE(SUCCEEDED(listener->AcceptCall(&accepted)));
        if (!accepted)
            return nullptr;
        return std::make_unique<TestCall>(accepted);
    }

    TestSettings settings;
    TestContext callee{QStringLiteral("Callee")};
    TestContext caller{QStringLiteral("Caller")};
    RefPtr<Listener> listener;
    RefPtr<CallRecorder> events{new CallRecorder};
    zbuint32 cookie = 0;
    zbuint16 port = 0;
};

QString ModerationName(Call *call)
{
    auto *named = dynamic_cast<DebugObject *>(call->GetModeration());
    return named ? named->GetDebugName() : QString();
}

// A raw caller: a plain socket that sends what a test gives it.
struct RawCaller
{
    explicit RawCaller(quint16 port, const QString &from = QString())
    {
        if (!from.isEmpty())
            socket.bind(QHostAddress(from));
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    bool Connected() { return Eventually([&] { return socket.state() == QAbstractSocket::ConnectedState; }); }
    bool IsClosed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    bool WaitClosed(int timeoutMs = 30000)
    {
        return Eventually([&] { return IsClosed(); }, timeoutMs);
    }
    QTcpSocket socket;
};

// A connect request as a caller writes it: call id, client and session ids, terminal type 1 and
// the name. nameLength < 0 states the real length.
QByteArray ConnectRequest(const zbuid &call, const QByteArray &name, int nameLength = -1)
{
    QByteArray body = QUuid::createUuid().toRfc4122() + QUuid::createUuid().toRfc4122();
    const int stated = nameLength < 0 ? int(name.size()) : nameLength;
    body += QByteArray::fromHex("0001");
    body += char(stated >> 8);
    body += char(stated & 0xFF);
    body += name;
    const int total = 22 + int(body.size());
    QByteArray bytes = QByteArray::fromHex("425a0100");
    bytes += char(total >> 8);
    bytes += char(total & 0xFF);
    return bytes + call.toRfc4122() + body;
}

int Availability(TestContext &context)
{
    RefPtr<IPacketAllocator> pool;
    context.context.GetPacketAllocator(pool.put());
    zbint8 availability = -1;
    pool->GetAvailability(&availability);
    return availability;
}

TEST_F(DirectCall, AcceptedCallCarriesPacketsBothWays)
{
    auto out = Dial();
    ASSERT_TRUE(WaitIncoming(1));
    EXPECT_EQ(events->incoming[0].call, out->CallId());
    EXPECT_EQ(events->incoming[0].name, QStringLiteral("Caller"));

    auto in = Accept();
    ASSERT_TRUE(in);
    ASSERT_TRUE(Eventually([&] { return out->State() == CallEstablished && in->State() == CallEstablished; }));
    EXPECT_EQ(in->recorder->states, (std::vector<int>{CallEstablished}));
    EXPECT_TRUE(in->call->IsIncoming());

    // Each side knows the other.
    QString name;
    out->call->GetRemoteName(&name);
    EXPECT_EQ(name, QStringLiteral("Callee"));
    in->call->GetRemoteName(&name);
    EXPECT_EQ(name, QStringLiteral("Caller"));
    zbuid id;
    out->call->GetRemoteEndpoint()->GetCallId(&id);
    EXPECT_EQ(id, in->CallId());
    EXPECT_NE(in->CallId(), out->CallId());
    // The caller's session is now the local session of the accepting side.
    zbuid session, callerSession;
    callee.context.GetLocalEndpoint()->GetSessionId(&session);
    caller.context.GetLocalEndpoint()->GetSessionId(&callerSession);
    EXPECT_EQ(session, callerSession);
    // The caller presides: it placed the call to a conference client.
    EXPECT_EQ(ModerationName(out->call.get()), QStringLiteral("ModerationMaster"));
    EXPECT_EQ(ModerationName(in->call.get()), QStringLiteral("ModerationSlave"));

    // Packets on both channels, both ways, stamped with the sender's call id.
    RefPtr<IPacket> a = MakePacket(caller.context, 16, 12, QByteArray("KMRPframe"));
    RefPtr<IPacket> b = MakePacket(caller.context, 16, 14, QByteArray("TAHC\x00\x02hi", 8));
    RefPtr<IPacket> c = MakePacket(callee.context, 16, 12, QByteArray("KMOIinput"));
    out->call->SendPacket(ChannelData, a.get());
    out->call->SendPacket(ChannelControl, b.get());
    in->call->SendPacket(ChannelData, c.get());
    ASSERT_TRUE(Eventually([&] {
        return in->recorder->PacketsOf(1, 16).size() == 1 && in->recorder->PacketsOf(0, 16).size() == 1
            && out->recorder->PacketsOf(1, 16).size() == 1;
    }));
    EXPECT_EQ(in->recorder->PacketsOf(1, 16)[0].bytes.mid(22), QByteArray("KMRPframe"));
    EXPECT_EQ(in->recorder->PacketsOf(1, 16)[0].bytes.mid(6, 16), out->CallId().toRfc4122());
    EXPECT_EQ(in->recorder->PacketsOf(0, 16)[0].bytes.mid(22, 4), QByteArray("TAHC"));
    EXPECT_EQ(out->recorder->PacketsOf(1, 16)[0].bytes.mid(6, 16), in->CallId().toRfc4122());

    // Hanging up on one side disconnects the other.
    out->call->Disconnect();
    ASSERT_TRUE(Eventually([&] { return in->State() == CallDisconnected; }));
}

TEST_F(DirectCall, RejectedCallerIsToldSo)
{
    auto out = Dial();
    ASSERT_TRUE(WaitIncoming(1));
    EXPECT_TRUE(SUCCEEDED(listener->RejectCall()));
    ASSERT_TRUE(Eventually([&] { return out->recorder->HasState(CallRejected); }));
    EXPECT_EQ(listener->RejectCall(), E_UNEXPECTED);
    INetworkCall *none = nullptr;
    EXPECT_EQ(listener->AcceptCall(&none), E_UNEXPECTED);
    EXPECT_EQ(none, nullptr);
    zbuid id;
    listener->GetRememberedIdentity().GetCallId(&id);
    EXPECT_TRUE(id.isNull());

    // The listener closes the refused caller's connection itself, without waiting for the caller
    // to hang up.
    ASSERT_TRUE(Eventually([&] { return listener->GetWatchedConnectionCount() == 0; }));
}

TEST_F(DirectCall, OverlappingCallersAreServedOneAtATime)
{
    // A calls; B arrives while A waits for an answer and is refused and closed.
    auto a = Dial();
    ASSERT_TRUE(WaitIncoming(1));
    auto b = Dial();
    ASSERT_TRUE(Eventually([&] { return b->recorder->HasState(CallRejected) && b->State() == CallDisconnected; }));
    EXPECT_EQ(events->incoming.size(), 1u);

    // A is still the one waiting, and is accepted.
    auto inA = Accept();
    ASSERT_TRUE(inA);
    ASSERT_TRUE(Eventually([&] { return a->State() == CallEstablished && inA->State() == CallEstablished; }));

    // The acceptor goes on accepting: C calls and is refused, D calls while a stray connection
    // is still open.
    auto c = Dial();
    ASSERT_TRUE(WaitIncoming(2));
    EXPECT_TRUE(SUCCEEDED(listener->RejectCall()));
    ASSERT_TRUE(Eventually([&] { return c->recorder->HasState(CallRejected); }));
    RawCaller stray(port);
    ASSERT_TRUE(stray.Connected());
    auto d = Dial();
    ASSERT_TRUE(WaitIncoming(3));
    EXPECT_EQ(events->incoming[2].call, d->CallId());

    // The stray connection goes: neither D's pending call nor the established call with A is
    // touched.
    stray.socket.abort();
    RunFor(200);
    auto inD = Accept();
    ASSERT_TRUE(inD);
    ASSERT_TRUE(Eventually([&] { return d->State() == CallEstablished && inD->State() == CallEstablished; }));
    EXPECT_EQ(a->State(), CallEstablished);
    EXPECT_EQ(inA->State(), CallEstablished);

    // The established calls survive the end of listening, too.
    listener->StopListening();
    RunFor(200);
    EXPECT_EQ(a->State(), CallEstablished);
    EXPECT_EQ(inD->State(), CallEstablished);
    RefPtr<IPacket> p = MakePacket(caller.context, 16, 12, QByteArray("KMRPstill"));
    a->call->SendPacket(ChannelData, p.get());
    ASSERT_TRUE(Eventually([&] { return inA->recorder->PacketsOf(1, 16).size() == 1; }));
}

// Sends one packet on a raw socket and reads the 24-byte channel reply.
QByteArray RawOpenChannel(quint16 port, const zbuid &id, bool *closed)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!Eventually([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    QByteArray request = QByteArray::fromHex("425a03000018") + id.toRfc4122() + QByteArray::fromHex("0001");
    socket.write(request);
    Eventually([&] { return socket.bytesAvailable() >= 24; });
    const QByteArray reply = socket.read(24);
    *closed = Eventually([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    return reply;
}

TEST_F(DirectCall, OpenChannelOfNoAcceptedCallIsRefusedAndClosed)
{
    bool closed = false;
    QByteArray reply = RawOpenChannel(port, QUuid::createUuid(), &closed);
    ASSERT_EQ(reply.size(), 24);
    EXPECT_EQ(reply.left(6), QByteArray::fromHex("425a04000018"));
    EXPECT_EQ(reply.mid(6, 16), QByteArray(16, '\0'));
    EXPECT_EQ(reply.mid(22), QByteArray::fromHex("0001"));
    EXPECT_TRUE(closed);

    // While an accepted call waits for its data channel, a stranger's request is refused too
    // and the accepted call goes on to establish.
    auto out = Dial();
    ASSERT_TRUE(WaitIncoming(1));
    auto in = Accept();
    ASSERT_TRUE(in);
    reply = RawOpenChannel(port, QUuid::createUuid(), &closed);
    EXPECT_EQ(reply.mid(22), QByteArray::fromHex("0001"));
    ASSERT_TRUE(Eventually([&] { return out->State() == CallEstablished && in->State() == CallEstablished; }));
    // Once established, the same caller's id opens nothing more.
    reply = RawOpenChannel(port, out->CallId(), &closed);
    EXPECT_EQ(reply.mid(22), QByteArray::fromHex("0001"));
    EXPECT_EQ(in->State(), CallEstablished);
}

TEST_F(DirectCall, RefusedRawCallerIsAnsweredAndClosed)
{
    RawCaller raw(port);
    ASSERT_TRUE(raw.Connected());
    raw.socket.write(ConnectRequest(QUuid::createUuid(), "raw"));
    ASSERT_TRUE(WaitIncoming(1));
    EXPECT_TRUE(SUCCEEDED(listener->RejectCall()));
    ASSERT_TRUE(Eventually([&] { return raw.socket.bytesAvailable() >= 60 || raw.IsClosed(); }));
    const QByteArray reply = raw.socket.read(60);
    ASSERT_EQ(reply.size(), 60);
    EXPECT_EQ(reply.mid(2, 1), QByteArray::fromHex("02"));
    EXPECT_EQ(reply.mid(22, 2), QByteArray::fromHex("0001"));
    EXPECT_TRUE(raw.WaitClosed());
}

TEST_F(DirectCall, CallersInHandshakeAreCappedOldestFirst)
{
    constexpr int kCap = 4;
    listener->SetHandshakeLimits(kCap, 60000);
    std::vector<std::unique_ptr<RawCaller>> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(std::make_unique<RawCaller>(port));
        ASSERT_TRUE(silent.back()->Connected());
        // One at a time, so that the order of arrival is known.
        ASSERT_TRUE(Eventually([&] { return listener->GetWatchedConnectionCount() == std::min(i + 1, kCap); }));
    }
    // The six oldest silent callers made room for the newer ones and were closed.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(silent[size_t(i)]->WaitClosed()) << i;
    for (int i = 6; i < 10; ++i)
        EXPECT_FALSE(silent[size_t(i)]->IsClosed()) << i;
    EXPECT_EQ(listener->GetWatchedConnectionCount(), kCap);

    // A real caller still gets through the full cap and is served.
    auto out = Dial();
    ASSERT_TRUE(WaitIncoming(1));
    auto in = Accept();
    ASSERT_TRUE(in);
    ASSERT_TRUE(Eventually([&] { return out->State() == CallEstablished && in->State() == CallEstablished; }));
}

TEST_F(DirectCall, AtTheCapTheMostSilentCallerGoesNotTheOldest)
{
    constexpr int kCap = 4;
    listener->SetHandshakeLimits(kCap, 60000);
    std::vector<std::unique_ptr<RawCaller>> callers;
    auto add = [&] {
        callers.push_back(std::make_unique<RawCaller>(port));
        ASSERT_TRUE(callers.back()->Connected());
    };
    for (int i = 0; i < kCap; ++i) {
        ASSERT_NO_FATAL_FAILURE(add());
        ASSERT_TRUE(Eventually([&] { return listener->GetWatchedConnectionCount() == i + 1; }, 30000));
        // Apart by more than the system's clock tick, so that their silences differ.
        RunFor(50);
    }
    // The oldest caller sends the first bytes of its request: it is the most recent to speak.
    const QByteArray request = ConnectRequest(QUuid::createUuid(), "advancing");
    callers[0]->socket.write(request.left(10));
    ASSERT_TRUE(Eventually([&] { return callers[0]->socket.bytesToWrite() == 0; }, 30000));
    RunFor(50);
    ASSERT_NO_FATAL_FAILURE(add());
    EXPECT_TRUE(callers[1]->WaitClosed()) << "the most silent caller stays";
    RunFor(100);
    EXPECT_FALSE(callers[0]->IsClosed()) << "a caller whose handshake advances was closed";
    for (size_t i = 2; i < callers.size(); ++i)
        EXPECT_FALSE(callers[i]->IsClosed()) << i;
}

TEST_F(DirectCall, OneAddressCannotFillTheHandshakeRoom)
{
    listener->SetHandshakeLimits(6, 60000, 2);
    RawCaller local(port);
    ASSERT_TRUE(local.Connected());
    ASSERT_TRUE(Eventually([&] { return listener->GetWatchedConnectionCount() == 1; }));
    std::vector<std::unique_ptr<RawCaller>> other;
    for (int i = 0; i < 5; ++i) {
        other.push_back(std::make_unique<RawCaller>(port, QStringLiteral("127.0.0.2")));
        ASSERT_TRUE(other.back()->Connected());
        RunFor(20);
    }
    // Two of the other address stay (its three most silent went); this address's caller stays.
    ASSERT_TRUE(Eventually([&] {
        return std::count_if(other.begin(), other.end(), [](const auto &c) { return c->IsClosed(); }) == 3;
    }));
    RunFor(100);
    EXPECT_EQ(listener->GetWatchedConnectionCount(), 3);
    EXPECT_FALSE(local.IsClosed());
    EXPECT_FALSE(other[3]->IsClosed());
    EXPECT_FALSE(other[4]->IsClosed());
}

// The first flight of a TLS client, as a real client sends it: taken from a client that starts
// TLS towards a plain server of the test.
QByteArray CaptureClientHello()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return {};
    QSslSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    if (!Eventually([&] { return server.hasPendingConnections(); }, 30000))
        return {};
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    client.startClientEncryption();
    QByteArray hello;
    // A TLS record: a 5-byte header whose last two bytes state the length of the rest.
    const auto complete = [&] {
        hello += accepted->readAll();
        return hello.size() >= 5 && hello.size() >= 5 + ((uchar(hello[3]) << 8) | uchar(hello[4]));
    };
    if (!Eventually(complete, 30000))
        return {};
    return hello.left(5 + ((uchar(hello[3]) << 8) | uchar(hello[4])));
}

// With TLS required, there is room for one caller in its handshake here. A caller whose
// TLS handshake moved on is not closed for a newcomer within the grace, whatever the newcomer
// does; once the grace has passed (the listener's own clock, driven by the test) and it has said
// nothing since, it goes before a newcomer that spoke.
TEST_F(DirectCall, ACallerWhoseTlsHandshakeMovedOnKeepsItsPlaceForTheGrace)
{
    TlsMaterial &tls = TlsMaterial::Instance();
    ASSERT_TRUE(tls.Ok());
    tls.Install(true);
    const QByteArray hello = CaptureClientHello();
    ASSERT_GT(hello.size(), 5);
    qint64 now = 1000000;
    listener->SetClock([&now] { return now; });
    listener->SetEncryptionRequired(true);
    listener->SetHandshakeLimits(1, 60000);
    constexpr int kReplySize = 60;

    // The first caller asks, is told to start TLS, and sends its whole ClientHello: the listener
    // answers with its own flight.
    RawCaller moving(port);
    ASSERT_TRUE(moving.Connected());
    moving.socket.write(ConnectRequest(QUuid::createUuid(), "moving"));
    ASSERT_TRUE(Eventually([&] { return moving.socket.bytesAvailable() >= kReplySize || moving.IsClosed(); }));
    const QByteArray reply = moving.socket.read(kReplySize);
    ASSERT_EQ(reply.mid(22, 2), QByteArray::fromHex("000b")) << "the listener wants TLS first";
    moving.socket.write(hello);
    ASSERT_TRUE(Eventually([&] { return moving.socket.bytesAvailable() > 0 || moving.IsClosed(); }));
    ASSERT_FALSE(moving.IsClosed());

    // Within the grace (the clock stands still), a newcomer goes instead,
    // first a silent one, then one that sends its request at once. Each was taken: it connected
    // before it was closed.
    for (const QByteArray &says : {QByteArray(), ConnectRequest(QUuid::createUuid(), "speaking")}) {
        RawCaller newcomer(port);
        bool connected = false;
        QObject::connect(&newcomer.socket, &QTcpSocket::connected, [&] {
            connected = true;
            newcomer.socket.write(says);
        });
        EXPECT_TRUE(newcomer.WaitClosed()) << "a newcomer took the place of a caller whose handshake moved on";
        EXPECT_TRUE(connected);
    }
    EXPECT_FALSE(moving.IsClosed());

    // A second later the first caller has sent nothing more: now it makes room for a newcomer.
    now += Listener::kHandshakeAdvanceGraceMs;
    RawCaller later(port);
    ASSERT_TRUE(later.Connected());
    later.socket.write(ConnectRequest(QUuid::createUuid(), "later"));
    EXPECT_TRUE(moving.WaitClosed());
    EXPECT_TRUE(Eventually([&] { return later.socket.bytesAvailable() >= kReplySize || later.IsClosed(); }));
    EXPECT_FALSE(later.IsClosed());
}

// A connection from the given loopback address to the server, completed by the system before the
// server takes it (-1 when it could not be made). Its local port is stored in *localPort if given.
int DialServer(const AcceptorServer &server, const char *from = "127.0.0.1", quint16 *localPort = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(server.serverPort());
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    socklen_t size = sizeof local;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    if (localPort)
        *localPort = ntohs(local.sin_port);
    return fd;
}

// Connections that arrive faster than the event loop takes them wait in the acceptor's queue. Once
// it is full, the address with most of them waiting gives up its oldest, not the newcomer from
// another address.
TEST(AcceptorQueue, BurstFromOneAddressDoesNotTurnAwayAnother)
{
    AcceptorServer server(nullptr);
    server.setListenBacklogSize(1024);
    ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
    const auto dial = [&](const char *from) {
        const int fd = DialServer(server, from);
        EXPECT_GE(fd, 0) << from;
        return fd;
    };
    // The system completes every connection before the server takes any.
    std::vector<int> descriptors;
    for (size_t i = 0; i < AcceptorServer::kMaxWaiting + 10; ++i)
        descriptors.push_back(dial("127.0.0.2"));
    descriptors.push_back(dial("127.0.0.1"));
    // The server takes a few each time the event loop comes round: wait until it has taken every
    // one of them, however many rounds a busy machine needs.
    size_t taken = 0;
    QObject::connect(&server, &AcceptorServer::Accepted, [&] { ++taken; });
    ASSERT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return taken == descriptors.size();
    }, 60000)) << taken << " of " << descriptors.size() << " taken";
    std::vector<QString> sources;
    while (server.HasAccepted()) {
        std::unique_ptr<QSslSocket> socket(server.TakeAccepted());
        if (socket)
            sources.push_back(socket->peerAddress().toString());
    }
    EXPECT_EQ(sources.size(), AcceptorServer::kMaxWaiting);
    EXPECT_EQ(std::count(sources.begin(), sources.end(), QStringLiteral("127.0.0.1")), 1);
    for (const int fd : descriptors)
        ::close(fd);
}

// A flood faster than this side takes connections keeps the system's queue from ever running
// dry. The server takes a bounded number each time the event loop comes round, so whatever else
// is due (a caller's own handshake, the user's clicks) runs in between, and none is lost.
TEST(AcceptorQueue, AQueueThatNeverRunsDryIsTakenAFewAtATime)
{
    AcceptorServer server(nullptr);
    server.setListenBacklogSize(1024);
    ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
    constexpr int kWaiting = 3 * AcceptorServer::kMaxAcceptsPerPass;
    std::vector<int> descriptors;
    for (int i = 0; i < kWaiting; ++i) {
        descriptors.push_back(DialServer(server));
        ASSERT_GE(descriptors.back(), 0);
    }
    int taken = 0;
    int takenBeforeTheNextRound = -1;
    QObject::connect(&server, &AcceptorServer::Accepted, [&] {
        std::unique_ptr<QSslSocket> socket(server.TakeAccepted());
        EXPECT_NE(socket, nullptr);
        if (++taken == 1) {
            // Posted while the server takes its first connections: it runs once they stop.
            QMetaObject::invokeMethod(&server, [&] { takenBeforeTheNextRound = taken; }, Qt::QueuedConnection);
        }
    });
    EXPECT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return taken == kWaiting && takenBeforeTheNextRound >= 0;
    }, 30000));
    EXPECT_GE(takenBeforeTheNextRound, 1);
    EXPECT_LE(takenBeforeTheNextRound, AcceptorServer::kMaxAcceptsPerPass);
    for (const int fd : descriptors)
        ::close(fd);
}

// A caller that hung up while its connection waited in the system's queue (as a flood's do once
// the queue is long) costs no socket object and reaches nobody; the callers around it do.
TEST(AcceptorQueue, ConnectionsWhoseCallerHungUpInTheQueueAreNotTaken)
{
    AcceptorServer server(nullptr);
    ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
    std::vector<int> descriptors;
    std::vector<quint16> livePorts;
    for (int i = 0; i < 4; ++i) {
        quint16 localPort = 0;
        const int fd = DialServer(server, "127.0.0.1", &localPort);
        ASSERT_GE(fd, 0);
        if (i % 2 == 1) {
            ::close(fd);
        } else {
            descriptors.push_back(fd);
            livePorts.push_back(localPort);
        }
    }
    std::vector<quint16> takenPorts;
    QObject::connect(&server, &AcceptorServer::Accepted, [&] {
        std::unique_ptr<QSslSocket> socket(server.TakeAccepted());
        ASSERT_NE(socket, nullptr);
        takenPorts.push_back(socket->peerPort());
    });
    EXPECT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return takenPorts.size() >= livePorts.size();
    }, 30000));
    RunFor(100);
    EXPECT_EQ(takenPorts, livePorts);
    for (const int fd : descriptors)
        ::close(fd);
}

TEST_F(DirectCall, CallersThatDoNotFinishTheirHandshakeInTimeAreClosed)
{
    // A caller that has made its request waits for the answer as long as the user takes.
    auto waiting = Dial();
    ASSERT_TRUE(WaitIncoming(1));

    constexpr int kTimeoutMs = 300;
    listener->SetHandshakeLimits(Listener::kMaxUnfinishedHandshakes, kTimeoutMs);
    const zbuid id = QUuid::createUuid();
    const QByteArray request = ConnectRequest(id, "slow");
    struct Row
    {
        const char *name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"silent", {}},
        {"half_a_header", request.left(10)},
        {"header_without_its_payload", request.left(30)},
        {"request_with_a_name_longer_than_the_packet", ConnectRequest(id, "x", 985)},
        {"packet_of_another_class", QByteArray::fromHex("425a10000016") + id.toRfc4122()},
    };
    std::vector<std::unique_ptr<RawCaller>> callers;
    for (const Row &row : rows) {
        callers.push_back(std::make_unique<RawCaller>(port));
        ASSERT_TRUE(callers.back()->Connected()) << row.name;
        callers.back()->socket.write(row.bytes);
    }
    for (size_t i = 0; i < callers.size(); ++i)
        EXPECT_TRUE(callers[i]->WaitClosed()) << rows[i].name;

    RunFor(3 * kTimeoutMs);
    listener->SetHandshakeLimits(Listener::kMaxUnfinishedHandshakes, Listener::kDefaultHandshakeTimeoutMs);
    auto in = Accept();
    ASSERT_TRUE(in);
    ASSERT_TRUE(Eventually([&] { return waiting->State() == CallEstablished && in->State() == CallEstablished; }));
}

TEST_F(DirectCall, CallersHoldNoPoolPacketUntilAHeaderIsIn)
{
    constexpr int kCallers = 40;
    listener->SetHandshakeLimits(kCallers, 60000, kCallers);
    ASSERT_EQ(Availability(callee), 100);
    std::vector<std::unique_ptr<RawCaller>> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.push_back(std::make_unique<RawCaller>(port));
        ASSERT_TRUE(callers.back()->Connected());
    }
    ASSERT_TRUE(Eventually([&] { return listener->GetWatchedConnectionCount() == kCallers; }));
    EXPECT_EQ(Availability(callee), 100);

    // A header that has not arrived in full takes no packet either; a complete one takes one
    // packet for its payload, and gives it back when the caller goes.
    const QByteArray request = ConnectRequest(QUuid::createUuid(), "partial");
    for (int i = 0; i < 10; ++i)
        callers[size_t(i)]->socket.write(request.left(21));
    RunFor(200);
    EXPECT_EQ(Availability(callee), 100);
    callers[0]->socket.write(request.mid(21, 1));
    ASSERT_TRUE(Eventually([&] { return Availability(callee) == 99; }));
    callers[0]->socket.abort();
    ASSERT_TRUE(Eventually([&] { return Availability(callee) == 100; }));
}

TEST_F(DirectCall, TerminalTypeTwoTakesTheCallersIdAndLongNamesAreCut)
{
    callee.context.GetLocalEndpoint()->SetTerminalType(2);
    callee.context.GetLocalEndpoint()->SetUserName(QString(1000, QLatin1Char('n')));
    auto out = Dial();
    ASSERT_TRUE(WaitIncoming(1));
    auto in = Accept();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->CallId(), out->CallId());
    ASSERT_TRUE(Eventually([&] { return out->State() == CallEstablished; }));
    QString name;
    out->call->GetRemoteName(&name);
    EXPECT_EQ(name.size(), 984);
    // A remote of terminal type 2 always means the participant side.
    EXPECT_EQ(ModerationName(out->call.get()), QStringLiteral("ModerationSlave"));
    bool type2 = false;
    out->call->IsRemoteType2(&type2);
    EXPECT_TRUE(type2);
}

struct TlsCase
{
    const char *name;
    bool listenerRequires;
    bool callerAsks;
    int callerState;
    int calleeState; // -1: the accepted call never becomes established
};

class DirectCallTls : public DirectCall, public ::testing::WithParamInterface<TlsCase>
{
};

TEST_P(DirectCallTls, Encryption)
{
    const TlsCase &c = GetParam();
    TlsMaterial &tls = TlsMaterial::Instance();
    ASSERT_TRUE(tls.Ok());
    tls.Install(true);
    listener->SetEncryptionRequired(c.listenerRequires);

    auto out = Dial(c.callerAsks);
    ASSERT_TRUE(WaitIncoming(1));
    auto in = Accept();
    ASSERT_TRUE(in);
    ASSERT_TRUE(Eventually([&] { return out->State() == c.callerState; })) << c.name;
    if (c.calleeState >= 0) {
        ASSERT_TRUE(Eventually([&] { return in->State() == c.calleeState; })) << c.name;
        RefPtr<IPacket> p = MakePacket(caller.context, 16, 12, QByteArray("KMRPsecret"));
        out->call->SendPacket(ChannelData, p.get());
        ASSERT_TRUE(Eventually([&] { return in->recorder->PacketsOf(1, 16).size() == 1; }));
    } else {
        RunFor(200);
        EXPECT_EQ(in->State(), CallIdle) << c.name;
    }
    EXPECT_EQ(out->call->IsEncrypted(), c.callerState == CallEstablishedEncrypted);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectCallTls,
                         ::testing::Values(TlsCase{"both_ask", true, true, CallEstablishedEncrypted, CallEstablishedEncrypted},
                                           TlsCase{"callee_asks", true, false, CallEstablishedEncrypted, CallEstablishedEncrypted},
                                           TlsCase{"caller_asks_only", false, true, CallEncryptionUnavailable, -1},
                                           TlsCase{"neither", false, false, CallEstablished, CallEstablished}),
                         [](const ::testing::TestParamInfo<TlsCase> &info) { return std::string(info.param.name); });

} // namespace
