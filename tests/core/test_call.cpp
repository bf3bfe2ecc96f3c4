// Calls against the data-server fixture: every status path of the handshake (plain and with the
// TLS upgrades) as one table, then delivery, dispatch of the control channel, queued packets,
// keep-alives, the call's own rules without a server, and who may change rights in a relayed
// session.

#include "core/moderation.h"
#include "foundation/tlsprepare.h"
#include "test_call_support.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace ZB;
using namespace ZB::calltest;

namespace {

// The states of a successful outgoing call up to (not including) its established state.
const std::vector<int> kToRequesting = {CallResolving, CallResolved, CallConnecting, CallRequesting};
const std::vector<int> kToOpening = {CallResolving, CallResolved,  CallConnecting,
                                     CallRequesting, CallAccepted, CallOpeningChannel};

std::vector<int> Then(std::vector<int> states, std::initializer_list<int> more)
{
    states.insert(states.end(), more);
    return states;
}

struct HandshakeCase
{
    const char *name;
    QStringList serverArgs;
    bool ssl;                 // the call asks for TLS
    const char *password;     // the call's password
    bool trustServer;         // the client trusts the fixture's certificate
    std::vector<int> states;  // every OnCallState, in order
    const char *passwords;    // what the server saw: "" none, else "<hex>:<tls|plain>" list
};

QString PasswordHex(const char *text)
{
    return QString::fromLatin1(QByteArray(text).toHex());
}

std::vector<HandshakeCase> HandshakeCases()
{
    const QString pw = PasswordHex("pw");
    static QByteArray plainPw = QStringLiteral("%1:plain").arg(pw).toLatin1();
    static QByteArray tlsPw = QStringLiteral("%1:tls").arg(pw).toLatin1();
    static QByteArray plainAndTlsPw = QStringLiteral("%1:plain %1:tls").arg(pw).toLatin1();
    return {
        // status -> result; a refusing server then closes, which ends in CallDisconnected.
        {"accepted", {"--connect", "0"}, false, "", true, Then(kToOpening, {CallEstablished}), ""},
        {"rejected", {"--connect", "1"}, false, "", true, Then(kToRequesting, {CallRejected, CallDisconnected}), ""},
        {"session full", {"--connect", "2"}, false, "", true, Then(kToRequesting, {CallSessionFull, CallDisconnected}), ""},
        {"session locked", {"--connect", "3"}, false, "", true, Then(kToRequesting, {CallSessionLocked, CallDisconnected}), ""},
        {"password, none to send", {"--connect", "4"}, false, "", true, Then(kToRequesting, {CallPasswordRequired}), ""},
        {"password sent once", {"--connect", "0", "--password", "pw"}, false, "pw", true, Then(kToOpening, {CallEstablished}), plainPw.constData()},
        {"password asked again", {"--connect", "4,4"}, false, "pw", true, Then(kToRequesting, {CallInvalidPassword}), plainPw.constData()},
        {"wrong password", {"--connect", "0", "--password", "pw"}, false, "nope", true, Then(kToRequesting, {CallInvalidPassword, CallDisconnected}), "6e6f7065:plain"},
        {"status 5", {"--connect", "5"}, false, "", true, Then(kToRequesting, {CallInvalidPassword, CallDisconnected}), ""},
        {"invalid session", {"--connect", "7"}, false, "", true, Then(kToRequesting, {CallInvalidSession, CallDisconnected}), ""},
        {"server full", {"--connect", "8"}, false, "", true, Then(kToRequesting, {CallServerFull, CallDisconnected}), ""},
        {"provider 9", {"--connect", "9"}, false, "", true, Then(kToRequesting, {CallProviderUnreachable, CallDisconnected}), ""},
        {"provider 10", {"--connect", "10"}, false, "", true, Then(kToRequesting, {CallProviderUnreachable, CallDisconnected}), ""},
        {"status 6", {"--connect", "6"}, false, "", true, Then(kToRequesting, {CallFailed, CallDisconnected}), ""},
        {"status 12", {"--connect", "12"}, false, "", true, Then(kToRequesting, {CallFailed, CallDisconnected}), ""},
        {"channel refused", {"--channel", "1"}, false, "", true, Then(kToOpening, {CallFailed}), ""},
        // TLS asked for by the server only: the control connection is encrypted, the data
        // connection is not, so the call is not reported as encrypted.
        {"status 11 unasked", {"--connect", "11,0"}, false, "", true, Then(kToOpening, {CallEstablished}), ""},
        {"status 11 and 2 unasked", {"--connect", "11,0", "--channel", "2,0"}, false, "", true, Then(kToOpening, {CallEstablishedEncrypted}), ""},
        // The call asks for TLS.
        {"tls: accepted in clear", {"--connect", "0"}, true, "", true, Then(kToRequesting, {CallEncryptionUnavailable}), ""},
        {"tls: password asked in clear", {"--connect", "4"}, true, "pw", true, Then(kToRequesting, {CallEncryptionUnavailable}), ""},
        {"tls: data channel in clear", {"--connect", "11,0"}, true, "", true, Then(kToOpening, {CallEncryptionUnavailable}), ""},
        {"tls: both upgraded", {"--connect", "11,0", "--channel", "2,0"}, true, "", true, Then(kToOpening, {CallEstablishedEncrypted}), ""},
        {"tls: password after upgrade", {"--connect", "11,0", "--password", "pw", "--channel", "2,0"}, true, "pw", true, Then(kToOpening, {CallEstablishedEncrypted}), tlsPw.constData()},
        // The server asks for the password, then for TLS, then for the password again: the
        // upgraded connection is a new conversation, so the password goes out once on each.
        {"password, upgrade, password again", {"--connect", "4,11,0", "--password", "pw"}, false, "pw", true, Then(kToOpening, {CallEstablished}), plainAndTlsPw.constData()},
        {"tls: untrusted server", {"--connect", "11,0"}, true, "", false, Then(kToRequesting, {CallCertificateRefused}), ""},
        {"tls: status 11 twice", {"--connect", "11,11"}, true, "", true, Then(kToRequesting, {CallFailed}), ""},
    };
}

class CallHandshake : public ::testing::TestWithParam<HandshakeCase>
{
};

TEST_P(CallHandshake, StatusPath)
{
    const HandshakeCase &c = GetParam();
    TestSettings settings;
    TakeCertificateRefusal();
    TlsMaterial &tls = TlsMaterial::Instance();
    ASSERT_TRUE(tls.Ok());
    tls.Install(c.trustServer);

    QStringList args = c.serverArgs;
    args << QStringLiteral("--cert") << tls.Path(QStringLiteral("server.pem")) << QStringLiteral("--key")
         << tls.Path(QStringLiteral("server.key"));
    DataServer server(args);
    ASSERT_TRUE(server.Start());

    TestContext ctx;
    TestCall call(ctx, QStringLiteral("127.0.0.1"), server.Port(), c.ssl, QString::fromUtf8(c.password));
    ASSERT_TRUE(SUCCEEDED(call.call->Connect()));

    const size_t expected = c.states.size();
    WaitUntil([&] { return call.recorder->states.size() >= expected; }, kLongWaitMs);
    RunFor(150); // nothing more may follow
    EXPECT_EQ(call.recorder->states, c.states) << c.name;
    EXPECT_EQ(call.State(), c.states.back()) << c.name;
    // A refused certificate is noted with its reason for the layers above; nothing else is.
    EXPECT_EQ(TakeCertificateRefusal(),
              c.states.back() == CallCertificateRefused
                  ? QStringLiteral("The certificate of 127.0.0.1 was refused: it is not trusted.")
                  : QString())
        << c.name;

    // Requests carry flag 32 exactly when the call asked for TLS.
    const QByteArray request = server.Last(1);
    ASSERT_GE(request.size(), 58) << c.name;
    EXPECT_EQ(uchar(request[3]), c.ssl ? 32 : 0) << c.name;
    EXPECT_EQ(request.mid(6, 16), call.CallId().toRfc4122()) << c.name;

    const QString passwords = server.Command(QStringLiteral("PASSWORDS")).mid(3);
    EXPECT_EQ(passwords, QString::fromLatin1(c.passwords)) << c.name;

    if (c.states.back() == CallEstablished || c.states.back() == CallEstablishedEncrypted) {
        // The server's identity is the remote end.
        QString remote;
        call.call->GetRemoteName(&remote);
        EXPECT_EQ(remote, QStringLiteral("DataServer"));
        EXPECT_NE(call.call->GetModeration(), nullptr);
    }

    call.call->Disconnect();
    EXPECT_EQ(call.recorder->LastState(), CallDisconnected);
}

INSTANTIATE_TEST_SUITE_P(Table, CallHandshake, ::testing::ValuesIn(HandshakeCases()),
                         [](const ::testing::TestParamInfo<HandshakeCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(uchar(*p)) ? *p : '_';
                             return name;
                         });

// A call established with the fixture, for the tests below.
class EstablishedCall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        call = std::make_unique<TestCall>(ctx, QStringLiteral("127.0.0.1"), server.Port(), false);
        ASSERT_TRUE(SUCCEEDED(call->call->Connect()));
        ASSERT_TRUE(WaitUntil([&] { return call->State() == CallEstablished; }));
        ASSERT_EQ(server.Connections(QStringLiteral("control")).size(), 1u);
    }

    TestSettings settings;
    DataServer server{QStringList{}};
    TestContext ctx;
    std::unique_ptr<TestCall> call;
};

