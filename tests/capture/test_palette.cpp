// The QEP palette: exact and tolerant colour matching, the hash table's probe sequence, the
// built-in kinds and the palette section in its three forms.

#include "capture/palette.h"

#include <gtest/gtest.h>

#include <QByteArray>

using ZB::Palette;

namespace {

HRESULT ReadSection(Palette &p, const QByteArray &bytes, int *consumed = nullptr)
{
    const uchar *cursor = reinterpret_cast<const uchar *>(bytes.constData());
    zbuint32 left = zbuint32(bytes.size());
    int read = 0;
    const HRESULT hr = p.Read(&cursor, &left, &read);
    if (consumed)
        *consumed = read;
    return hr;
}

QByteArray WriteSection(Palette &p, zbuint32 room, HRESULT *hr)
{
    QByteArray buffer(int(room), '\0');
    uchar *cursor = reinterpret_cast<uchar *>(buffer.data());
    int written = 0;
    *hr = p.Write(&cursor, &room, &written);
    return buffer.left(written);
}

} // namespace

TEST(Palette, ExactAddReturnsSameIndex)
{
    Palette p;
    EXPECT_EQ(p.AddColour(0x10, 0x20, 0x30), 0);
    EXPECT_EQ(p.AddColour(0x10, 0x20, 0x30), 0);
    EXPECT_EQ(p.GetCount(), 1);
    EXPECT_EQ(p.AddColour(0x10, 0x20, 0x31), 1);
    EXPECT_EQ(p.GetEntry(0).count, 2);
    EXPECT_EQ(p.GetError(), S_OK);
}

TEST(Palette, ProbesThatWrapStayInsideTheTable)
{
    // (0,3,16) and (0,3,17) share first slot 14; the second probe of the second colour wraps to
    // slot 65535. Many colours of one first slot walk the whole probe sequence.
    Palette p;
    EXPECT_EQ(p.AddColour(0, 3, 16), 0);
    EXPECT_EQ(p.AddColour(0, 3, 17), 1);
    EXPECT_EQ(p.AddColour(0, 3, 17), 1);
    for (int c = 16; c < 24; ++c)
        p.AddColour(0, 3, uchar(c));
    EXPECT_EQ(p.GetCount(), 8);
    EXPECT_EQ(p.GetError(), S_OK);
    EXPECT_EQ(p.FindIndex(0, 3, 23), 7);
}

TEST(Palette, FullPaletteRecordsAbort)
{
    Palette p;
    // Distinct first slots (c0 in bits 7-14, c2 / 8 in bits 0-4), so only the entry limit binds.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(p.AddColour(uchar(i), 0, uchar((i >> 8) << 3)), zbuint16(i));
    EXPECT_EQ(p.GetError(), S_OK);
    EXPECT_EQ(p.AddColour(0xFF, 0xFF, 0xFF), 4096);
    EXPECT_EQ(p.GetCount(), 4096);
    EXPECT_EQ(p.GetError(), E_ABORT);
    // Known colours are still found.
    EXPECT_EQ(p.AddColour(5, 0, 0), 5);
    EXPECT_EQ(p.GetEntry(5).count, 2);
    p.Reset();
    EXPECT_EQ(p.GetError(), S_OK);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(p.GetKind(), -1);

    Palette t;
    t.SetTolerance(1);
    for (int i = 0; i < 4096; ++i)
        t.AddColour(uchar((i >> 6) * 4), uchar((i & 63) * 4), 0);
    EXPECT_EQ(t.GetCount(), 4096);
    EXPECT_EQ(t.AddColour(0, 0, 200), 0);
    EXPECT_EQ(t.GetError(), E_ABORT);
}

TEST(Palette, CrowdedProbeSequenceRunsOutOfRoom)
{
    // Colours whose first slots overlap fill one neighbourhood of the table; after 257 probes
    // the colour is refused with 0xFFFF instead of probing further.
    Palette p;
    int refused = 0;
    for (int i = 0; i < 4096; ++i)
        refused += p.AddColour(uchar(i >> 8), uchar(i), 0x55) == 0xFFFF;
    EXPECT_GT(refused, 0);
    EXPECT_EQ(p.GetError(), E_ABORT);
    EXPECT_EQ(p.GetCount(), 4096 - refused);
}

TEST(Palette, ToleranceMatching)
{
    Palette p;
    p.AddColour(11, 19, 30);
    zbuint16 pos = 99;
    EXPECT_EQ(p.FindColour(10, 20, 30, &pos), nullptr);
    EXPECT_EQ(pos, 0);   // a palette of one entry reports position 0
    p.SetTolerance(1);
    ASSERT_NE(p.FindColour(10, 20, 30, &pos), nullptr);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(p.AddColour(10, 20, 30), 0);
    EXPECT_EQ(p.GetEntry(0).count, 2);
    EXPECT_EQ(p.AddColour(13, 20, 30), 1);
    EXPECT_EQ(p.FindColour(100, 100, 100, &pos), nullptr);
    EXPECT_EQ(pos, 2);
}

