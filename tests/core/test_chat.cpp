// The chat channel against a recording call: the packets it writes, and what it makes of received
// packets, well-formed and not.

#include "core/chatchannel.h"
#include "test_chat_support.h"

#include <gtest/gtest.h>

using namespace ZB;
using namespace ZB::channeltest;

namespace {

struct ChatEvent
{
    zbuid sender;
    QString text;
    bool isPrivate = false;
};

// OnChat stores its arguments and returns S_OK, so a test can compare them after the manager's
// call has come back.
class ChatSink : public RecordingSink<IChatEvents, ChatEvent>
{
public:
    ChatSink() : RecordingSink(QStringLiteral("ChatSink"), IID_IChatEvents) {}
    HRESULT OnChat(const zbuid &sender, const QString &text, bool bPrivate) override
    {
        events.push_back({sender, text, bPrivate});
        return S_OK;
    }
};

// Two participants' chat managers, each attached to its own recording call.
struct ChatPair
{
    ChatPair()
        : callA(new FakeDeliveryCall(QUuid::createUuid())),
          callB(new FakeDeliveryCall(QUuid::createUuid())),
          chatA(new ChatMgr(QStringLiteral("ChatMgr"))),
          chatB(new ChatMgr(QStringLiteral("ChatMgr"))),
          sinkA(new ChatSink),
          sinkB(new ChatSink)
    {
        // Both tuples have the same type, so one loop wires both sides. The cookie travels as a
        // pointer because AdviseSink has to fill the member the destructor later passes to
        // UnadviseSink. The check is an EXPECT because gtest's ASSERT macros return from the
        // function, which a constructor does not allow.
        for (auto [chat, call, sink, cookie] : {std::tuple{chatA.get(), callA.get(), sinkA.get(), &cookieA},
                                                std::tuple{chatB.get(), callB.get(), sinkB.get(), &cookieB}}) {
            AttachToCall(chat, ctx, call);
            EXPECT_EQ(RefCountObject::AdviseSink(static_cast<IChatEvents *>(chat),
                                                 static_cast<IChatEvents *>(sink), IID_IChatEvents,
                                                 cookie),
                      S_OK);
        }
    }
    // Runs before the members are released, so both managers and the cookies from the constructor
    // are still there to end the subscriptions.
    ~ChatPair()
    {
        RefCountObject::UnadviseSink(static_cast<IChatEvents *>(chatA.get()), IID_IChatEvents, &cookieA);
        RefCountObject::UnadviseSink(static_cast<IChatEvents *>(chatB.get()), IID_IChatEvents, &cookieB);
    }
    // The call's id is what the other side sees as the sender of a message, so the tests compare
    // it with the recorded event.
    zbuid IdA() const
    {
        zbuid id;
        callA->GetCallId(&id);
        return id;
    }
    zbuid IdB() const
    {
        zbuid id;
        callB->GetCallId(&id);
        return id;
    }
    // Hands what `from` sent to `to`, as the relay and the hub would.
    void Relay(FakeDeliveryCall *from, ChatMgr *to)
    {
        // Each packet is rebuilt from its recorded bytes in a pool buffer, so the receiver parses
        // just what was written and shares no object with the sender.
        for (const SentPacket &p : from->sent) {
            RefPtr<IPacket> packet = ReceivedPacket(ctx.Pool(), p.bytes);
            EXPECT_EQ(to->ParseChatPacket(packet.get()), S_OK);
        }
        // Without this, a second Relay from the same call would deliver the old packets again.
        from->sent.clear();
    }

    // Declared first and so destroyed last: the calls and managers set up with this context are
    // released before it goes.
    PoolContext ctx;
    RefPtr<FakeDeliveryCall> callA, callB;
    RefPtr<ChatMgr> chatA, chatB;
    RefPtr<ChatSink> sinkA, sinkB;
    zbuint32 cookieA = 0, cookieB = 0;
};

} // namespace

