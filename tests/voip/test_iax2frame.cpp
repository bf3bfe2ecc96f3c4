/*
 * Pins the IAX2 wire format by comparing encoded frames with literal datagrams and by decoding
 * datagrams back into fields. Tests write the expected bytes out by hand, so an encoder and a
 * decoder that share the same mistake still fail. Refusals are checked on both sides: fields that
 * do not fit the format give no datagram, and malformed datagrams give no frame. The tests share
 * no state and can run in any order.
 */
#include "voip/iax2frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telarix::voip::iax2;

namespace {

// Takes ints so that values above 0x7f and character literals can mix in one list. Appending byte
// by byte keeps zeros, which a C string literal would end at.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(char(v));
    return out;
}

std::optional<Datagram> decode(const std::string& wire)
{
    return decodeDatagram(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
}

} // namespace

TEST(Iax2Frame, SubclassForms)
{
    // An empty wire means the value has no one-byte form.
    struct Row { uint32_t value; std::optional<uint8_t> wire; };
    // Values up to 0x7f travel as themselves. Above that only powers of two fit, as 0x80 plus the
    // exponent: 512 is 2^9, so 0x89. 300 has several bits set and is refused.
    const Row rows[] = {
        {0, 0x00}, {1, 0x01}, {0x7f, 0x7f},
        {0x80, 0x87}, {256, 0x88}, {512, 0x89}, {1024, 0x8a}, {0x80000000u, 0x9f},
        {0x81, std::nullopt}, {300, std::nullopt}, {526, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(encodeSubclass(row.value), row.wire);
        if (row.wire) {
            EXPECT_EQ(decodeSubclass(*row.wire), row.value);
        }
    }
    // Power-of-two bytes decode to their value even where a direct byte would have done.
    EXPECT_EQ(decodeSubclass(0x82), 4u);
    // The low seven bits are the exponent: 0xa0 asks for 2^32, which overflows 32 bits.
    EXPECT_EQ(decodeSubclass(0xa0), std::nullopt);
    EXPECT_EQ(decodeSubclass(0xff), std::nullopt);
}

TEST(Iax2Frame, FullFrameBytes)
{
    FullFrame f;
    f.sourceCall = 0x1234;
    f.destinationCall = 0x0042;
    f.retransmitted = true;
    f.timestamp = 0x01020304;
    f.oseqno = 5;
    f.iseqno = 7;
    f.type = FrameType::Iax;
    f.subclass = uint32_t(IaxCommand::New);
    IeList ies;
    ies.addU16(Ie::Version, 2).add(Ie::CalledNumber, "100").addU32(Ie::Format, 512);
    ies.serialize(f.payload);
    const std::optional<std::string> wire = encodeFullFrame(f);
    ASSERT_TRUE(wire);
    // The top bit of the first word marks a full frame, so call 0x1234 becomes 0x92 0x34. The top
    // bit of the second marks a retransmission, so 0x0042 becomes 0x80 0x42. Numbers are
    // big-endian, and each element is type, length, data.
    EXPECT_EQ(*wire, bytes({0x92, 0x34, 0x80, 0x42, 1, 2, 3, 4, 5, 7, 0x06, 0x01,
                            0x0b, 2, 0, 2, 0x01, 3, '1', '0', '0', 0x09, 4, 0, 0, 2, 0}));

    const std::optional<Datagram> back = decode(*wire);
    ASSERT_TRUE(back && back->full);
    const FullFrame& g = *back->full;
    EXPECT_EQ(g.sourceCall, 0x1234);
    EXPECT_EQ(g.destinationCall, 0x42);
    EXPECT_TRUE(g.retransmitted);
    EXPECT_EQ(g.timestamp, 0x01020304u);
    EXPECT_EQ(g.oseqno, 5);
    EXPECT_EQ(g.iseqno, 7);
    EXPECT_TRUE(g.isIax(IaxCommand::New));
    const std::optional<IeList> parsed = IeList::parse(reinterpret_cast<const uint8_t*>(g.payload.data()), g.payload.size());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->elements().size(), 3u);
    EXPECT_EQ(parsed->u16(Ie::Version), 2);
    EXPECT_EQ(parsed->text(Ie::CalledNumber), "100");
    EXPECT_EQ(parsed->u32(Ie::Format), 512u);
    // Width checks: a 2-byte element is no 4-byte number, and absent elements are nullopt.
    EXPECT_EQ(parsed->u32(Ie::Version), std::nullopt);
    EXPECT_EQ(parsed->text(Ie::Cause), std::nullopt);
}

TEST(Iax2Frame, VoiceSubclassAndMiniFrame)
{
    FullFrame f;
    f.sourceCall = 1;
    f.type = FrameType::Voice;
    f.subclass = 512;
    f.payload = "abc";
    const std::optional<std::string> wire = encodeFullFrame(f);
    ASSERT_TRUE(wire);
    // Byte 11 is the last of the 12-byte header, just before the payload.
    EXPECT_EQ(uint8_t((*wire)[11]), 0x89);

    // The largest 15-bit call number leaves the top bit clear, which is what tells a mini frame
    // from a full one.
    MiniFrame m{0x7fff, 0xfffe, "xyz"};
    const std::optional<std::string> mini = encodeMiniFrame(m);
    ASSERT_TRUE(mini);
    EXPECT_EQ(*mini, bytes({0x7f, 0xff, 0xff, 0xfe, 'x', 'y', 'z'}));
    const std::optional<Datagram> back = decode(*mini);
    ASSERT_TRUE(back && back->mini);
    EXPECT_EQ(back->mini->sourceCall, 0x7fff);
    EXPECT_EQ(back->mini->timestamp, 0xfffe);
    EXPECT_EQ(back->mini->payload, "xyz");
}