TEST_F(EstablishedCall, ControlTrafficIsDispatched)
{
    CallRecorder &rec = *call->recorder;
    const zbuid other = QUuid::createUuid();
    const zbuid client = QUuid::createUuid();

    // Rate control; then one whose rate follows a target id.
    ASSERT_TRUE(server.Command(QStringLiteral("RATE 5000")).startsWith(QLatin1String("OK")));
    const int conn = server.Connections(QStringLiteral("control")).front();
    const QByteArray target = UidHex(call->CallId());
    server.Command(QStringLiteral("RAW %1 425a0501002a%2%3%4")
                       .arg(conn)
                       .arg(QString::fromLatin1(QByteArray(32, '0')))
                       .arg(QString::fromLatin1(target))
                       .arg(QStringLiteral("0000abcd")));
    // Too short: 3 payload bytes. Raised nothing, passed on to nobody.
    server.Command(QStringLiteral("RAW %1 425a05000019%2aabbcc").arg(conn).arg(QString::fromLatin1(QByteArray(32, '0'))));
    ASSERT_TRUE(WaitUntil([&] { return rec.rates.size() >= 2; }));

    // Participant information: a name, then an empty name (20 payload bytes), then a name length
    // running past the packet.
    server.Command(QStringLiteral("PINFO %1 %2 1 %3").arg(QString::fromLatin1(UidHex(other)), QString::fromLatin1(UidHex(client)), QStringLiteral("426f62")));
    server.Command(QStringLiteral("PINFO %1 %2 2 -").arg(QString::fromLatin1(UidHex(other)), QString::fromLatin1(UidHex(client))));
    server.Command(QStringLiteral("RAW %1 425a0600002a%2%300010001").arg(conn).arg(QString::fromLatin1(UidHex(other)), QString::fromLatin1(UidHex(client))));
    server.Command(QStringLiteral("PGONE %1").arg(QString::fromLatin1(UidHex(other))));
    server.Command(QStringLiteral("STATUS37 01020304"));
    // A tagged-data packet on the control channel goes to the sinks as well.
    server.Command(QStringLiteral("RAW %1 425a1000001a%2%3").arg(conn).arg(QString::fromLatin1(QByteArray(32, '0')), QStringLiteral("54414843")));
    ASSERT_TRUE(WaitUntil([&] { return rec.PacketsOf(0, 16).size() == 1; }));
    RunFor(100);

    EXPECT_EQ(rec.rates, (std::vector<zbuint32>{5000, 0xabcd}));
    ASSERT_EQ(rec.entered.size(), 2u);
    EXPECT_EQ(rec.entered[0].call, other);
    EXPECT_EQ(rec.entered[0].client, client);
    EXPECT_EQ(rec.entered[0].type, 1);
    EXPECT_EQ(rec.entered[0].name, QStringLiteral("Bob"));
    EXPECT_EQ(rec.entered[1].type, 2);
    EXPECT_TRUE(rec.entered[1].name.isEmpty());
    ASSERT_EQ(rec.left.size(), 1u);
    EXPECT_EQ(rec.left[0], other);
    // Status packets reach the sinks after the moderation object saw them; consumed packets and
    // rejected short ones do not.
    ASSERT_EQ(rec.PacketsOf(0, 37).size(), 1u);
    EXPECT_EQ(rec.PacketsOf(0, 37)[0].bytes.mid(22), QByteArray::fromHex("01020304"));
    for (int cls : {5, 6, 7})
        EXPECT_TRUE(rec.PacketsOf(0, cls).empty()) << cls;
}

