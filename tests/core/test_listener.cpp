// Direct calls between two call objects over loopback: a listener on one side, an outgoing call on
// the other, plain and with TLS; accepting, refusing, callers that overlap, and requests that
// belong to no accepted call.

#include "test_call_support.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

using namespace ZB;
using namespace ZB::calltest;

namespace {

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
        return WaitUntil([&] { return events->incoming.size() >= n; });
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

TEST_F(DirectCall, AcceptedCallCarriesPacketsBothWays)
{
    auto out = Dial();
    ASSERT_TRUE(WaitIncoming(1));
    EXPECT_EQ(events->incoming[0].call, out->CallId());
    EXPECT_EQ(events->incoming[0].name, QStringLiteral("Caller"));

    auto in = Accept();
    ASSERT_TRUE(in);
    ASSERT_TRUE(WaitUntil([&] { return out->State() == CallEstablished && in->State() == CallEstablished; }));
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
    ASSERT_TRUE(WaitUntil([&] {
        return in->recorder->PacketsOf(1, 16).size() == 1 && in->recorder->PacketsOf(0, 16).size() == 1
            && out->recorder->PacketsOf(1, 16).size() == 1;
    }));
    EXPECT_EQ(in->recorder->PacketsOf(1, 16)[0].bytes.mid(22), QByteArray("KMRPframe"));
    EXPECT_EQ(in->recorder->PacketsOf(1, 16)[0].bytes.mid(6, 16), out->CallId().toRfc4122());
    EXPECT_EQ(in->recorder->PacketsOf(0, 16)[0].bytes.mid(22, 4), QByteArray("TAHC"));
    EXPECT_EQ(out->recorder->PacketsOf(1, 16)[0].bytes.mid(6, 16), in->CallId().toRfc4122());

    // Hanging up on one side disconnects the other.
    out->call->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return in->State() == CallDisconnected; }));
}

TEST_F(DirectCall, RejectedCallerIsToldSo)
{
    auto out = Dial();
    ASSERT_TRUE(WaitIncoming(1));
    EXPECT_TRUE(SUCCEEDED(listener->RejectCall()));
    ASSERT_TRUE(WaitUntil([&] { return out->State() == CallRejected; }));
    EXPECT_EQ(listener->RejectCall(), E_UNEXPECTED);
    INetworkCall *none = nullptr;
    EXPECT_EQ(listener->AcceptCall(&none), E_UNEXPECTED);
    EXPECT_EQ(none, nullptr);
    zbuid id;
    listener->GetRememberedIdentity().GetCallId(&id);
    EXPECT_TRUE(id.isNull());

    // The refused caller's connection stays until it hangs up, and then only it goes.
    EXPECT_EQ(listener->GetWatchedConnectionCount(), 1);
    out->call->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return listener->GetWatchedConnectionCount() == 0; }));
}

TEST_F(DirectCall, OverlappingCallersAreServedOneAtATime)
{
    // A calls; B arrives while A waits for an answer and is refused and closed.
    auto a = Dial();
    ASSERT_TRUE(WaitIncoming(1));
    auto b = Dial();
    ASSERT_TRUE(WaitUntil([&] { return b->recorder->HasState(CallRejected) && b->State() == CallDisconnected; }));
    EXPECT_EQ(events->incoming.size(), 1u);

    // A is still the one waiting, and is accepted.
    auto inA = Accept();
    ASSERT_TRUE(inA);
    ASSERT_TRUE(WaitUntil([&] { return a->State() == CallEstablished && inA->State() == CallEstablished; }));

    // The acceptor goes on accepting: C calls and is refused, D calls while C is still open.
    auto c = Dial();
    ASSERT_TRUE(WaitIncoming(2));
    EXPECT_TRUE(SUCCEEDED(listener->RejectCall()));
    ASSERT_TRUE(WaitUntil([&] { return c->State() == CallRejected; }));
    auto d = Dial();
    ASSERT_TRUE(WaitIncoming(3));
    EXPECT_EQ(events->incoming[2].call, d->CallId());

    // C hangs up: neither D's pending call nor the established call with A is touched.
    c->call->Disconnect();
    RunFor(200);
    auto inD = Accept();
    ASSERT_TRUE(inD);
    ASSERT_TRUE(WaitUntil([&] { return d->State() == CallEstablished && inD->State() == CallEstablished; }));
    EXPECT_EQ(a->State(), CallEstablished);
    EXPECT_EQ(inA->State(), CallEstablished);

    // The established calls survive the end of listening, too.
    listener->StopListening();
    RunFor(200);
    EXPECT_EQ(a->State(), CallEstablished);
    EXPECT_EQ(inD->State(), CallEstablished);
    RefPtr<IPacket> p = MakePacket(caller.context, 16, 12, QByteArray("KMRPstill"));
    a->call->SendPacket(ChannelData, p.get());
    ASSERT_TRUE(WaitUntil([&] { return inA->recorder->PacketsOf(1, 16).size() == 1; }));
}

// Sends one packet on a raw socket and reads the 24-byte channel reply.
QByteArray RawOpenChannel(quint16 port, const zbuid &id, bool *closed)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    QByteArray request = QByteArray::fromHex("425a03000018") + id.toRfc4122() + QByteArray::fromHex("0001");
    socket.write(request);
    WaitUntil([&] { return socket.bytesAvailable() >= 24; });
    const QByteArray reply = socket.read(24);
    *closed = WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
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
    ASSERT_TRUE(WaitUntil([&] { return out->State() == CallEstablished && in->State() == CallEstablished; }));
    // Once established, the same caller's id opens nothing more.
    reply = RawOpenChannel(port, out->CallId(), &closed);
    EXPECT_EQ(reply.mid(22), QByteArray::fromHex("0001"));
    EXPECT_EQ(in->State(), CallEstablished);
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
    ASSERT_TRUE(WaitUntil([&] { return out->State() == CallEstablished; }));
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
    ASSERT_TRUE(WaitUntil([&] { return out->State() == c.callerState; })) << c.name;
    if (c.calleeState >= 0) {
        ASSERT_TRUE(WaitUntil([&] { return in->State() == c.calleeState; })) << c.name;
        RefPtr<IPacket> p = MakePacket(caller.context, 16, 12, QByteArray("KMRPsecret"));
        out->call->SendPacket(ChannelData, p.get());
        ASSERT_TRUE(WaitUntil([&] { return in->recorder->PacketsOf(1, 16).size() == 1; }));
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
