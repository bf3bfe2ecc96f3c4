// Sinks that end what is notifying them. The presentation hub's events are synchronous, so a user
// who hangs up from a notification disconnects the call (and may drop the last reference to it)
// while the call, its moderation object or a channel manager is still in the middle of the
// operation that raised the notification. Run under AddressSanitizer, any object freed while one
// of its methods is on the stack shows up here as a use after free.

#include "core/chatchannel.h"
#include "core/moderation.h"
#include "test_call_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ZB;
using namespace ZB::calltest;

namespace {

// Runs one action from inside the first notification that matches, then records the rest.
class EndingSink : public RefCountObject,
                   public INetworkCallNotification,
                   public INetworkModerationNotification,
                   public IChatEvents
{
public:
    EndingSink() : RefCountObject(QStringLiteral("EndingSink")) {}

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkCallNotification)
            return AnswerInterface(static_cast<INetworkCallNotification *>(this), out);
        if (iid == IID_INetworkModerationNotification)
            return AnswerInterface(static_cast<INetworkModerationNotification *>(this), out);
        if (iid == IID_IChatEvents)
            return AnswerInterface(static_cast<IChatEvents *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }

    HRESULT OnCallState(int state, int) override
    {
        Note(QStringLiteral("state(%1)").arg(state));
        return S_OK;
    }
    HRESULT OnCallPacket(int, IPacket *) override { return S_OK; }
    HRESULT OnMediaRequested(const zbuid &, zbuint32, bool requested) override
    {
        Note(QStringLiteral("requested(%1)").arg(int(requested)));
        return S_OK;
    }
    HRESULT OnMediaGranted(const zbuid &, zbuint32 code, bool granted) override
    {
        Note(QStringLiteral("granted(%1,%2)")
                 .arg(code == kRightPresentation ? QStringLiteral("KMRP") : QStringLiteral("KMOI"))
                 .arg(int(granted)));
        return S_OK;
    }
    HRESULT OnRateControl(zbuint32) override { return S_OK; }
    HRESULT OnParticipantEnter(const zbuid &, const zbuid &, ETerminalType, const QString &) override
    {
        Note(QStringLiteral("enter"));
        return S_OK;
    }
    HRESULT OnParticipantLeave(const zbuid &) override { return S_OK; }
    HRESULT OnChat(const zbuid &, const QString &text, bool) override
    {
        Note(QStringLiteral("chat(%1)").arg(text));
        return S_OK;
    }

    // The event (as recorded) that triggers the action, and the action.
    QString trigger;
    std::function<void()> action;
    QStringList events;

private:
    void Note(const QString &event)
    {
        events << event;
        if (action && event == trigger)
            std::exchange(action, nullptr)();
    }
};

// A class-35 grant as the server sends it (null sender).
RefPtr<IPacket> Grant(NetworkContext &context, const zbuid &subject, zbuint32 code, int revoke)
{
    QByteArray payload = subject.toRfc4122();
    payload.append(char(code >> 24)).append(char(code >> 16)).append(char(code >> 8)).append(char(code));
    payload.append(char(0)).append(char(revoke));
    return MakePacket(context, 35, 2, payload);
}

struct EndingCase
{
    const char *name;
    bool dropLastReference; // the sink also lets go of the only reference to the call
};

class CallEndedFromAGrant : public ::testing::TestWithParam<EndingCase>
{
};