TEST_F(EstablishedCall, SendPacketStampsTheCallIdOnTheChosenChannel)
{
    const zbuid foreign = QUuid::createUuid();
    RefPtr<IPacket> data = MakePacket(ctx.context, 16, 12, QByteArray("KMRPdata"), foreign);
    RefPtr<IPacket> control = MakePacket(ctx.context, 16, 14, QByteArray("TAHC\x00\x02hi", 8), foreign);
    EXPECT_EQ(call->call->SendPacket(ChannelData, data.get()), S_FALSE);
    EXPECT_TRUE(SUCCEEDED(call->call->SendPacket(ChannelControl, control.get())));
    EXPECT_EQ(call->call->SendPacket(2, data.get()), E_UNEXPECTED);

    ASSERT_TRUE(WaitUntil([&] { return server.Count(16, QStringLiteral("data")) == 1
                                    && server.Count(16, QStringLiteral("control")) == 1; }));
    const QByteArray sentData = server.Last(16, QStringLiteral("data"));
    EXPECT_EQ(sentData.mid(6, 16), call->CallId().toRfc4122());
    EXPECT_EQ(sentData.mid(22), QByteArray("KMRPdata"));
    EXPECT_EQ(server.Last(16, QStringLiteral("control")).mid(6, 16), call->CallId().toRfc4122());

    int packets = -1, bytes = -1;
    EXPECT_TRUE(SUCCEEDED(call->call->GetDataQueue(&packets, &bytes)));
    EXPECT_EQ(packets, 0);

    // After Disconnect nothing can be sent; the figures are asked of the closed connection,
    // which has no stream to measure any more.
    call->call->Disconnect();
    EXPECT_EQ(call->call->SendPacket(ChannelData, data.get()), E_UNEXPECTED);
    EXPECT_EQ(call->call->GetDataQueue(&packets, &bytes), E_UNEXPECTED);
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(bytes, 0);
}

