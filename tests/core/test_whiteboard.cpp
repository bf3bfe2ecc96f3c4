// The whiteboard channel against a recording call: packet and chunk layouts by size, reassembly of
// what was sent, hostile chunk sequences, and back-pressure from the packet pool.

#include "core/whiteboardchannel.h"
#include "foundation/settings.h"
#include "support/testsupport.h"
#include "test_chat_support.h"
#include "test_netsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace ZB;
using namespace ZB::channeltest;
using ZB::testnet::Spin;
using ZB::testnet::WaitFor;

namespace {

// Serves both as the record of a received event and as the expected value in the tables below.
struct WhiteboardEvent
{
    zbuid sender;
    QByteArray data;
    bool isPrivate = false;
};

class WhiteboardSink : public RecordingSink<IWhiteboardEvents, WhiteboardEvent>
{
public:
    WhiteboardSink() : RecordingSink(QStringLiteral("WhiteboardSink"), IID_IWhiteboardEvents) {}
    HRESULT OnWhiteboardData(const zbuid &sender, const QByteArray &data, bool bPrivate) override
    {
        events.push_back({sender, data, bPrivate});
        return S_OK;
    }
};

// The factor 31 is odd, so the products repeat after 256 bytes; the term i / 251 breaks that
// repetition. Byte 256, for example, is seed + 1 and not seed again, so a block put in the wrong
// place shows up.
QByteArray Pattern(int n, int seed)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char((seed + i * 31 + i / 251) & 0xFF);
    return bytes;
}

// A sender attached to a recording call and a receiver with a sink.
struct Channel
{
    Channel()
        : senderId(QUuid::createUuid()),
          call(new FakeDeliveryCall(senderId)),
          sender(new WhiteboardMgr(QStringLiteral("WhiteboardMgr"))),
          receiver(new WhiteboardMgr(QStringLiteral("WhiteboardMgr"))),
          sink(new WhiteboardSink)
    {
        // The sender alone is attached to the call. The receiver gets its packets straight from
        // Feed, so a test decides which ones arrive and in what order.
        AttachToCall(sender.get(), ctx, call.get());
        EXPECT_EQ(RefCountObject::AdviseSink(static_cast<IWhiteboardEvents *>(receiver.get()),
                                             static_cast<IWhiteboardEvents *>(sink.get()),
                                             IID_IWhiteboardEvents, &cookie),
                  S_OK);
    }
    ~Channel()
    {
        RefCountObject::UnadviseSink(static_cast<IWhiteboardEvents *>(receiver.get()),
                                     IID_IWhiteboardEvents, &cookie);
    }
    // The receiver must answer S_OK even for malformed or ignored chunks. Whether a chunk had an
    // effect is seen from the events and the number of open transfers, not from this result.
    void Feed(const QByteArray &bytes)
    {
        RefPtr<IPacket> packet = ReceivedPacket(ctx.Pool(), bytes);
        ASSERT_TRUE(packet);
        EXPECT_EQ(receiver->ParseWhiteboardPacket(packet.get()), S_OK);
    }
    // Replays what the call has recorded so far and does not clear the list, so a second Relay
    // would deliver the same packets again.
    void Relay()
    {
        for (const SentPacket &p : call->sent)
            Feed(p.bytes);
    }

    PoolContext ctx;
    // Must stay ahead of call: members are initialized in the order of declaration, and the call
    // is constructed with this id.
    zbuid senderId;
    RefPtr<FakeDeliveryCall> call;
    RefPtr<WhiteboardMgr> sender;
    RefPtr<WhiteboardMgr> receiver;
    RefPtr<WhiteboardSink> sink;
    zbuint32 cookie = 0;
};