// A participant's call is told that somebody presents; the sink hangs up on the first
// notification, in the middle of the moderation object's presenter change.
TEST_P(CallEndedFromAGrant, NothingIsUsedAfterItsRelease)
{
    TestSettings settings;
    RegisterModerationFactory();
    TestContext ctx;
    Call *call = new Call(QStringLiteral("Call"));
    call->AddRef(); // the only reference; the sink may drop it
    call->SetNetworkContext(&ctx.context);
    call->SetLocalEndpoint(*ctx.context.GetLocalEndpoint());
    RefPtr<EndingSink> sink(new EndingSink);
    zbuint32 callCookie = 0, moderationCookie = 0;
    IBaseObject *source = &static_cast<INetworkCall &>(*call);
    ASSERT_EQ(RefCountObject::AdviseSink(source, static_cast<INetworkCallNotification *>(sink.get()),
                                         IID_INetworkCallNotification, &callCookie),
              S_OK);
    ASSERT_EQ(RefCountObject::AdviseSink(source, static_cast<INetworkModerationNotification *>(sink.get()),
                                         IID_INetworkModerationNotification, &moderationCookie),
              S_OK);
    ASSERT_EQ(call->EnterEstablished(), S_OK);
    ASSERT_NE(dynamic_cast<ModerationSlave *>(call->GetModeration()), nullptr);

    const bool drop = GetParam().dropLastReference;
    sink->trigger = QStringLiteral("granted(KMRP,1)");
    const auto unadvise = [&] {
        RefCountObject::UnadviseSink(source, IID_INetworkCallNotification, &callCookie);
        RefCountObject::UnadviseSink(source, IID_INetworkModerationNotification, &moderationCookie);
    };
    sink->action = [&] {
        call->Disconnect();
        if (drop) {
            unadvise();
            std::exchange(call, nullptr)->Release();
        }
    };
    // Straight into the dispatch, as the replay of queued packets and the fuzzer reach it: nobody
    // but the sink holds the call.
    RefPtr<IPacket> grant = Grant(ctx.context, QUuid::createUuid(), kRightPresentation, 0);
    const HRESULT hr = call->DispatchControlPacket(grant.get());
    EXPECT_TRUE(SUCCEEDED(hr));

    // The call ended at the first notification; the moderation object that was ending told
    // nobody that the new presenter also controls its screen.
    EXPECT_EQ(sink->events,
              QStringList({QStringLiteral("state(7)"), QStringLiteral("granted(KMRP,1)"),
                           QStringLiteral("state(9)")}));
    if (call) {
        EXPECT_EQ(call->GetModeration(), nullptr);
        int state = -1, error = 0;
        call->GetState(&state, &error);
        EXPECT_EQ(state, CallDisconnected);
        unadvise();
        call->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Sinks, CallEndedFromAGrant,
                         ::testing::Values(EndingCase{"disconnects", false},
                                           EndingCase{"disconnects_and_lets_go", true}),
                         [](const ::testing::TestParamInfo<EndingCase> &info) {
                             return std::string(info.param.name);
                         });

// The master announces the remote participant and makes itself presenter while the call is being
// established. A sink that hangs up at the announcement ends the call there: the master raises
// nothing more and the call is never reported as established.
TEST(CallLifetime, MasterStartEndedByItsSink)
{
    TestSettings settings;
    RegisterModerationFactory();
    DataServer server({QStringLiteral("--terminal-type"), QStringLiteral("1")});
    ASSERT_TRUE(server.Start());
    TestContext ctx;
    TestCall call(ctx, QStringLiteral("127.0.0.1"), server.Port(), false);
    RefPtr<EndingSink> sink(new EndingSink);
    zbuint32 cookie = 0;
    IBaseObject *source = static_cast<INetworkCall *>(call.call.get());
    ASSERT_EQ(RefCountObject::AdviseSink(source, static_cast<INetworkModerationNotification *>(sink.get()),
                                         IID_INetworkModerationNotification, &cookie),
              S_OK);
    sink->trigger = QStringLiteral("enter");
    sink->action = [&] { call.call->Disconnect(); };

    ASSERT_TRUE(SUCCEEDED(call.call->Connect()));
    ASSERT_TRUE(WaitUntil([&] { return call.recorder->HasState(CallDisconnected); }, kLongWaitMs));
    RunFor(200);

    EXPECT_EQ(sink->events, QStringList({QStringLiteral("enter")}));
    EXPECT_FALSE(call.recorder->HasState(CallEstablished));
    EXPECT_EQ(call.State(), CallDisconnected);
    EXPECT_EQ(call.call->GetModeration(), nullptr);
    RefCountObject::UnadviseSink(source, IID_INetworkModerationNotification, &cookie);
}

// The chat manager raises OnChat from the middle of reading a packet; a sink that detaches the
// manager and lets go of the last reference to it must not pull it away underneath.
TEST(CallLifetime, ChatSinkReleasesTheManager)
{
    TestSettings settings;
    TestContext ctx;
    RefPtr<Call> call(new Call(QStringLiteral("Call")));
    call->SetNetworkContext(&ctx.context);
    call->SetLocalEndpoint(*ctx.context.GetLocalEndpoint());
    ChatMgr *chat = new ChatMgr(QStringLiteral("ChatMgr"));
    chat->AddRef(); // the only reference
    chat->SetNetworkContext(&ctx.context);
    ASSERT_EQ(chat->Attach(call.get()), S_OK);
    RefPtr<EndingSink> sink(new EndingSink);
    zbuint32 cookie = 0;
    IBaseObject *source = &static_cast<IChatEvents &>(*chat);
    ASSERT_EQ(RefCountObject::AdviseSink(source, static_cast<IChatEvents *>(sink.get()), IID_IChatEvents, &cookie),
              S_OK);
    sink->trigger = QStringLiteral("chat(hi)");
    sink->action = [&] {
        RefCountObject::UnadviseSink(source, IID_IChatEvents, &cookie);
        chat->Detach();
        std::exchange(chat, nullptr)->Release();
    };
    RefPtr<IPacket> packet = MakePacket(ctx.context, 16, 14, QByteArray("TAHC\x00\x02hi", 8),
                                        QUuid::createUuid());
    EXPECT_EQ(chat->ParseChatPacket(packet.get()), S_OK);
    EXPECT_EQ(chat, nullptr);
    EXPECT_EQ(sink->events, QStringList({QStringLiteral("chat(hi)")}));
}

} // namespace

namespace {

int s_droppedLines = 0;

void CountDroppedLines(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (text.contains(QLatin1String("before the call was established")))
        ++s_droppedLines;
}

} // namespace

// A peer that sends thousands of control packets before the data channel opens gets a few log
// lines and a summary, not a line per packet.
TEST(CallQueue, PacketsBeyondTheQueueBeforeEstablishmentAreSummarisedInTheLog)
{
    TestSettings settings;
    TestContext ctx;
    RefPtr<Call> call(new Call(QStringLiteral("Call")));
    call->SetNetworkContext(&ctx.context);
    call->SetLocalEndpoint(*ctx.context.GetLocalEndpoint());
    s_droppedLines = 0;
    const QtMessageHandler previous = qInstallMessageHandler(&CountDroppedLines);
    for (int i = 0; i < 5000; ++i) {
        RefPtr<IPacket> packet = MakePacket(ctx.context, 16, 14, QByteArray("TAHCx"));
        call->OnControlPacket(packet.get());
    }
    qInstallMessageHandler(previous);
    EXPECT_GE(s_droppedLines, 1);
    EXPECT_LE(s_droppedLines, 10);
    call->Disconnect();
}