TEST(Iax2Frame, UnencodableFramesRefused)
{
    FullFrame f;
    f.type = FrameType::Voice;
    // 4 is encodable, so the first two refusals can only come from the source call.
    f.subclass = 4;
    EXPECT_FALSE(encodeFullFrame(f)) << "source call 0";
    f.sourceCall = 0x8000;
    EXPECT_FALSE(encodeFullFrame(f)) << "source call above 15 bits";
    f.sourceCall = 1;
    f.subclass = 526;
    EXPECT_FALSE(encodeFullFrame(f)) << "subclass with no wire form";
    EXPECT_FALSE(encodeMiniFrame(MiniFrame{0, 0, {}}));
}

TEST(Iax2Frame, MalformedDatagramsDropped)
{
    // A valid header for source call 1, so the rows that append to it can fail only on their
    // elements.
    const std::string header = bytes({0x80, 0x01, 0x00, 0x02, 0, 0, 0, 9, 0, 0, 0x06, 0x0d});
    struct Row { const char* what; std::string wire; };
    const std::vector<Row> rows = {
        {"empty", {}},
        {"shorter than a mini header", bytes({0x00, 0x01, 0x00})},
        {"full bit but short header", bytes({0x80, 0x01, 0, 2, 0, 0, 0, 9, 0, 0, 6})},
        {"zero source call", bytes({0x80, 0x00, 0, 2, 0, 0, 0, 9, 0, 0, 6, 1})},
        {"subclass exponent past 31", bytes({0x80, 0x01, 0, 2, 0, 0, 0, 9, 0, 0, 2, 0xa0})},
        {"meta frame", bytes({0x00, 0x00, 0x80, 0x01, 1, 2})},
        {"element type without length", header + bytes({0x06})},
        {"element longer than frame", header + bytes({0x06, 5, 'a', 'b'})},
        {"second element cut short", header + bytes({0x06, 1, 'a', 0x07, 3, 'x'})},
    };
    // One bad element drops the whole datagram, even after a good one: in the last row 0x07
    // announces three bytes and one follows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(decode(row.wire));
    }
    // The same header with well-formed elements (including an empty one) parses.
    const std::optional<Datagram> ok = decode(header + bytes({0x06, 1, 'a', 0x07, 0}));
    ASSERT_TRUE(ok && ok->full);
    EXPECT_TRUE(ok->full->isIax(IaxCommand::RegReq));
    // Non-IAX payloads are opaque, so a voice frame never fails on its data.
    EXPECT_TRUE(decode(bytes({0x80, 0x01, 0, 2, 0, 0, 0, 9, 0, 0, 2, 0x04, 0x06, 9})));
}

TEST(Iax2Frame, ElementTextCutAtLimit)
{
    IeList ies;
    ies.add(Ie::CallingName, std::string(300, 'n'));
    std::string wire;
    ies.serialize(wire);
    // The length field is one byte, so 300 characters are cut to 255 behind the two-byte element
    // header.
    ASSERT_EQ(wire.size(), 2u + 255u);
    EXPECT_EQ(uint8_t(wire[1]), 255);
    // The explicit length of 10 keeps the embedded NUL and the text after it in the input.
    EXPECT_EQ(payloadText(std::string("hello\0junk", 10)), "hello");
    EXPECT_EQ(payloadText("plain"), "plain");
}

// The two arguments are hashed as one run with no separator, and the digest comes back as
// lowercase hex.
TEST(Iax2Frame, Md5ResponseMatchesKnownDigest)
{
    // md5("abc") = 900150983cd24fb0d6963f7d28e17f72
    EXPECT_EQ(md5Response("a", "bc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Iax2Frame, UnsequencedCommands)
{
    FullFrame f;
    f.type = FrameType::Iax;
    for (IaxCommand c : {IaxCommand::Ack, IaxCommand::Inval, IaxCommand::Vnak, IaxCommand::TxCnt, IaxCommand::TxAcc}) {
        f.subclass = uint32_t(c);
        EXPECT_TRUE(isUnsequenced(f)) << int(c);
    }
    for (IaxCommand c : {IaxCommand::New, IaxCommand::Ping, IaxCommand::Pong, IaxCommand::LagRq}) {
        f.subclass = uint32_t(c);
        EXPECT_FALSE(isUnsequenced(f)) << int(c);
    }
    // The subclass number is still that of Ack, but under another frame type it means something
    // else, so the type must be checked too.
    f.type = FrameType::Control;
    f.subclass = uint32_t(IaxCommand::Ack);
    EXPECT_FALSE(isUnsequenced(f));
}