// Bytes of one chunk of a large transfer from `from`.
QByteArray Chunk(const zbuid &from, int flags, const QByteArray &payload, const zbuid &target = zbuid())
{
    // The flags used by the tests: 4 marks the first chunk of a transfer, 8 the last, 12 a chunk
    // that is both, and 0 one in between. Bit 1 says that a target id follows the header.
    QByteArray body;
    // The 16-byte target goes ahead of the tag, which moves everything behind it.
    if (!target.isNull()) {
        flags |= 1;
        body += target.toRfc4122();
    }
    body += "ZBWB";
    body += payload;
    // Magic 42 5a and class 0x12 = 18, the class of large transfers.
    QByteArray bytes = QByteArray::fromHex("425a12");
    bytes += char(flags);
    const int total = 22 + int(body.size());
    // High byte first. A first chunk with 8 bytes of size and 4062 of data totals 22 + 4 + 8 +
    // 4062 = 4096 = 0x1000, written as 10 00.
    bytes += char(total >> 8);
    bytes += char(total);
    bytes += from.toRfc4122();
    return bytes + body;
}

QByteArray SizeField(quint64 size)
{
    QByteArray bytes(8, '\0');
    // The lowest byte goes last: 5000 = 0x1388 becomes six zero bytes, then 13 88.
    for (int i = 0; i < 8; ++i)
        bytes[7 - i] = char(size >> (8 * i));
    return bytes;
}

} // namespace

TEST(WhiteboardChannel, SizesOnTheWireAndBack)
{
    // One message and the packets it must turn into, with one entry in flags and totals for each
    // packet.
    struct Row
    {
        int size;
        bool isPrivate;
        bool hello;
        int channel;
        int cls;
        std::vector<int> flags;
        std::vector<int> totals;
    };
    // A small packet adds 22 bytes of header and 4 of tag: 3999 gives 4025. From 4000 on, an
    // 8-byte size is added and the message goes as chunks of at most 4096 bytes. For 10000 the
    // first holds 4062 bytes, the second 4070, and the remaining 1868 make 1894. A private message
    // loses 16 bytes per packet to the target id: 4046 + 4054 + 1900, the last one 1942 long.
    const Row rows[] = {
        {3999, false, false, ChannelControl, 16, {12}, {4025}},
        {3999, true, false, ChannelControl, 16, {13}, {4041}},
        {100, false, true, ChannelControl, 19, {12}, {126}},
        {4000, false, false, ChannelData, 18, {12}, {4034}},
        {4000, true, false, ChannelData, 18, {13}, {4050}},
        // Hello data this large goes as an ordinary large transfer.
        {4000, false, true, ChannelData, 18, {12}, {4034}},
        {10000, false, false, ChannelData, 18, {4, 0, 8}, {4096, 4096, 1894}},
        {10000, true, false, ChannelData, 18, {5, 1, 9}, {4096, 4096, 1942}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.size << (row.isPrivate ? " private" : " public")
                                        << (row.hello ? " hello" : ""));
        // A new pair for each row, so neither recorded packets nor open transfers carry over.
        Channel ch;
        const zbuid target = QUuid::createUuid();
        const QByteArray data = Pattern(row.size, row.size);
        EXPECT_EQ(ch.sender->SendWhiteboardData(target, data, row.hello, row.isPrivate), S_OK);
        // An ASSERT, because the loop below indexes the sent packets by the expected count.
        ASSERT_EQ(ch.call->sent.size(), row.flags.size());
        for (size_t i = 0; i < row.flags.size(); ++i) {
            const SentPacket &p = ch.call->sent[i];
            EXPECT_EQ(p.channel, row.channel);
            EXPECT_EQ(p.Class(), row.cls);
            EXPECT_EQ(p.Flags(), row.flags[i]) << "packet " << i;
            EXPECT_EQ(p.Total(), row.totals[i]) << "packet " << i;
            EXPECT_EQ(p.bytes.size(), row.totals[i]);
            EXPECT_EQ(p.flush, row.cls == 18) << "chunks are flushed";
            // The tag follows the 22-byte header directly, or comes after the 16-byte target id at
            // 22 + 16 = 38.
            const int tagAt = row.isPrivate ? 38 : 22;
            if (row.isPrivate) {
                EXPECT_EQ(p.bytes.mid(22, 16), target.toRfc4122());
            }
            EXPECT_EQ(p.bytes.mid(tagAt, 4), QByteArray("ZBWB"));
            // The size stands in the first chunk alone, between the tag and the data, and gives
            // the length of the whole message, not of the chunk.
            if (i == 0 && row.cls == 18) {
                EXPECT_EQ(p.bytes.mid(tagAt + 4, 8), SizeField(quint64(row.size)));
            }
        }
        ch.Relay();
        if (row.hello) {
            // A hello packet is the whiteboard's own business: no event here.
            EXPECT_EQ(ch.sink->events.size(), row.cls == 19 ? 0u : 1u);
            // The event's contents are not compared for hello rows, because the class 19 row has
            // no event to look at.
            continue;
        }
        ASSERT_EQ(ch.sink->events.size(), 1u);
        EXPECT_EQ(ch.sink->events[0].sender, ch.senderId);
        EXPECT_EQ(ch.sink->events[0].data, data);
        EXPECT_EQ(ch.sink->events[0].isPrivate, row.isPrivate);
        // A transfer that was delivered must also be forgotten, or it would go on counting against
        // the receiver's limits.
        EXPECT_EQ(ch.receiver->GetOpenTransferCount(), 0u);
    }
}

