// The whiteboard message stream and codec: golden bytes, the reader's bounds on outside input,
// batching, and round trips of random maps with the independent Python codec both ways.

#include "wbrecording.h"

#include "whiteboard/stream/wbmessagestream.h"
#include "whiteboard/stream/wbnetworkimpl.h"
#include "whiteboard/stream/wbtransports.h"

#include <QFile>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>

using namespace ZB;
using wbtest::describeMap;
using wbtest::RecordingCallback;

namespace {

// Spaces in the text only group the fields of a message for the reader; they are stripped before
// decoding, so "09 0002 0005" gives five bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A stream whose current message is exactly these body bytes.
void load(WbMessageStream &s, const QByteArray &body)
{
    // The header is the body length as a 64-bit big-endian number. For a 5-byte body the shifts
    // run from 56 down to 0, so the first seven bytes are 0 and the last is 5.
    QByteArray header(8, '\0');
    const quint64 n = quint64(body.size());
    for (int i = 0; i < 8; ++i)
        header[i] = char((n >> (8 * (7 - i))) & 0xFF);
    // Feed answers false for a header and true once the body is complete. ASSERT needs a void
    // function, which is why the stream is passed in rather than returned; a failure here ends
    // load() but not the calling test.
    ASSERT_FALSE(s.Feed(header));
    // A zero length finishes with the header, and the stream then wants another header, so there
    // is no body to feed.
    if (n == 0)
        return;
    ASSERT_TRUE(s.Feed(body));
}

// Runs the writer on a fresh stream and cuts off the 8-byte length header, leaving bytes that can
// be compared with a literal or passed to load(), which puts a header back.
QByteArray body(const std::function<void(WbMessageStream &)> &write)
{
    WbMessageStream s;
    write(s);
    return s.Framed().mid(8);
}

// Collects every packet handed to the medium.
class RecordingTransport : public WbNetworkImpl
{
public:
    RecordingTransport() : WbNetworkImpl(nullptr) {}
    // One entry for each SendData call, length headers included. A flushed batch is therefore a
    // single entry that holds several framed messages.
    QList<QByteArray> packets;

protected:
    // Answering true makes the codec see a successful send, which is what lets SendRemove be
    // checked for true.
    bool SendData(const QByteArray &packet) override
    {
        packets << packet;
        return true;
    }
};

} // namespace

TEST(WbStream, GoldenPrimitivesAndTheHelloMap)
{
    // An empty map is just its 16-bit entry count.
    EXPECT_EQ(body([](auto &s) { s.WriteVariantMap({}); }), hex("0000"));
    // A null string still writes its 64-bit length, so these eight zero bytes are body. In the
    // next check the eight zero bytes are the header of a message without a body.
    EXPECT_EQ(body([](auto &s) { s.WriteString(QString()); }), QByteArray(8, '\0'));
    EXPECT_EQ(WbMessageStream().Framed(), QByteArray(8, '\0'));
    // Tag 01 is followed by the value as 64-bit two's complement, although the argument is a plain
    // int.
    EXPECT_EQ(body([](auto &s) { s.WriteVariant(-1); }), hex("01 ffffffffffffffff"));
    // Doubles are the only little-endian values of the format.
    EXPECT_EQ(body([](auto &s) { s.WriteDouble(1.0); }), hex("000000000000f03f"));
    // Each colour component takes 16 bits, in the order red, green, blue, alpha.
    EXPECT_EQ(body([](auto &s) { s.WriteColor(QColor(1, 2, 3, 4)); }), hex("0001000200030004"));
    // 70000 is 0x11170; the low 16 bits, 0x1170, are what gets written, without an error.
    EXPECT_EQ(body([](auto &s) { s.WriteInt16(70000); }), hex("1170"));

    // The bytes are a 16-bit count of 2, then for each entry the key as a 64-bit length and its
    // text, a tag, and the value. Keys carry no tag of their own; tag 05 marks a string, which
    // repeats the length-and-text form, and tag 01 an integer.
    QVariantMap hello{{"tvc", QStringLiteral("abc")}, {"tvp", 1}};
    EXPECT_EQ(body([&](auto &s) { s.WriteVariantMap(hello); }),
              hex("0002 0000000000000003 747663 05 0000000000000003 616263"
                  "     0000000000000003 747670 01 0000000000000001"));
}