TEST_F(EstablishedCall, KeepAlivesGoOutOnBothChannels)
{
    // The hub's keep-alive timer, shortened: the call's keep-alive on the data channel, then the
    // chat channel's on the control channel (a header-only class 17 packet sent the same way).
    QTimer timer;
    timer.setInterval(40);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        call->call->SendKeepAlive();
        RefPtr<IPacket> ping = MakePacket(ctx.context, 17, 12, QByteArray());
        call->call->SendPacket(ChannelControl, ping.get());
    });
    timer.start();
    ASSERT_TRUE(WaitUntil([&] { return server.Count(17, QStringLiteral("data")) >= 3
                                    && server.Count(17, QStringLiteral("control")) >= 3; }));
    timer.stop();

    const QByteArray keepAlive = server.Last(17, QStringLiteral("data"));
    ASSERT_EQ(keepAlive.size(), 22);
    EXPECT_EQ(keepAlive.left(6), QByteArray::fromHex("425a110c0016"));
    EXPECT_EQ(keepAlive.mid(6), call->CallId().toRfc4122());
    EXPECT_EQ(server.Last(17, QStringLiteral("control")).mid(6), call->CallId().toRfc4122());
    EXPECT_EQ(call->State(), CallEstablished);
}

TEST(CallQueues, PacketsOfTheHandshakeAreReplayedOnEstablishment)
{
    TestSettings settings;
    // The server holds back the channel reply; meanwhile participant information arrives on the
    // control connection.
    DataServer server({QStringLiteral("--channel"), QStringLiteral("x")});
    ASSERT_TRUE(server.Start());
    TestContext ctx;
    TestCall call(ctx, QStringLiteral("127.0.0.1"), server.Port(), false);
    ASSERT_TRUE(SUCCEEDED(call.call->Connect()));
    ASSERT_TRUE(WaitUntil([&] { return call.State() == CallOpeningChannel && server.Count(3) == 1; }));

    const zbuid other = QUuid::createUuid();
    const int control = server.Connections(QStringLiteral("control")).front();
    server.Command(QStringLiteral("PINFO %1 %2 1 %3 %4")
                       .arg(QString::fromLatin1(UidHex(other)), QString::fromLatin1(UidHex(QUuid::createUuid())),
                            QStringLiteral("416e6e"))
                       .arg(control));
    server.Command(QStringLiteral("STATUS37 aa %1").arg(control));
    ASSERT_TRUE(WaitUntil([&] { return call.call->GetQueuedControlPackets() == 2; }));
    EXPECT_TRUE(call.recorder->entered.empty());

    // A channel reply of 25 bytes is dropped; the call keeps waiting.
    const int data = server.Connections(QStringLiteral("data")).front();
    server.Command(QStringLiteral("RAW %1 425a04000019%2000000").arg(data).arg(QString::fromLatin1(QByteArray(32, '0'))));
    RunFor(150);
    EXPECT_EQ(call.State(), CallOpeningChannel);

    // The reply: the queued packets are dispatched as soon as the call is established, with no
    // later packet needed.
    bool seenEstablishedFirst = false;
    call.recorder->onState = [&](int state) {
        if (state == CallEstablished)
            seenEstablishedFirst = call.recorder->entered.empty();
    };
    server.Command(QStringLiteral("RAW %1 425a04000018%2%3").arg(data).arg(QString::fromLatin1(QByteArray(32, '0')), QStringLiteral("0000")));
    ASSERT_TRUE(WaitUntil([&] { return call.State() == CallEstablished; }));
    EXPECT_TRUE(seenEstablishedFirst);
    ASSERT_EQ(call.recorder->entered.size(), 1u);
    EXPECT_EQ(call.recorder->entered[0].call, other);
    EXPECT_EQ(call.recorder->entered[0].name, QStringLiteral("Ann"));
    EXPECT_EQ(call.recorder->PacketsOf(0, 37).size(), 1u);
    EXPECT_EQ(call.call->GetQueuedControlPackets(), 0u);
}