TEST(ChatChannel, TextBothWays)
{
    ChatPair pair;
    // The characters take one to four bytes in UTF-8, so a length counted in QString units would
    // not match the expected total. The leading space shows that the text is not trimmed.
    const QString hello = QStringLiteral(" Grüße, ☃ and 🙂");
    ASSERT_EQ(pair.chatA->SendChat(zbuid(), hello, false), S_OK);
    ASSERT_EQ(pair.callA->sent.size(), 1u);
    // This reference points into the sent list, which Relay clears, so p must not be used after
    // the Relay call.
    const SentPacket &p = pair.callA->sent[0];
    EXPECT_EQ(p.channel, ChannelControl);
    EXPECT_EQ(p.Class(), 16);
    EXPECT_EQ(p.Flags(), 14);
    // 28 is the 22-byte header, the 4-byte tag and the 2-byte text length.
    EXPECT_EQ(p.Total(), 28 + hello.toUtf8().size());
    EXPECT_EQ(p.bytes.mid(22, 4), QByteArray("TAHC"));
    pair.Relay(pair.callA.get(), pair.chatB.get());
    ASSERT_EQ(pair.sinkB->events.size(), 1u);
    EXPECT_EQ(pair.sinkB->events[0].sender, pair.IdA());
    EXPECT_EQ(pair.sinkB->events[0].text, hello);
    EXPECT_FALSE(pair.sinkB->events[0].isPrivate);

    // The answer, privately.
    ASSERT_EQ(pair.chatB->SendChat(pair.IdA(), QStringLiteral("just you"), true), S_OK);
    ASSERT_EQ(pair.callB->sent.size(), 1u);
    EXPECT_EQ(pair.callB->sent[0].Flags(), 15);
    // A private message puts the 16-byte target id between header and tag: 22 + 16 + 4 + 2 = 44,
    // plus the 8 bytes of "just you".
    EXPECT_EQ(pair.callB->sent[0].Total(), 44 + 8);
    EXPECT_EQ(pair.callB->sent[0].bytes.mid(22, 16), pair.IdA().toRfc4122());
    pair.Relay(pair.callB.get(), pair.chatA.get());
    ASSERT_EQ(pair.sinkA->events.size(), 1u);
    EXPECT_EQ(pair.sinkA->events[0].sender, pair.IdB());
    EXPECT_EQ(pair.sinkA->events[0].text, QStringLiteral("just you"));
    EXPECT_TRUE(pair.sinkA->events[0].isPrivate);
}

TEST(ChatChannel, SizeLimitsAndSpecialTargets)
{
    struct Row
    {
        const char *name;
        int textBytes;
        bool isPrivate;
        zbuid to;
        HRESULT result;
        int flags; // of the packet sent; 0 when nothing is sent
        int total;
    };
    const zbuid someone = QUuid::createUuid();
    // The limit is 4096 bytes for the whole packet: 4096 - 28 leaves 4068 for public text, and
    // 4096 - 44 leaves 4052 for private text. The form sent depends on both the flag and the
    // target: with either one missing the packet is public, so 10 bytes of text give 28 + 10 = 38.
    const Row rows[] = {
        {"largest public", 4068, false, zbuid(), S_OK, 14, 4096},
        {"one byte too many", 4069, false, zbuid(), E_UNEXPECTED, 0, 0},
        {"largest private", 4052, true, someone, S_OK, 15, 4096},
        {"one private byte too many", 4053, true, someone, E_UNEXPECTED, 0, 0},
        {"private to nobody goes to everybody", 10, true, zbuid(), S_OK, 14, 38},
        {"a target without the private flag is ignored", 10, false, someone, S_OK, 14, 38},
        {"empty text", 0, false, zbuid(), S_OK, 14, 28},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh pair for each row, so the sent list and the events start empty and the counts
        // below are exact.
        ChatPair pair;
        // 'x' is one byte in UTF-8, so the number of characters is also the number of text bytes.
        const QString text(row.textBytes, QLatin1Char('x'));
        EXPECT_EQ(pair.chatA->SendChat(row.to, text, row.isPrivate), row.result);
        if (!row.flags) {
            EXPECT_TRUE(pair.callA->sent.empty());
            continue;
        }
        ASSERT_EQ(pair.callA->sent.size(), 1u);
        EXPECT_EQ(pair.callA->sent[0].Flags(), row.flags);
        EXPECT_EQ(pair.callA->sent[0].Total(), row.total);
        // The private rows are addressed to a random id, not to B's call, and B still raises them:
        // the receiving manager does not filter by target.
        pair.Relay(pair.callA.get(), pair.chatB.get());
        ASSERT_EQ(pair.sinkB->events.size(), 1u);
        EXPECT_EQ(pair.sinkB->events[0].text, text);
        // Judged by the flags sent rather than by the row's request, since a private message to
        // nobody arrives as a public one.
        EXPECT_EQ(pair.sinkB->events[0].isPrivate, row.flags == 15);
    }
}