TEST(WbStream, IntegralValuesOfEveryWidthTakeTheIntegerTag)
{
    const QByteArray minusOne = hex("01 ffffffffffffffff");
    EXPECT_EQ(body([](auto &s) { s.WriteVariant(QVariant::fromValue<qlonglong>(-1)); }), minusOne);
    EXPECT_EQ(body([](auto &s) { s.WriteVariant(QVariant::fromValue<short>(-1)); }), minusOne);
    EXPECT_EQ(body([](auto &s) { s.WriteVariant(QVariant::fromValue<uint>(7)); }), hex("01 0000000000000007"));
    // A float is widened to a double under tag 02; 1.0 is exact in both, so the bytes match those
    // of WriteDouble(1.0) after the tag.
    EXPECT_EQ(body([](auto &s) { s.WriteVariant(QVariant::fromValue<float>(1.0f)); }),
              hex("02 000000000000f03f"));

    // A map read back holds 64-bit integers; written again it gives the same bytes.
    const QVariantMap original{{"commandId", 12}, {"n", -5}, {"big", qlonglong(1) << 40}};
    // The first encoding is the reference: reading turns the int 12 into a qlonglong, and the
    // second encoding must not show that change of type.
    const QByteArray first = body([&](auto &s) { s.WriteVariantMap(original); });
    WbMessageStream r;
    load(r, first);
    const QVariantMap read = r.ReadVariantMap();
    EXPECT_EQ(read.value("commandId").typeId(), QMetaType::LongLong);
    EXPECT_EQ(body([&](auto &s) { s.WriteVariantMap(read); }), first);
}

TEST(WbStream, ValuesWithoutATagAreLeftOutSoTheMapStaysReadable)
{
    // In key order the entries are a, names, nested, none, z, so the three values that get left
    // out lie between two that must survive.
    const QVariantMap map{{"a", 1}, {"nested", QVariantMap{{"x", 1}}}, {"names", QStringList{"p"}},
                          {"none", QVariant()}, {"z", QStringLiteral("last")}};
    WbMessageStream r;
    // The extra byte 0x42 checks the entry count. Were the left-out values still counted, the
    // reader would go on after z and take this byte as the start of another key.
    load(r, body([&](auto &s) { s.WriteVariantMap(map).WriteUInt8(0x42); }));
    EXPECT_EQ(describeMap(r.ReadVariantMap()), "{a=qlonglong:1 z=QString:last}");
    EXPECT_EQ(r.ReadUInt8(), 0x42);
}

TEST(WbStream, ChunksNeverSplitAFixedWidthValue)
{
    WbMessageStream s;
    s.WriteByteArray(QByteArray(4082, 'x')); // 8 + 4082 = 4090 bytes
    // The integer takes body offsets 4090 to 4097 and so lies across offset 4096. Its eight bytes
    // must still come out whole and in order.
    s.WriteInt64(0x0102030405060708);
    EXPECT_EQ(s.BodyLength(), 4098u);
    const QByteArray framed = s.Framed();
    ASSERT_EQ(framed.size(), 8 + 4098);
    EXPECT_EQ(framed.mid(8 + 4090), hex("0102030405060708"));

    // A single value longer than 4096 bytes must also read back complete.
    const QByteArray big(5000, 'q');
    WbMessageStream t;
    t.WriteByteArray(big);
    WbMessageStream r;
    load(r, t.Framed().mid(8));
    EXPECT_EQ(r.ReadByteArray(), big);
}

TEST(WbStream, EveryKindRoundTrips)
{
    const QVariantList points{QPointF(1.5, -2), QPointF(1e300, 0)};
    const QVariantMap map{{"i", 123456}, {"d", 0.1}, {"b", true}, {"c", QColor(10, 20, 30, 40)},
                          {"s", QString::fromUtf8("gr\xc3\xbc\xc3\x9f \xe4\xb8\xad")},
                          {"r", QRectF(1, 2, 3, 4)}, {"l", QLineF(5, 6, 7, 8)},
                          {"y", QByteArray("\0\1\2", 3)}, {"p", QPointF(-0.5, 9)}, {"ph", points}};
    WbMessageStream r;
    load(r, body([&](auto &s) { s.WriteVariantMap(map); }));
    const QVariantMap back = r.ReadVariantMap();
    // The int comes back as a 64-bit integer, so it is compared by number; the other kinds keep
    // their type and are compared as QVariants below.
    EXPECT_EQ(back.value("i").toLongLong(), 123456);
    for (const char *key : {"d", "b", "c", "s", "r", "l", "y", "p", "ph"})
        EXPECT_EQ(back.value(key), map.value(key)) << key;
    // Nothing left over means the reader consumed as many bytes as the writer produced.
    EXPECT_EQ(r.BytesLeft(), 0);
}