TEST(Palette, BuiltInKinds)
{
    Palette p;
    struct Row { int kind, count, entry; uchar c0, c1, c2; };
    const Row rows[] = {{0, 216, 0, 0, 0, 0},       {0, 216, 1, 0, 0, 0x33},     {0, 216, 215, 0xFF, 0xFF, 0xFF},
                        {1, 256, 9, 0xA6, 0xCA, 0xF0}, {1, 256, 255, 0xFF, 0xFF, 0xFF}, {1, 256, 233, 0xA5, 0x00, 0x21},
                        {2, 16, 8, 0x80, 0x80, 0x80},  {3, 16, 10, 0xAA, 0xAA, 0xAA}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kind);
        ASSERT_EQ(p.LoadKind(r.kind), S_OK);
        EXPECT_EQ(p.GetCount(), r.count);
        EXPECT_EQ(p.GetKind(), r.kind);
        const ZB::PaletteEntry &e = p.GetEntry(r.entry);
        EXPECT_EQ(QByteArray::fromStdString(std::string{char(e.c0), char(e.c1), char(e.c2)}), QByteArray::fromStdString(std::string{char(r.c0), char(r.c1), char(r.c2)}));
    }
    EXPECT_EQ(p.LoadKind(4), E_NOTIMPL);
    EXPECT_EQ(p.GetCount(), 0);
}

TEST(Palette, ReadSections)
{
    Palette p;
    int consumed = 0;
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("010000"), &consumed), S_OK);
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("010000")), S_FALSE);
    EXPECT_EQ(p.GetCount(), 216);
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("090300")), S_OK);
    EXPECT_EQ(p.GetFlags(), 0x09);
    EXPECT_EQ(p.GetCount(), 16);

    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("010400")), E_NOTIMPL);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("0100")), E_ABORT);
    EXPECT_EQ(ReadSection(p, QByteArray()), E_ABORT);
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("0400020102030405")), E_ABORT);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("040000")), E_ABORT);
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("0400")), E_ABORT);
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("04")), E_INVALIDARG);
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("080001112233")), E_NOTIMPL);

    // Bit 1 wins over bit 2 when reading.
    EXPECT_EQ(ReadSection(p, QByteArray::fromHex("060001" "7C00" "FFFF"), &consumed), S_OK);
    EXPECT_EQ(consumed, 5);
    EXPECT_EQ(p.GetEntry(0).c0, 0xF8);

    // A count beyond 4096 keeps the first 4096 entries and records the overflow.
    QByteArray big = QByteArray::fromHex("041001");
    big += QByteArray(4097 * 3, '\x01');
    EXPECT_EQ(ReadSection(p, big, &consumed), S_OK);
    EXPECT_EQ(consumed, 3 + 4097 * 3);
    EXPECT_EQ(p.GetCount(), 4096);
    EXPECT_EQ(p.GetError(), E_ABORT);
}

TEST(Palette, WriteSectionsRoundTrip)
{
    Palette p;
    p.AddColour(0xFF, 0x80, 0x07);
    p.AddColour(0x01, 0x02, 0x03);
    HRESULT hr = S_OK;

    p.SetFlags(0x06);   // writing takes bit 2 first
    EXPECT_EQ(WriteSection(p, 64, &hr).toHex(), QByteArray("060002ff8007010203"));
    EXPECT_EQ(hr, S_OK);
    p.SetFlags(0x02);
    EXPECT_EQ(WriteSection(p, 64, &hr).toHex(), QByteArray("0200027e000000"));
    EXPECT_EQ(WriteSection(p, 6, &hr).size(), 0);
    EXPECT_EQ(hr, E_ABORT);
    p.SetFlags(0x09);
    p.SetKind(3);
    EXPECT_EQ(WriteSection(p, 3, &hr).toHex(), QByteArray("090300"));
    p.SetFlags(0x08);
    WriteSection(p, 64, &hr);
    EXPECT_EQ(hr, E_NOTIMPL);
    uchar *nullCursor = nullptr;
    zbuint32 room = 10;
    int written = 0;
    EXPECT_EQ(p.Write(&nullCursor, &room, &written), E_INVALIDARG);
    uchar one[1];
    uchar *cursor = one;
    room = 0;
    EXPECT_EQ(p.Write(&cursor, &room, &written), E_INVALIDARG);

    // 3-byte form written and read back.
    p.SetFlags(0x14);
    const QByteArray section = WriteSection(p, 64, &hr);
    Palette q;
    ASSERT_EQ(ReadSection(q, section), S_OK);
    ASSERT_EQ(q.GetCount(), 2);
    EXPECT_EQ(q.GetEntry(0).c1, 0x80);
    EXPECT_EQ(q.GetFlags(), 0x14);
}