TEST(CallHandshakeReplies, MalformedRepliesAreDroppedOrFail)
{
    TestSettings settings;
    const auto header = [](int total) {
        return QStringLiteral("425a0200%1").arg(total, 4, 16, QLatin1Char('0'))
            + QString(32, QLatin1Char('0'));
    };
    const QString ids = QString(64, QLatin1Char('0'));
    struct Row
    {
        QString packet;
        int state; // the call's state afterwards
    };
    const Row rows[] = {
        // 59 bytes: dropped, the call keeps waiting.
        {header(59) + QString(74, QLatin1Char('0')), CallRequesting},
        // An accepting reply whose name length is 985: failed.
        {header(60) + QStringLiteral("0000") + ids + QStringLiteral("0001") + QStringLiteral("03d9"), CallFailed},
        // An accepting reply whose name runs past the total length: failed.
        {header(62) + QStringLiteral("0000") + ids + QStringLiteral("0001") + QStringLiteral("0005") + QStringLiteral("4142"), CallFailed},
        // Another class: dropped.
        {QStringLiteral("425a04000018") + QString(32, QLatin1Char('0')) + QStringLiteral("0000"), CallRequesting},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        DataServer server({QStringLiteral("--connect"), QStringLiteral("x")});
        ASSERT_TRUE(server.Start());
        TestContext ctx;
        TestCall call(ctx, QStringLiteral("127.0.0.1"), server.Port(), false);
        ASSERT_TRUE(SUCCEEDED(call.call->Connect()));
        ASSERT_TRUE(WaitUntil([&] { return server.Count(1) == 1; }));
        const int conn = server.Connections(QStringLiteral("control")).front();
        ASSERT_TRUE(server.Command(QStringLiteral("RAW %1 %2").arg(conn).arg(rows[i].packet)).startsWith(QLatin1String("OK")));
        if (rows[i].state == CallRequesting)
            RunFor(200);
        else
            ASSERT_TRUE(WaitUntil([&] { return call.State() == rows[i].state; })) << i;
        EXPECT_EQ(call.State(), rows[i].state) << i;
    }
}