TEST(WbStream, ReaderEdgeCases)
{
    // Two bytes left: a 32-bit read takes them as its top half; the next read gives 0.
    WbMessageStream a;
    load(a, hex("1234"));
    EXPECT_EQ(quint32(a.ReadInt32()), 0x12340000u);
    EXPECT_EQ(a.ReadInt32(), 0);

    // Tag 0 and tag 200: a null string, one byte consumed.
    for (int tag : {0, 200}) {
        WbMessageStream t;
        load(t, QByteArray(1, char(tag)) + hex("77"));
        const QVariant v = t.ReadVariant();
        EXPECT_EQ(v.typeId(), QMetaType::QString);
        EXPECT_TRUE(v.toString().isNull());
        EXPECT_EQ(t.ReadUInt8(), 0x77);
    }

    // Duplicate keys: the later value wins. Embedded U+0000 cuts the string.
    WbMessageStream d;
    // The count is 2, and both entries have the one-byte key 6b, "k", with integer values 1 and
    // then 2.
    load(d, hex("0002 0000000000000001 6b 01 0000000000000001 0000000000000001 6b 01 0000000000000002"));
    EXPECT_EQ(d.ReadVariantMap().value("k").toInt(), 2);
    WbMessageStream z;
    // This checks the result of writing and reading together; it does not tell which of the two
    // cuts the text.
    load(z, body([](auto &s) { s.WriteString(QStringLiteral("ab") + QChar(0) + "cd"); }));
    EXPECT_EQ(z.ReadString(), "ab");

    // A length beyond the rest: empty, and the next read starts right after the length.
    WbMessageStream l;
    // The length says 16 but two bytes follow. The failed read gives up the value and not the
    // position, so 0x41 is still there for the next read.
    load(l, hex("0000000000000010 4142"));
    EXPECT_TRUE(l.ReadByteArray().isEmpty());
    EXPECT_EQ(l.ReadUInt8(), 0x41);

    // Feeding a header that holds 0 leaves the reader wanting a header.
    WbMessageStream h;
    EXPECT_FALSE(h.Feed(QByteArray(8, '\0')));
    // Eight is the size of a header; a stream waiting for a body would ask for the length it had
    // just been given.
    EXPECT_EQ(h.NeededBytes(), 8u);
}

TEST(WbStream, ByteArrayLengthCap)
{
    // One byte over 0x0C7FFFFF, or anything in the upper 32 bits, empties the rest of the
    // message.
    WbMessageStream over;
    // 0x0C800000 is one more than 0x0C7FFFFF. Unlike a length that is merely too long for the
    // message, this one discards the remaining bytes, so 41 and 42 can no longer be read.
    load(over, hex("000000000c800000 41 42"));
    EXPECT_TRUE(over.ReadByteArray().isEmpty());
    EXPECT_EQ(over.BytesLeft(), 0);
    EXPECT_EQ(over.ReadUInt8(), 0);
    WbMessageStream upper;
    // The lower 32 bits hold 1, which would fit the single byte that follows. A reader that cut
    // the length to 32 bits would return "A" here, so the upper half must be looked at.
    load(upper, hex("0000000100000001 41"));
    EXPECT_TRUE(upper.ReadByteArray().isEmpty());
    EXPECT_EQ(upper.ReadUInt8(), 0);

    // At the cap the length is taken (it only fails for want of bytes, keeping the position).
    WbMessageStream at;
    load(at, hex("000000000c7fffff 41"));
    EXPECT_TRUE(at.ReadByteArray().isEmpty());
    EXPECT_EQ(at.ReadUInt8(), 0x41);
}