TEST(WhiteboardChannel, PrivateToNobodyGoesToEverybody)
{
    Channel ch;
    // The message asks to be private but names a null target. The flags must then lack bit 1: 4
    // and 8 for the two chunks of 4062 and 938 bytes, not 5 and 9.
    ASSERT_EQ(ch.sender->SendWhiteboardData(zbuid(), Pattern(5000, 1), false, true), S_OK);
    ASSERT_EQ(ch.call->sent.size(), 2u);
    EXPECT_EQ(ch.call->sent[0].Flags(), 4);
    EXPECT_EQ(ch.call->sent[1].Flags(), 8);
}

TEST(WhiteboardChannel, HostileChunkSequences)
{
    const zbuid a = QUuid::createUuid();
    const zbuid b = QUuid::createUuid();
    const zbuid me = QUuid::createUuid();
    // Both messages are longer than the 4062 bytes that a full first chunk carries, so they need a
    // second one: 938 bytes for x and 438 for y.
    const QByteArray x = Pattern(5000, 7);
    const QByteArray y = Pattern(4500, 9);
    struct Row
    {
        const char *name;
        std::vector<QByteArray> chunks;
        // Expected events: sender, data, private.
        std::vector<WhiteboardEvent> events;
    };
    // In the first row the target id is on the last chunk alone, and that makes the event private.
    // In the overflow row 4062 + 100 passes the announced 4100, so the transfer is dropped; the 38
    // bytes that follow would have fitted exactly but come too late. The size 0x100001388 has 5000
    // in its lower 32 bits, so a reader that cut it to 32 bits would accept it. The chunk too
    // short for its tag states 0x18 = 24 bytes, the header and two more.
    const std::vector<Row> rows = {
        {"announced 5000 in 4062 + 938 bytes, last one private",
         {Chunk(a, 4, SizeField(5000) + x.left(4062)), Chunk(a, 8, x.mid(4062), me)},
         {{a, x, true}}},
        {"orphan continuation, then a complete transfer",
         {Chunk(a, 0, QByteArray(1000, 'o')), Chunk(a, 8, QByteArray(10, 'o')),
          Chunk(a, 4, SizeField(5000) + x.left(4062)), Chunk(a, 8, x.mid(4062))},
         {{a, x, false}}},
        {"continuation after a completed transfer is ignored",
         {Chunk(a, 4, SizeField(5000) + x.left(4062)), Chunk(a, 8, x.mid(4062)),
          Chunk(a, 8, QByteArray(5000, 'z'))},
         {{a, x, false}}},
        {"more than announced is dropped; the next first chunk starts over",
         {Chunk(a, 4, SizeField(4100) + x.left(4062)), Chunk(a, 8, x.mid(4062, 100)),
          Chunk(a, 8, x.mid(4062, 38)), Chunk(a, 4, SizeField(5000) + x.left(4062)),
          Chunk(a, 8, x.mid(4062))},
         {{a, x, false}}},
        {"interleaved senders do not disturb each other",
         {Chunk(a, 4, SizeField(5000) + x.left(4062)), Chunk(b, 4, SizeField(4500) + y.left(4062)),
          Chunk(a, 8, x.mid(4062)), Chunk(b, 8, y.mid(4062))},
         {{a, x, false}, {b, y, false}}},
        {"a restart discards the incomplete transfer",
         {Chunk(a, 4, SizeField(9000) + y.left(4062)), Chunk(a, 4, SizeField(5000) + x.left(4062)),
          Chunk(a, 8, x.mid(4062))},
         {{a, x, false}}},
        {"a size above 32 bits is refused, its continuation ignored",
         {Chunk(a, 4, SizeField(0x100001388ull) + x.left(4062)), Chunk(a, 8, x.mid(4062))},
         {}},
        {"a first chunk without its size field",
         {Chunk(a, 4, QByteArray(5, 's')), Chunk(a, 8, QByteArray(5, 's'))},
         {}},
        {"a chunk too short for its tag", {QByteArray::fromHex("425a12040018") + a.toRfc4122() + "ZB"}, {}},
        {"announced zero bytes", {Chunk(a, 12, SizeField(0))}, {{a, QByteArray(), false}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Channel ch;
        // The chunks of a row go to one receiver in the order given, since the rows are about what
        // an earlier chunk leaves behind for a later one.
        for (const QByteArray &chunk : row.chunks)
            ch.Feed(chunk);
        ASSERT_EQ(ch.sink->events.size(), row.events.size());
        for (size_t i = 0; i < row.events.size(); ++i) {
            EXPECT_EQ(ch.sink->events[i].sender, row.events[i].sender);
            // Size and contents are checked separately, and the contents with EXPECT_TRUE, so that
            // a failure does not print thousands of bytes.
            EXPECT_EQ(ch.sink->events[i].data.size(), row.events[i].data.size());
            EXPECT_TRUE(ch.sink->events[i].data == row.events[i].data);
            EXPECT_EQ(ch.sink->events[i].isPrivate, row.events[i].isPrivate);
        }
    }
}

TEST(WhiteboardChannel, SingleChannelDataPackets)
{
    Channel ch;
    const zbuid a = QUuid::createUuid();
    // Builds a packet with free choice of class and flags. Unlike Chunk it adds neither tag nor
    // target, so the payload may contradict the flags.
    auto single = [&](int cls, int flags, const QByteArray &payload) {
        QByteArray bytes = QByteArray::fromHex("425a");
        bytes += char(cls);
        bytes += char(flags);
        const int total = 22 + int(payload.size());
        bytes += char(total >> 8);
        bytes += char(total);
        return bytes + a.toRfc4122() + payload;
    };
    ch.Feed(single(16, 12, "ZBWBhello"));
    ch.Feed(single(16, 12, "ZB"));                   // shorter than the tag: empty data
    // Flag 13 promises a 16-byte target, but six bytes follow the header. The receiver must then
    // treat them as tag and data and not read beyond the packet.
    ch.Feed(single(16, 13, "ZBWBhi"));               // target flag without room: public
    ch.Feed(single(19, 12, "ZBWBhello"));            // hello: no event
    ch.Feed(single(17, 12, ""));                     // other classes: nothing
    // The first three packets give one event each, the last two none.
    ASSERT_EQ(ch.sink->events.size(), 3u);
    EXPECT_EQ(ch.sink->events[0].data, QByteArray("hello"));
    EXPECT_TRUE(ch.sink->events[1].data.isEmpty());
    EXPECT_EQ(ch.sink->events[2].data, QByteArray("hi"));
    EXPECT_FALSE(ch.sink->events[2].isPrivate);
}

TEST(WhiteboardChannel, AnnouncedSizeIsCappedBySetting)
{
    // Set up before SettingsInit and declared in the outer scope, so it is still in place when
    // SettingsClose runs at the end.
    telarix::test::TempConfigHome home;
    ASSERT_EQ(SettingsInit(), S_OK);
    const zbuid a = QUuid::createUuid();
    const QByteArray x = Pattern(5000, 3);
    {
        // The inner block destroys the channel before SettingsClose, so the receiver does not
        // outlive the settings it reads its limit from.
        Channel ch;
        // One byte less than the message announces. The refusal must come with the first chunk,
        // judged by the announced size, before the data has grown that large.
        ASSERT_EQ(SettingsSetValue(WhiteboardMgr::kMaxMessageKey, 4999), S_OK);
        ch.Feed(Chunk(a, 4, SizeField(5000) + x.left(4062)));
        EXPECT_EQ(ch.receiver->GetOpenTransferCount(), 0u);
        // Without an open transfer this is a stray continuation and has no effect.
        ch.Feed(Chunk(a, 8, x.mid(4062)));
        EXPECT_TRUE(ch.sink->events.empty());
        // The same receiver must now accept the message: a changed limit applies to the next
        // transfer without a new object, and a size equal to the limit is allowed.
        ASSERT_EQ(SettingsSetValue(WhiteboardMgr::kMaxMessageKey, 5000), S_OK);
        ch.Feed(Chunk(a, 4, SizeField(5000) + x.left(4062)));
        ch.Feed(Chunk(a, 8, x.mid(4062)));
        EXPECT_EQ(ch.sink->events.size(), 1u);
    }
    SettingsClose();
}

TEST(WhiteboardChannel, ManySendersKeepABoundedNumberOfTransfers)
{
    Channel ch;
    std::vector<zbuid> senders;
    // Four senders more than there are places, so the four oldest transfers have to give way.
    for (size_t i = 0; i < WhiteboardMgr::kMaxOpenTransfers + 4; ++i) {
        senders.push_back(QUuid::createUuid());
        // 8000 bytes are announced and 4062 sent, which leaves each transfer open and waiting for
        // 3938 more.
        ch.Feed(Chunk(senders.back(), 4, SizeField(8000) + Pattern(4062, int(i))));
    }
    EXPECT_EQ(ch.receiver->GetOpenTransferCount(), WhiteboardMgr::kMaxOpenTransfers);
    // The latest sender's transfer is still open and completes.
    ch.Feed(Chunk(senders.back(), 8, Pattern(3938, 0)));
    EXPECT_EQ(ch.sink->events.size(), 1u);
    // The first sender's was the oldest and was dropped.
    ch.Feed(Chunk(senders.front(), 8, Pattern(3938, 0)));
    // Still one event: the last chunk of a dropped transfer is ignored and does not start or
    // complete anything.
    EXPECT_EQ(ch.sink->events.size(), 1u);
}

// Transfers open at once announce no more together than one message may: many senders cannot
// multiply the limit.
TEST(WhiteboardChannel, OpenTransfersTogetherStayWithinTheLimit)
{
    telarix::test::TempConfigHome home;
    ASSERT_EQ(SettingsInit(), S_OK);
    {
        Channel ch;
        // Here the setting limits the sum over the open transfers as well as a single message.
        ASSERT_EQ(SettingsSetValue(WhiteboardMgr::kMaxMessageKey, 10000), S_OK);
        const zbuid a = QUuid::createUuid();
        const zbuid b = QUuid::createUuid();
        const zbuid c = QUuid::createUuid();
        ch.Feed(Chunk(a, 4, SizeField(6000) + Pattern(4062, 1)));
        // What counts is the announced size, not what has arrived: ten bytes are here, but 4000
        // are charged. 6000 + 4000 is exactly the limit, so both transfers may stay.
        ch.Feed(Chunk(b, 4, SizeField(4000) + Pattern(10, 2)));
        EXPECT_EQ(ch.receiver->GetOpenTransferCount(), 2u);
        // 6000 + 4000 + 5000 passes 10000: the oldest (a) makes room.
        ch.Feed(Chunk(c, 4, SizeField(5000) + Pattern(4062, 3)));
        // Dropping a leaves 4000 + 5000 = 9000, which fits, so b must be spared.
        EXPECT_EQ(ch.receiver->GetOpenTransferCount(), 2u);
        // These chunks would complete the three transfers: 4062 + 1938 = 6000, 10 + 3990 = 4000
        // and 4062 + 938 = 5000. The one from a no longer has a transfer to belong to.
        ch.Feed(Chunk(a, 8, Pattern(1938, 1)));
        ch.Feed(Chunk(b, 8, Pattern(3990, 2)));
        ch.Feed(Chunk(c, 8, Pattern(938, 3)));
        ASSERT_EQ(ch.sink->events.size(), 2u);
        EXPECT_EQ(ch.sink->events[0].sender, b);
        EXPECT_EQ(ch.sink->events[1].sender, c);
    }
    SettingsClose();
}

TEST(WhiteboardChannel, BackPressureWaitsOnTheEventLoopAndKeepsTheOrder)
{
    Channel ch;
    // Hold enough packets that the pool reports 29 or less.
    std::vector<RefPtr<IPacket>> held(360);
    for (auto &p : held)
        ASSERT_EQ(ch.ctx.Pool()->Allocate(p.put()), S_OK);
    zbint8 availability = 0;
    ch.ctx.Pool()->GetAvailability(&availability);
    // Checks the premise of the test: if the pool grew, holding 360 packets might no longer reach
    // the threshold, and the sender would not wait at all.
    ASSERT_LE(availability, WhiteboardMgr::kBackPressureAvailability);

    // Each call returns with its message queued: a sender that slept through the waits would
    // have sent the chunks by then.
    const QByteArray first = Pattern(10000, 1);
    const QByteArray second = Pattern(4500, 2);
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), first, false, false), S_OK);
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), second, false, false), S_OK);
    // The event loop has not run since the calls, so an empty list shows that the sender left the
    // work to it.
    EXPECT_TRUE(ch.call->sent.empty());
    // The count is in messages, not chunks: the first message alone needs three.
    EXPECT_EQ(ch.sender->GetQueuedTransferCount(), 2u);

    // Small messages sent meanwhile wait behind the large ones, private or public, hello or not:
    // one sender's messages leave in the order the application sent them.
    const zbuid peer = QUuid::createUuid();
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), QByteArray("small"), false, false), S_OK);
    EXPECT_EQ(ch.sender->SendWhiteboardData(peer, QByteArray("private"), false, true), S_OK);
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), QByteArray("hello"), true, false), S_OK);
    EXPECT_TRUE(ch.call->sent.empty());
    // Small messages are part of the same queue and of its count, two large and three small ones
    // here.
    EXPECT_EQ(ch.sender->GetQueuedTransferCount(), 5u);

    // Gives the packets back to the pool, which ends the shortage; the queue is then worked off by
    // the event loop.
    held.clear();
    // Eight packets are due: three chunks for 10000 bytes, two for 4500 (4062 + 438), and one for
    // each small message.
    ASSERT_TRUE(WaitFor([&] { return ch.call->sent.size() >= 8; }, 30000));
    EXPECT_EQ(ch.sender->GetQueuedTransferCount(), 0u);
    std::vector<int> classes;
    for (const SentPacket &p : ch.call->sent)
        classes.push_back(p.Class());
    // Class 18 is a chunk, 16 a small message and 19 a hello. The sequence is that of the calls
    // above, so nothing overtook the large messages.
    EXPECT_EQ(classes, (std::vector<int>{18, 18, 18, 18, 18, 16, 16, 19}));
    // Packet 6 is the private message: flags 12 plus the target bit. It shows that the target
    // survived the time in the queue.
    EXPECT_EQ(ch.call->sent[6].Flags(), 13);
    ch.Relay();
    // Five messages but four events, because the hello packet raises none.
    ASSERT_EQ(ch.sink->events.size(), 4u);
    EXPECT_TRUE(ch.sink->events[0].data == first);
    EXPECT_TRUE(ch.sink->events[1].data == second);
    EXPECT_EQ(ch.sink->events[2].data, QByteArray("small"));
    EXPECT_EQ(ch.sink->events[3].data, QByteArray("private"));
    EXPECT_TRUE(ch.sink->events[3].isPrivate);

    // With nothing queued, a small message goes out at once again.
    ch.call->sent.clear();
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), QByteArray("now"), false, false), S_OK);
    // Checked without running the event loop: the packet must have left within the call itself.
    EXPECT_EQ(ch.call->sent.size(), 1u);
}