TEST(ChatChannel, MalformedPacketsRaiseNothing)
{
    ChatPair pair;
    const zbuid sender = QUuid::createUuid();
    // Builds the frame by hand so that class, flags and payload can be combined in ways SendChat
    // would not produce. The length field stays correct for the payload, high byte first: tag,
    // length and "hi" make 8 bytes, so the total is 30, written as 00 1E.
    auto packet = [&](int cls, int flags, const QByteArray &payload) {
        QByteArray bytes = QByteArray::fromHex("425a");
        bytes += char(cls);
        bytes += char(flags);
        const int total = 22 + int(payload.size());
        bytes += char(total >> 8);
        bytes += char(total);
        bytes += sender.toRfc4122();
        bytes += payload;
        return ReceivedPacket(pair.ctx.Pool(), bytes);
    };
    const QByteArray tag("TAHC");
    struct Row
    {
        const char *name;
        int cls;
        int flags;
        QByteArray payload;
        bool raised;
        QString text;
        bool isPrivate;
    };
    // The first row claims 5 bytes of text but has 4, and the second has one byte where the length
    // needs two. The class 17 row has a well-formed payload, so only its class keeps it from being
    // raised.
    const Row rows[] = {
        {"text length past the bytes present", 16, 14, tag + QByteArray::fromHex("0005") + "abcd", false, {}, false},
        {"no length field", 16, 14, tag + "a", false, {}, false},
        {"tag only", 16, 14, tag, false, {}, false},
        {"not a ChannelData packet", 17, 14, tag + QByteArray::fromHex("0001") + "a", false, {}, false},
        // Too short to hold a target id: read after the header, as a public message.
        {"target flag without room for the id", 16, 15, tag + QByteArray::fromHex("0002") + "hi", true,
         QStringLiteral("hi"), false},
        {"bytes after the text are ignored", 16, 14, tag + QByteArray::fromHex("0002") + "hi!!", true,
         QStringLiteral("hi"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The pair is shared by the rows here, so events of an earlier row must go before
        // counting.
        pair.sinkB->events.clear();
        RefPtr<IPacket> p = packet(row.cls, row.flags, row.payload);
        // A bad payload is dropped quietly: the result is S_OK and only the missing event shows
        // it.
        EXPECT_EQ(pair.chatB->ParseChatPacket(p.get()), S_OK);
        ASSERT_EQ(pair.sinkB->events.size(), row.raised ? 1u : 0u);
        if (row.raised) {
            EXPECT_EQ(pair.sinkB->events[0].sender, sender);
            EXPECT_EQ(pair.sinkB->events[0].text, row.text);
            EXPECT_EQ(pair.sinkB->events[0].isPrivate, row.isPrivate);
        }
    }
    // A header whose length is over the buffer's capacity is refused by the packet.
    RefPtr<IPacket> huge = packet(16, 14, tag);
    uchar *buffer = nullptr;
    int capacity = 0;
    huge->GetFrameBuffer(&buffer, &capacity);
    // Bytes 4 and 5 hold the total length, which now claims 65535 bytes. Unlike the rows above,
    // this makes the parse itself fail.
    buffer[4] = 0xFF;
    buffer[5] = 0xFF;
    EXPECT_TRUE(FAILED(pair.chatB->ParseChatPacket(huge.get())));
}

TEST(ChatChannel, KeepAliveAndAttachment)
{
    ChatPair pair;
    ASSERT_EQ(pair.chatA->SendKeepAlive(), S_OK);
    ASSERT_EQ(pair.callA->sent.size(), 1u);
    EXPECT_EQ(pair.callA->sent[0].channel, ChannelControl);
    EXPECT_EQ(pair.callA->sent[0].Class(), 17);
    EXPECT_EQ(pair.callA->sent[0].Flags(), 12);
    // A keep-alive is a bare header with no payload.
    EXPECT_EQ(pair.callA->sent[0].Total(), 22);

    EXPECT_EQ(pair.chatA->Detach(), S_OK);
    // Detaching twice is harmless but distinguishable: S_FALSE also counts as success, so the
    // exact value is compared.
    EXPECT_EQ(pair.chatA->Detach(), S_FALSE);
    EXPECT_EQ(pair.chatA->SendChat(zbuid(), QStringLiteral("x"), false), E_FAIL);
    EXPECT_EQ(pair.chatA->SendKeepAlive(), E_FAIL);

    // A call without a delivery interface leaves the manager detached.
    pair.callA->refuseDelivery = true;
    EXPECT_TRUE(FAILED(pair.chatA->Attach(static_cast<INetworkCall *>(pair.callA.get()))));
    EXPECT_FALSE(pair.chatA->IsAttached());
    // No context: E_FAIL; null context refused.
    RefPtr<ChatMgr> bare(new ChatMgr(QStringLiteral("ChatMgr")));
    EXPECT_EQ(bare->SetNetworkContext(nullptr), E_FAIL);
    // refuseDelivery was set on callA only, so callB is used here to leave the missing context as
    // the cause of the failure.
    EXPECT_EQ(bare->Attach(static_cast<INetworkCall *>(pair.callB.get())), E_FAIL);
    // Without sinks the raise succeeds.
    EXPECT_EQ(bare->OnChat(zbuid(), QStringLiteral("x"), false), S_OK);
}