TEST(WbStream, NestedListsAreBoundedAndCountsStopAtTheEnd)
{
    // 0A FF FF repeated: each level announces 65535 entries and opens the next level.
    QByteArray hostile;
    // This makes 600000 bytes in which each three-byte group opens a list inside the previous one.
    // Without a depth limit, a recursive reader could use up its stack.
    for (int i = 0; i < 200000; ++i)
        hostile += hex("0a ffff");
    WbMessageStream r;
    load(r, hostile);
    const QVariant v = r.ReadVariant();
    int depth = 0;
    QVariant at = v;
    // Follows the first element of each list downwards and counts the lists that hold something,
    // stopping at an empty list or at another kind of value.
    while (at.typeId() == QMetaType::QVariantList && !at.toList().isEmpty()) {
        ++depth;
        at = at.toList().first();
    }
    EXPECT_LE(depth, WbMessageStream::kMaxListDepth);
    // Once the limit is reached no input remains, so the outer levels cannot go on and fill the
    // 65535 entries they announced.
    EXPECT_EQ(r.BytesLeft(), 0);

    // A map announcing 65535 entries with 3 bytes of body holds at most what those bytes make.
    WbMessageStream m;
    // A key needs a 64-bit length, and three bytes are too few for one. The reader may keep one
    // entry made from the remains, but must not loop 65535 times.
    load(m, hex("ffff 00 00 00"));
    EXPECT_LE(m.ReadVariantMap().size(), 1);
    WbMessageStream l;
    // The four bytes after the count make two entries, each a tag byte 03 and one value byte.
    // Reading stops there in spite of the announced count.
    load(l, hex("ffff 03 01 03 00"));
    EXPECT_EQ(l.ReadVariantList().size(), 2);

    // A list of points one level down reads back whole.
    WbMessageStream p;
    load(p, body([](auto &s) {
        // The point after the inner list shows that the reader returns to the outer level at the
        // right byte.
        s.WriteVariant(QVariantList{QVariantList{QPointF(1, 2)}, QPointF(3, 4)});
    }));
    EXPECT_EQ(p.ReadVariant(), QVariant(QVariantList{QVariantList{QPointF(1, 2)}, QPointF(3, 4)}));
}

// ---- Codec ----

TEST(WbCodec, GoldenRemoveAndIdsNarrowedTo16Bits)
{
    RecordingTransport t;
    EXPECT_TRUE(t.SendRemove(2, 5));
    ASSERT_EQ(t.packets.size(), 1);
    // The body length is 5: one type byte, 09, and two 16-bit ids.
    EXPECT_EQ(t.packets[0], hex("0000000000000005 09 0002 0005"));

    RecordingCallback cb;
    t.Listen(&cb);
    // 70000 does not fit in 16 bits; 70000 - 65536 = 4464 is what the receiver sees.
    t.SendCurrentSlide(70000, 3, true);
    WbMessageStream r;
    r.Feed(t.packets[1].left(8));
    ASSERT_TRUE(r.Feed(t.packets[1].mid(8)));
    EXPECT_TRUE(t.Decode(r));
    EXPECT_EQ(cb.lines, QStringList{"current 4464 3 1"});
}

TEST(WbCodec, EveryMessageTypeDecodesToItsCallback)
{
    RecordingTransport t;
    t.SendCommand(1, 2, 3, 4, {{"commandId", 12}});
    // The third number travels as a signed 8-bit value, so 200 arrives as 200 - 256 = -56.
    t.SendPointer(-1, -1, 200, false, {{"lp", true}});
    t.SendCurrentSlide(-2, -2, false);
    t.SendUndoIndex(1, 2, 9, true);
    t.SendImage(1, 7, "png", QByteArray(10, 'i'));
    t.SendInfo(1, -1, {{"slideIndex", 2}});
    t.SendMap({});
    t.SendImageReference(1, 2, 7, false);
    t.SendRemove(-1, -1);
    // No batch is open under this key, so the end marker leaves at once as a packet of its own and
    // can be decoded like the others.
    t.SendBatch(3, -1, false);
    RecordingCallback cb;
    t.Listen(&cb);
    for (const QByteArray &packet : t.packets) {
        WbMessageStream r;
        // Feeding the header first tells the stream how long the body is; the header's false
        // result is expected and not checked.
        r.Feed(packet.left(8));
        ASSERT_TRUE(r.Feed(packet.mid(8)));
        EXPECT_TRUE(t.Decode(r));
    }
    // The lines stand in the order of the sends. Integers inside the maps show as qlonglong, since
    // the stream keeps a single integer width.
    EXPECT_EQ(cb.lines, (QStringList{
                            "command 1 2 3 4 {commandId=qlonglong:12}",
                            "pointer -1 -1 -56 0 {lp=bool:true}",
                            "current -2 -2 0",
                            "undo 1 2 9 1",
                            "image 1 7 png 10",
                            "info 1 -1 {slideIndex=qlonglong:2}",
                            "map {}",
                            "ref 1 2 7 0",
                            "remove -1 -1",
                            "batch 3 -1 0",
                        }));
}