TEST(CallRules, WithoutAServer)
{
    TestSettings settings;
    TestContext ctx;
    TestCall a(ctx, QStringLiteral("127.0.0.1"), 1, false);
    TestCall b(ctx, QStringLiteral("127.0.0.1"), 1, false);

    // Each call gets its own fresh id; the context's endpoint keeps its null id.
    zbuid contextId;
    ctx.context.GetLocalEndpoint()->GetCallId(&contextId);
    EXPECT_TRUE(contextId.isNull());
    EXPECT_FALSE(a.CallId().isNull());
    EXPECT_NE(a.CallId(), b.CallId());

    // No connection yet: nothing to send or measure, no moderation.
    RefPtr<IPacket> packet = MakePacket(ctx.context, 16, 0, QByteArray("KMRP"));
    EXPECT_EQ(a.call->SendPacket(ChannelControl, packet.get()), E_UNEXPECTED);
    EXPECT_EQ(a.call->SendKeepAlive(), E_UNEXPECTED);
    EXPECT_EQ(a.call->RequestPresentation(true), E_UNEXPECTED);
    int n = -1, bytes = -1;
    EXPECT_TRUE(FAILED(a.call->GetDataQueue(&n, &bytes)));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(bytes, 0);

    // Disconnect in CallIdle notifies once; a disconnected call cannot be connected again.
    EXPECT_EQ(a.call->Disconnect(), S_OK);
    EXPECT_EQ(a.call->Disconnect(), S_OK);
    EXPECT_EQ(a.recorder->states, (std::vector<int>{CallDisconnected}));
    EXPECT_EQ(a.recorder->errors, (std::vector<int>{-2}));
    EXPECT_EQ(a.call->Connect(), S_OK);
    EXPECT_EQ(a.State(), CallDisconnected);
    EXPECT_EQ(a.recorder->states.size(), 1u);

    // The session password comes from a hidden setting whose default is the built-in one.
    RefPtr<Call> fresh(new Call(QStringLiteral("Call")));
    EXPECT_EQ(fresh->SetPassword(Call::kDefaultSessionPassword), S_FALSE);
    SettingsSetText(Call::kSessionPasswordKey, QStringLiteral("other"));
    RefPtr<Call> configured(new Call(QStringLiteral("Call")));
    EXPECT_EQ(configured->SetPassword(QStringLiteral("other")), S_FALSE);
    EXPECT_EQ(configured->SetPort(443), S_FALSE);
}

TEST(CallRules, ModerationKindFollowsDirectionAndRemoteType)
{
    TestSettings settings;
    for (int remoteType : {1, 2}) {
        DataServer server({QStringLiteral("--terminal-type"), QString::number(remoteType)});
        ASSERT_TRUE(server.Start());
        TestContext ctx;
        TestCall call(ctx, QStringLiteral("127.0.0.1"), server.Port(), false);
        ASSERT_TRUE(SUCCEEDED(call.call->Connect()));
        ASSERT_TRUE(WaitUntil([&] { return call.State() == CallEstablished; }));
        auto *named = dynamic_cast<DebugObject *>(call.call->GetModeration());
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->GetDebugName(), remoteType == 1 ? QStringLiteral("ModerationMaster")
                                                         : QStringLiteral("ModerationSlave"));
        bool type2 = false;
        call.call->IsRemoteType2(&type2);
        EXPECT_EQ(type2, remoteType == 2);
        call.call->Disconnect();
        EXPECT_EQ(call.call->GetModeration(), nullptr);
    }
}

} // namespace