TEST(WhiteboardChannel, DetachDropsQueuedSmallMessagesToo)
{
    Channel ch;
    std::vector<RefPtr<IPacket>> held(360);
    for (auto &p : held)
        ASSERT_EQ(ch.ctx.Pool()->Allocate(p.put()), S_OK);
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), Pattern(5000, 1), false, false), S_OK);
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), QByteArray("small"), false, false), S_OK);
    EXPECT_EQ(ch.sender->GetQueuedTransferCount(), 2u);
    // Detach must empty the queue in the call itself, because the count is read right after it.
    EXPECT_EQ(ch.sender->Detach(), S_OK);
    EXPECT_EQ(ch.sender->GetQueuedTransferCount(), 0u);
    // The packets are given back so that the shortage cannot be the reason for the silence: a wait
    // still pending would now find room and send.
    held.clear();
    // Two wait steps, long enough for a retry that Detach failed to cancel to show itself.
    Spin(2 * WhiteboardMgr::kBackPressureWaitMs);
    EXPECT_TRUE(ch.call->sent.empty());
}

TEST(WhiteboardChannel, BackPressureGivesUpWaitingAfterThreeSteps)
{
    Channel ch;
    // These packets stay held to the end of the test, so the shortage does not pass. The pool
    // still has some left, and the sender must use one of them once it stops waiting.
    std::vector<RefPtr<IPacket>> held(360);
    for (auto &p : held)
        ASSERT_EQ(ch.ctx.Pool()->Allocate(p.put()), S_OK);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), Pattern(4000, 5), false, false), S_OK);
    ASSERT_TRUE(WaitFor([&] { return !ch.call->sent.empty(); }, 30000));
    // 4000 bytes fit into one chunk, so a single packet is the complete message.
    ASSERT_EQ(ch.call->sent.size(), 1u);
    // Sending earlier would mean that a wait step was skipped. The 20 ms allow for timers that
    // fire a little early.
    EXPECT_GE(timer.elapsed(), 3 * WhiteboardMgr::kBackPressureWaitMs - 20);
}

TEST(WhiteboardChannel, DetachedAndFailingSends)
{
    Channel ch;
    // A failing chunk send ends the transfer there.
    ch.call->sendResult = E_FAIL;
    // The pool has room here, so the first chunk is sent within the call and its error comes back
    // as the result.
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), Pattern(10000, 1), false, false), E_FAIL);
    // The failed attempt is recorded too. A count of 1 means that the two remaining chunks of this
    // message were not tried.
    EXPECT_EQ(ch.call->sent.size(), 1u);
    EXPECT_EQ(ch.sender->GetQueuedTransferCount(), 0u);

    EXPECT_EQ(ch.sender->Detach(), S_OK);
    EXPECT_EQ(ch.sender->Detach(), S_FALSE);
    // Without a call both paths refuse, the one for small messages and the one for large ones;
    // neither may queue the message for later.
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), QByteArray("x"), false, false), E_FAIL);
    EXPECT_EQ(ch.sender->SendWhiteboardData(zbuid(), Pattern(5000, 1), false, false), E_FAIL);
    EXPECT_EQ(ch.receiver->SetNetworkContext(nullptr), E_FAIL);
}