TEST(WbCodec, UnknownTypesAndShortMessages)
{
    RecordingCallback cb;
    RecordingTransport t;
    t.Listen(&cb);
    for (int type : {11, 255}) {
        WbMessageStream r;
        load(r, QByteArray(1, char(type)) + hex("0001 0002"));
        // False stands for a type Decode does not know, and nothing reaches the callback.
        EXPECT_FALSE(t.Decode(r)) << type;
    }
    EXPECT_TRUE(cb.lines.isEmpty());
    WbMessageStream cut;
    // The body ends after the two ids. The fields that follow read as 0 and the map as empty, and
    // the command is still delivered with Decode answering true. A receiver therefore cannot take
    // true as proof of a complete message.
    load(cut, hex("01 0002 0003"));
    EXPECT_TRUE(t.Decode(cut));
    EXPECT_EQ(cb.lines, QStringList{"command 2 3 0 0 {}"});
}

TEST(WbCodec, BatchesHoldTheirKeyAndLetOthersOvertake)
{
    RecordingTransport t;
    // The begin marker is itself held back and becomes the first message of the flushed packet.
    t.SendBatch(1, 4, true);
    t.SendCommand(1, 4, 1, 0, {});
    t.SendPointer(1, 4, 9, true, {});           // never batched
    t.SendImage(1, 3, "png", QByteArray("x"));  // key "1", not "1:4"
    t.SendCommand(1, 4, 2, 1, {});
    // The pointer and the image have gone out; the begin marker and the first and second command
    // are still waiting.
    EXPECT_EQ(t.packets.size(), 2);
    t.SendBatch(1, 4, false);
    ASSERT_EQ(t.packets.size(), 3);
    RecordingCallback cb;
    RecordingTransport replay;
    replay.Listen(&cb);
    WbMessageStream r;
    const QByteArray &batch = t.packets[2];
    for (qsizetype at = 0; at + qsizetype(r.NeededBytes()) <= batch.size();) {
        // The size is taken before Feed, because Feed changes what NeededBytes answers: 8 for a
        // header, then the length of the body.
        const qsizetype n = qsizetype(r.NeededBytes());
        // Decode runs only when a body is complete; after a header the loop just moves on.
        if (r.Feed(batch.mid(at, n)))
            replay.Decode(r);
        at += n;
    }
    EXPECT_EQ(cb.lines, (QStringList{"batch 1 4 1", "command 1 4 1 0 {}", "command 1 4 2 1 {}",
                                     "batch 1 4 0"}));

    // An image waits in a workbook batch (slide -1); an end without a begin goes alone; two
    // begins and one end send one packet holding both begins.
    RecordingTransport w;
    w.SendBatch(2, -1, true);
    // The image belongs to the workbook as a whole, and a batch for slide -1 covers that, so no
    // packet appears until the end marker.
    w.SendImage(2, 0, "png", QByteArray("x"));
    EXPECT_TRUE(w.packets.isEmpty());
    w.SendBatch(2, -1, false);
    EXPECT_EQ(w.packets.size(), 1);
    w.SendBatch(5, 5, false);
    EXPECT_EQ(w.packets.size(), 2);
    w.SendBatch(6, 1, true);
    // Begins are not counted as nested levels: the second one joins the batch already open, and a
    // single end sends everything and leaves no batch behind.
    w.SendBatch(6, 1, true);
    w.SendBatch(6, 1, false);
    ASSERT_EQ(w.packets.size(), 3);
    // The searched bytes are type 0a, ids 6 and 1, and the flag 01 of a begin. The end marker
    // carries 00 there and does not match.
    EXPECT_EQ(w.packets[2].count(hex("0a 0006 0001 01")), 2);
    EXPECT_EQ(w.OpenBatchCount(), 0);
}