namespace {

TEST(CallThroughServer, TwoCallsMeetAndExchangeData)
{
    TestSettings settings;
    DataServer server({QStringLiteral("--announce")});
    ASSERT_TRUE(server.Start());
    TestContext aliceCtx(QStringLiteral("Alice"));
    TestContext bobCtx(QStringLiteral("Bob"));
    TestCall alice(aliceCtx, QStringLiteral("127.0.0.1"), server.Port(), false);
    ASSERT_TRUE(SUCCEEDED(alice.call->Connect()));
    ASSERT_TRUE(WaitUntil([&] { return alice.State() == CallEstablished; }));
    auto bob = std::make_unique<TestCall>(bobCtx, QStringLiteral("127.0.0.1"), server.Port(), false);
    ASSERT_TRUE(SUCCEEDED(bob->call->Connect()));
    ASSERT_TRUE(WaitUntil([&] { return bob->State() == CallEstablished; }));

    // The server introduces them to each other.
    ASSERT_TRUE(WaitUntil([&] { return !alice.recorder->entered.empty() && !bob->recorder->entered.empty(); }));
    EXPECT_EQ(alice.recorder->entered[0].call, bob->CallId());
    EXPECT_EQ(alice.recorder->entered[0].name, QStringLiteral("Bob"));
    EXPECT_EQ(bob->recorder->entered[0].call, alice.CallId());

    // Data on both channels, and a packet directed at Bob by his call id.
    RefPtr<IPacket> frame = MakePacket(aliceCtx.context, 16, 12, QByteArray("KMRPframe"));
    RefPtr<IPacket> chat = MakePacket(aliceCtx.context, 16, 14, QByteArray("TAHC\x00\x02hi", 8));
    RefPtr<IPacket> direct = MakePacket(aliceCtx.context, 16, 15,
                                        bob->CallId().toRfc4122() + QByteArray("TAHC\x00\x01x", 7));
    alice.call->SendPacket(ChannelData, frame.get());
    alice.call->SendPacket(ChannelControl, chat.get());
    alice.call->SendPacket(ChannelControl, direct.get());
    ASSERT_TRUE(WaitUntil([&] {
        return bob->recorder->PacketsOf(1, 16).size() == 1 && bob->recorder->PacketsOf(0, 16).size() == 2;
    }));
    EXPECT_EQ(bob->recorder->PacketsOf(1, 16)[0].bytes.mid(6, 16), alice.CallId().toRfc4122());
    EXPECT_EQ(bob->recorder->PacketsOf(1, 16)[0].bytes.mid(22), QByteArray("KMRPframe"));
    EXPECT_EQ(bob->recorder->PacketsOf(0, 16)[1].bytes.mid(22, 16), bob->CallId().toRfc4122());
    EXPECT_TRUE(alice.recorder->PacketsOf(0, 16).empty());

    // Bob leaves: Alice hears of it.
    const zbuid bobId = bob->CallId();
    bob.reset();
    ASSERT_TRUE(WaitUntil([&] { return !alice.recorder->left.empty(); }));
    EXPECT_EQ(alice.recorder->left[0], bobId);
    EXPECT_EQ(alice.State(), CallEstablished);
}

} // namespace

