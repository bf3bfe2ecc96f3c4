// The QEP palette: exact and tolerant colour matching, the hash table's probe sequence, the
// built-in kinds and the palette section in its three forms.

#include "capture/palette.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <functional>
#include <random>
#include <vector>

using ZB::Palette;

namespace {

// The exact-colour table written out plainly: 65536 slots, probed from the colour's first slot
// downwards in steps of 15 for at most 257 slots. The palette's quicker structures must give the
// same index, counts and error for every colour.
class PlainExactTable
{
public:
    struct Result
    {
        zbuint16 index;
        bool aborted;
    };

    Result Add(uchar c0, uchar c1, uchar c2)
    {
        const zbuint32 key = 0x80000000u | zbuint32(c0) << 16 | zbuint32(c1) << 8 | c2;
        zbuint16 slot = zbuint16((c0 << 7) | (c1 << 2) | (c2 >> 3));
        for (int probe = 0; probe <= 256; ++probe, slot = zbuint16(slot - 15)) {
            if (m_keys[slot] == key) {
                if (m_indices[slot] < m_counts.size())
                    ++m_counts[m_indices[slot]];
                return {m_indices[slot], false};
            }
            if (m_keys[slot] == 0) {
                if (m_next == 0xFFFF)
                    return {0xFFFF, true};
                m_keys[slot] = key;
                m_indices[slot] = m_next;
                bool aborted = false;
                if (m_counts.size() < 4096)
                    m_counts.push_back(1);
                else
                    aborted = true;
                return {m_next++, aborted};
            }
        }
        return {0xFFFF, true};
    }
    const std::vector<int> &Counts() const { return m_counts; }

private:
    std::vector<zbuint32> m_keys = std::vector<zbuint32>(65536, 0);
    std::vector<zbuint16> m_indices = std::vector<zbuint16>(65536, 0);
    std::vector<int> m_counts;
    zbuint16 m_next = 0;
};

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

TEST(Palette, ExactTableAnswersAsThePlainProbeSequence)
{
    // One palette object serves every round, so its reset is checked as well.
    Palette p;
    struct Round
    {
        const char *name;
        int colours;
        bool refuses;   // some colour gets no index, or no entry
        std::function<void(std::mt19937 &, uchar *)> make;
    };
    const Round rounds[] = {
        {"scattered", 6000, true, [](std::mt19937 &r, uchar *c) { c[0] = uchar(r()), c[1] = uchar(r()), c[2] = uchar(r()); }},
        // c0 = 0xFF and c1 = 0xFF, 0xDF, ... 0x1F give the first slots 0x7FFC to 0x7FFF only: their
        // sequences fill up and later colours find no room.
        {"four first slots", 2000, true,
         [](std::mt19937 &r, uchar *c) { c[0] = 0xFF, c[1] = uchar((r() % 8) << 5 | 0x1F), c[2] = uchar(r()); }},
        {"photo grain", 3000, false,
         [](std::mt19937 &r, uchar *c) {
             for (int k = 0; k < 3; ++k)
                 c[k] = uchar(100 + k * 20 + int(r() % 25));
         }},
        // Few colours, many repeats in runs, as on a user interface.
        {"runs", 8000, false,
         [](std::mt19937 &r, uchar *c) {
             static uchar last[3] = {0, 0, 0};
             if (r() % 8 == 0)
                 last[0] = uchar(r() % 4 * 60), last[1] = uchar(r() % 3 * 90), last[2] = uchar(r() % 2 * 200);
             c[0] = last[0], c[1] = last[1], c[2] = last[2];
         }},
        // The crowded colours again, each twice in a row: a refused colour stays refused.
        {"crowded pairs", 4000, true,
         [](std::mt19937 &r, uchar *c) {
             static uchar last[3] = {0, 0, 0};
             static bool again = false;
             if (!again)
                 last[0] = 0xFF, last[1] = uchar((r() % 8) << 5 | 0x1F), last[2] = uchar(r());
             again = !again;
             c[0] = last[0], c[1] = last[1], c[2] = last[2];
         }},
    };
    std::mt19937 rng(77);
    for (const Round &round : rounds) {
        SCOPED_TRACE(round.name);
        p.Reset();
        PlainExactTable plain;
        bool anyAborted = false;
        for (int i = 0; i < round.colours; ++i) {
            uchar c[3];
            round.make(rng, c);
            const PlainExactTable::Result expected = plain.Add(c[0], c[1], c[2]);
            anyAborted = anyAborted || expected.aborted;
            ASSERT_EQ(p.AddColour(c[0], c[1], c[2]), expected.index) << "colour " << i;
            ASSERT_EQ(p.GetError() == E_ABORT, anyAborted) << "colour " << i;
        }
        EXPECT_EQ(anyAborted, round.refuses);
        ASSERT_EQ(p.GetCount(), int(plain.Counts().size()));
        for (int i = 0; i < p.GetCount(); ++i)
            ASSERT_EQ(p.GetEntry(i).count, zbuint16(plain.Counts()[std::size_t(i)])) << "entry " << i;
    }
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