TEST(WbCodec, ASenderWithoutThePresenterRightOnlyPoints)
{
    RecordingTransport t;
    // A hello reply counts only from the presenter: anyone else's "rcv" false would tell every
    // participant to upgrade.
    {
        WbMessageStream hello;
        hello.WriteUInt8(WbMsgHello).WriteVariantMap({{"rcv", false}, {"rcp", false}});
        // This message bypasses the send methods and is framed by hand, so it has to start with
        // its type byte just as they write it.
        t.packets << hello.Framed();
    }
    t.SendCommand(0, 0, 1, 0, {{"commandId", 2}});
    // Of the three pointer messages, the one with "cp" is refused, while those with "gpp" and "p"
    // pass. The right is thus judged by the content of the map and not by the message type alone.
    t.SendPointer(-1, -1, 3, false, {{"cp", true}});
    t.SendPointer(-1, -1, 3, false, {{"gpp", true}});
    t.SendPointer(0, 0, 3, true, {{"p", QPointF(1, 1)}});
    t.SendCurrentSlide(-2, -2, true);
    t.SendUndoIndex(0, 0, 0, true);
    t.SendRemove(-1, -1);
    t.SendInfo(0, -1, {});
    t.SendImage(0, 1, "png", "x");
    t.SendImageReference(0, 0, 1, true);
    RecordingCallback cb;
    t.Listen(&cb);
    for (const QByteArray &packet : t.packets) {
        WbMessageStream r;
        r.Feed(packet.left(8));
        r.Feed(packet.mid(8));
        // The second argument says that the sender lacks the right. A refused message still
        // answers true; a missing callback line is the sign that it was dropped.
        EXPECT_TRUE(t.Decode(r, false));
    }
    EXPECT_EQ(cb.lines, (QStringList{"pointer -1 -1 3 0 {gpp=bool:true}",
                                     "pointer 0 0 3 1 {p=QPointF:}"}));
}

// ---- Round trips with the independent Python codec ----