namespace {

ModerationSlave *Participant(TestCall &call)
{
    return dynamic_cast<ModerationSlave *>(call.call->GetModeration());
}

// A class-35 grant, not directed, with the sender id the writer chose.
QString GrantHex(const zbuid &sender, const zbuid &subject, const char *code, int revoke)
{
    QByteArray packet = QByteArray::fromHex("425a2302002c") + sender.toRfc4122() + subject.toRfc4122();
    packet += QByteArray(code, 4);
    packet += char(0);
    packet += char(revoke);
    return QString::fromLatin1(packet.toHex());
}

// A third participant of a relayed session tries to take the presenter role and to end the
// presenter's: with grants its moderation writes, and with one whose sender id it left empty to
// pass for the server (the relay puts its call id back). Only the server's grants change who
// presents.
TEST(CallThroughServer, ForgedPresentationGrantsAreIgnored)
{
    TestSettings settings;
    RegisterModerationFactory();
    DataServer server(QStringList{});
    ASSERT_TRUE(server.Start());
    TestContext aliceCtx(QStringLiteral("Alice"));
    TestContext malloryCtx(QStringLiteral("Mallory"));
    TestCall alice(aliceCtx, QStringLiteral("127.0.0.1"), server.Port(), false);
    TestCall mallory(malloryCtx, QStringLiteral("127.0.0.1"), server.Port(), false);
    ASSERT_TRUE(SUCCEEDED(alice.call->Connect()));
    ASSERT_TRUE(SUCCEEDED(mallory.call->Connect()));
    ASSERT_TRUE(WaitUntil([&] { return alice.State() == CallEstablished && mallory.State() == CallEstablished; },
                          kLongWaitMs));
    ASSERT_NE(Participant(alice), nullptr);
    ASSERT_NE(Participant(mallory), nullptr);
    const zbuid aliceId = alice.CallId();
    const zbuid malloryId = mallory.CallId();

    // The server makes Alice presenter.
    ASSERT_TRUE(server.Command(QStringLiteral("GRANT %1 KMRP 0").arg(QLatin1String(UidHex(aliceId))))
                    .startsWith(QLatin1String("OK 2")));
    ASSERT_TRUE(WaitUntil([&] {
        return Participant(alice)->IsPresenter(aliceId) && Participant(mallory)->IsPresenter(aliceId);
    }, kLongWaitMs));
    const std::vector<MediaEvent> presenting = {{aliceId, kRightPresentation, true},
                                                {aliceId, kRightControl, true}};
    ASSERT_EQ(alice.recorder->grants, presenting);

    // Mallory names herself presenter, ends Alice's presentation, and tries once more under the
    // server's null id.
    EXPECT_TRUE(SUCCEEDED(mallory.call->GrantPresentation(malloryId, true)));
    EXPECT_TRUE(SUCCEEDED(mallory.call->GrantPresentation(aliceId, false)));
    const std::vector<int> malloryControl = server.Connections(QStringLiteral("control"), malloryId);
    ASSERT_EQ(malloryControl.size(), 1u);
    ASSERT_EQ(server.Command(QStringLiteral("FROM %1 %2").arg(malloryControl.front())
                                 .arg(GrantHex(zbuid(), malloryId, "KMRP", 0))),
              QStringLiteral("OK"));
    // A chat packet behind them on the same path: once Alice has it, she has had the grants.
    RefPtr<IPacket> marker = MakePacket(malloryCtx.context, 16, 14, QByteArray("TAHC\x00\x02hi", 8));
    ASSERT_TRUE(SUCCEEDED(mallory.call->SendPacket(ChannelControl, marker.get())));
    ASSERT_TRUE(WaitUntil([&] { return alice.recorder->PacketsOf(0, 16).size() == 1; }, kLongWaitMs));
    EXPECT_EQ(server.Count(35, QStringLiteral("control")), 3);
    EXPECT_TRUE(Participant(alice)->IsPresenter(aliceId));
    EXPECT_TRUE(Participant(alice)->IsController(aliceId));
    EXPECT_EQ(alice.recorder->grants, presenting);
    // None of them reached the sinks either.
    EXPECT_TRUE(alice.recorder->PacketsOf(0, 35).empty());

    // The server still decides.
    ASSERT_TRUE(server.Command(QStringLiteral("GRANT %1 KMRP 0 %2")
                                   .arg(QLatin1String(UidHex(malloryId)))
                                   .arg(server.Connections(QStringLiteral("control"), aliceId).front()))
                    .startsWith(QLatin1String("OK 1")));
    ASSERT_TRUE(WaitUntil([&] { return Participant(alice)->IsPresenter(malloryId); }, kLongWaitMs));
}

} // namespace