namespace {

// Builds a value from a pair of kind and payload, the form toDescription writes. Numbers outside
// colours are held as strings, so that large 64-bit integers and -0.0 do not depend on JSON number
// handling.
QVariant fromDescription(const QJsonArray &desc)
{
    const QString kind = desc.at(0).toString();
    const QJsonValue payload = desc.at(1);
    auto num = [](const QJsonValue &v) { return v.toString().toDouble(); };
    auto nums = [&](int n) {
        QList<double> out;
        for (int i = 0; i < n; ++i)
            out << num(payload.toArray().at(i));
        return out;
    };
    // Always 64-bit, because sameValue compares types and the stream reader also returns
    // qlonglong.
    if (kind == "int")
        return QVariant::fromValue<qlonglong>(payload.toString().toLongLong());
    if (kind == "double")
        return num(payload);
    if (kind == "bool")
        return payload.toBool();
    if (kind == "color") {
        const QJsonArray c = payload.toArray();
        return QColor(c[0].toInt(), c[1].toInt(), c[2].toInt(), c[3].toInt());
    }
    if (kind == "string")
        return payload.toString();
    if (kind == "rect") {
        const auto v = nums(4);
        return QRectF(v[0], v[1], v[2], v[3]);
    }
    if (kind == "line") {
        const auto v = nums(4);
        return QLineF(v[0], v[1], v[2], v[3]);
    }
    if (kind == "point") {
        const auto v = nums(2);
        return QPointF(v[0], v[1]);
    }
    if (kind == "bytes")
        return QByteArray::fromHex(payload.toString().toLatin1());
    // Reached by any kind not named above, lists included; each element is again a pair and is
    // converted by recursion.
    QVariantList list;
    for (const QJsonValue &e : payload.toArray())
        list << fromDescription(e.toArray());
    return list;
}

QJsonArray toDescription(const QVariant &v)
{
    // QString::number drops the sign of -0.0.
    auto d = [](double x) {
        // Seventeen significant digits are enough to get the identical double back from its text.
        return x == 0 && std::signbit(x) ? QStringLiteral("-0.0") : QString::number(x, 'g', 17);
    };
    switch (v.typeId()) {
    // Both widths give the kind "int", since the stream does not keep them apart.
    case QMetaType::Int:
    case QMetaType::LongLong:
        return {"int", QString::number(v.toLongLong())};
    case QMetaType::Double:
        return {"double", d(v.toDouble())};
    case QMetaType::Bool:
        return {"bool", v.toBool()};
    case QMetaType::QColor: {
        const QColor c = v.value<QColor>();
        return {"color", QJsonArray{c.red(), c.green(), c.blue(), c.alpha()}};
    }
    case QMetaType::QString:
        return {"string", v.toString()};
    case QMetaType::QRectF: {
        const QRectF r = v.toRectF();
        return {"rect", QJsonArray{d(r.x()), d(r.y()), d(r.width()), d(r.height())}};
    }
    case QMetaType::QLineF: {
        const QLineF l = v.toLineF();
        return {"line", QJsonArray{d(l.x1()), d(l.y1()), d(l.x2()), d(l.y2())}};
    }
    case QMetaType::QPointF:
        return {"point", QJsonArray{d(v.toPointF().x()), d(v.toPointF().y())}};
    case QMetaType::QByteArray:
        return {"bytes", QString::fromLatin1(v.toByteArray().toHex())};
    // A type without its own case ends up here, and one that is not a list would be described as
    // an empty list. A kind added to randomValue therefore needs a case above.
    default: {
        QJsonArray list;
        for (const QVariant &e : v.toList())
            list.append(toDescription(e));
        return {"list", list};
    }
    }
}

// Includes U+FF21 and U+1F600, whose order differs between code points and UTF-16 units.
QString randomText(QRandomGenerator &rng)
{
    // QString orders by UTF-16 units: U+1F600 is stored as D83D DE00 and sorts before U+FF21,
    // although its code point is larger. Used in map keys, the two make the order of entries
    // depend on that rule.
    static const QStringList alphabet = {"a", "b", "X", "0", " ", "_", QString::fromUtf8("\xc3\xa9"),
                                         QString::fromUtf8("\xe4\xb8\xad"), QString(QChar(0xFF21)),
                                         QString::fromUtf8("\xf0\x9f\x98\x80")};
    QString s;
    const int n = rng.bounded(10);
    for (int i = 0; i < n; ++i)
        s += alphabet.at(rng.bounded(int(alphabet.size())));
    return s;
}

QVariant randomValue(QRandomGenerator &rng, int depth)
{
    // Mixes both zeros, values between about -5e8 and 5e8, and values below 1e-300, so that signs
    // and exponents are tested as well as digits.
    auto real = [&] {
        switch (rng.bounded(4)) {
        case 0: return 0.0;
        case 1: return -0.0;
        case 2: return (rng.generateDouble() - 0.5) * 1e9;
        default: return rng.generateDouble() * 1e-300;
        }
    };
    // The bound of 11 lets the default case, a list, come up at depth 0; elements draw from 0 to 9
    // and are never lists themselves. Generated lists are thus one level deep.
    switch (rng.bounded(depth == 0 ? 11 : 10)) {
    case 0: return int(rng.generate());
    case 1: return qlonglong(rng.generate64());
    case 2: return real();
    case 3: return rng.bounded(2) == 1;
    case 4: return QColor(rng.bounded(256), rng.bounded(256), rng.bounded(256), rng.bounded(256));
    case 5: return randomText(rng);
    case 6: return QRectF(real(), real(), real(), real());
    case 7: return QLineF(real(), real(), real(), real());
    case 8: {
        QByteArray b(rng.bounded(40), '\0');
        for (char &c : b)
            c = char(rng.bounded(256));
        return b;
    }
    case 9: return QPointF(real(), real());
    default: {
        QVariantList list;
        const int n = rng.bounded(6);
        for (int i = 0; i < n; ++i)
            list << randomValue(rng, depth + 1);
        return list;
    }
    }
}

// Same type (integers all count as 64-bit) and same value; doubles compared bit for bit.
bool sameBits(double a, double b)
{
    // Comparing memory tells 0.0 from -0.0, which == treats as equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double:
        return sameBits(a.toDouble(), b.toDouble());
    case QMetaType::QPointF:
        return sameBits(a.toPointF().x(), b.toPointF().x()) && sameBits(a.toPointF().y(), b.toPointF().y());
    case QMetaType::QRectF:
    case QMetaType::QLineF:
        // Here 0.0 and -0.0 count as equal. In the test on Python's maps, the byte comparison of
        // the re-encoding still shows a lost sign.
        return a == b;
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        // Elements are compared by recursion, so doubles and points inside a list get the bitwise
        // comparison too.
        for (int i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i]))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

QList<QVariantMap> readMaps(const QByteArray &data)
{
    QList<QVariantMap> maps;
    WbMessageStream r;
    qsizetype at = 0;
    // A remainder shorter than the next header or body ends the loop without an error; the caller
    // notices through the number of maps.
    while (data.size() - at >= qsizetype(r.NeededBytes())) {
        const qsizetype n = qsizetype(r.NeededBytes());
        if (r.Feed(data.mid(at, n)))
            maps << r.ReadVariantMap();
        at += n;
    }
    return maps;
}

} // namespace

TEST(WbPythonCodec, PythonMapsDecodeHereAndReencodeToTheSameBytes)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("py.bin"), json = dir.filePath("py.json");
    QByteArray err;
    // Both files below come from this run, so a failed run ends the test and shows what Python
    // wrote to its error stream.
    ASSERT_EQ(telarix::test::runPython("whiteboard/wbcodec.py",
                                       {"generate", "20261214", "300", bin, json}, nullptr, {},
                                       60000, &err),
              0)
        << err.toStdString();
    QFile binFile(bin), jsonFile(json);
    ASSERT_TRUE(binFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    const QByteArray data = binFile.readAll();
    const QJsonArray expected = QJsonDocument::fromJson(jsonFile.readAll()).array();
    const QList<QVariantMap> maps = readMaps(data);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(maps.size(), expected.size());

    QByteArray again;
    for (int i = 0; i < maps.size(); ++i) {
        const QJsonObject want = expected.at(i).toObject();
        // Equal sizes together with a match for each wanted key rule out extra entries. A missing
        // key gives an invalid QVariant, whose type matches none of the wanted values.
        EXPECT_EQ(maps[i].size(), want.size()) << i;
        for (auto it = want.begin(); it != want.end(); ++it) {
            const QVariant wanted = fromDescription(it.value().toArray());
            EXPECT_TRUE(sameValue(maps[i].value(it.key()), wanted))
                << i << " " << it.key().toStdString() << " "
                << wbtest::describeValue(maps[i].value(it.key())).toStdString() << " vs "
                << wbtest::describeValue(wanted).toStdString();
        }
        WbMessageStream w;
        w.WriteVariantMap(maps[i]);
        again += w.Framed();
    }
    // Comparing whole outputs also covers what the value checks do not see, such as the order of
    // entries. EXPECT_TRUE keeps both byte arrays out of the failure text.
    EXPECT_TRUE(again == data) << "our re-encoding differs from the Python codec's bytes";
}

TEST(WbPythonCodec, OurMapsDecodeInPythonToTheSameValues)
{
    // The fixed seed makes runs repeatable. The order in which function arguments are evaluated is
    // left to the compiler, so another compiler may build different maps from it.
    QRandomGenerator rng(36);
    QByteArray data;
    QJsonArray description;
    for (int m = 0; m < 300; ++m) {
        QVariantMap map;
        const int n = rng.bounded(10);
        // The number keeps the key from being empty. A repeated key replaces the earlier value, so
        // the map can hold fewer than n entries.
        for (int i = 0; i < n; ++i)
            map.insert(randomText(rng) + QString::number(rng.bounded(100)), randomValue(rng, 0));
        WbMessageStream w;
        w.WriteVariantMap(map);
        data += w.Framed();
        QJsonObject obj;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            obj.insert(it.key(), toDescription(it.value()));
        description.append(obj);
    }
    // Declared before the files, so the directory is removed after they are destroyed.
    QTemporaryDir dir;
    QFile bin(dir.filePath("cpp.bin")), json(dir.filePath("cpp.json"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(data);
    // Closing writes out buffered data; Python opens the file by name and would otherwise find it
    // incomplete.
    bin.close();
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(QJsonDocument(description).toJson(QJsonDocument::Compact));
    json.close();
    QByteArray err;
    EXPECT_EQ(telarix::test::runPython("whiteboard/wbcodec.py",
                                       {"check", bin.fileName(), json.fileName()}, nullptr, {},
                                       60000, &err),
              0)
        << err.toStdString();
}
