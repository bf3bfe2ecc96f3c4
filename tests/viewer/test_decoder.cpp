// Behaviour of the screen update decoder over hand-built records: record framing across packets,
// geometry checks, error reporting, and the recovery paths for refused or cut-off tiles.

#include "decodertestutil.h"

#include "viewer/fullframezipdecoder.h"
#include "viewer/zlibdecoder.h"
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace telarix::test;
using ZB::FullFrameZipDecoder;

namespace {

// Flag for a packet that opens with a new record. Tests pass 0 instead for a packet that carries
// on where the previous one stopped.
constexpr uchar kStart = 4;

// Builds unpadded tile pixels with every byte equal, so any pixel read back from the frame shows
// which tile painted it.
QByteArray SolidTile(int w, int h, int bpp, uchar value)
{
    // Here bpp counts bits, and the product is formed before the division: 4 x 2 at 24 bits gives
    // 192 / 8 = 24 bytes.
    return QByteArray(w * h * bpp / 8, char(value));
}

// The fixed seed yields the same bytes on every run, so packet cuts made at fixed offsets stay
// reproducible.
QByteArray NoiseTile(int bytes, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b(bytes, '\0');
    for (auto &c : b)
        c = char(rng.bounded(256));
    return b;
}

// One sink serves as both of the decoder's receivers, so every callback lands in a single
// recording. Calls to Feed share one decoder, and its state carries over from packet to packet
// within a test. An ASSERT that fails inside SmallFormat leaves only that helper, not the calling
// test.
struct DecoderFixture : ::testing::Test
{
    // Must stay declared before the decoder, which is given its address: members are built in this
    // order and destroyed in reverse.
    RecordingSink sink;
    FullFrameZipDecoder decoder{&sink, &sink, QStringLiteral("test")};

    // Hands over one packet and returns the decoder's result. Continuation packets must pass 0
    // explicitly, because the default announces a record start.
    HRESULT Feed(const QByteArray &data, uchar flags = kStart)
    {
        return decoder.Decode(U(data), zbuint32(data.size()), flags);
    }
    // 128 x 64: every tile is 4 x 2 pixels.
    void SmallFormat(int depth = 24) { ASSERT_EQ(Feed(DisplayFormat(depth, 128, 64)), S_OK); }
    // Copies one pixel's raw bytes out of the frame. Here bpp counts bytes, unlike in SolidTile. A
    // frame must exist and the position must lie inside it, since nothing is checked.
    QByteArray FramePixel(int x, int y, int bpp = 3) const
    {
        // Rows follow each other without padding: at 128 pixels and 3 bytes, row 1 starts at byte
        // 384.
        const int stride = decoder.GetFrameWidth() * bpp;
        return QByteArray(reinterpret_cast<const char *>(decoder.GetFrame()) + y * stride + x * bpp, bpp);
    }
};

} // namespace

// Pins the buffer's life cycle: it exists right after construction, goes away with Uninitialize,
// and comes back at the same size with Initialize.
TEST_F(DecoderFixture, FreshDecoderHasInputBufferAndNoFrame)
{
    EXPECT_EQ(decoder.GetInputCapacity(), 65664u);
    EXPECT_EQ(decoder.GetFrame(), nullptr);
    EXPECT_EQ(decoder.GetFrameWidth(), 0);
    EXPECT_EQ(decoder.Uninitialize(), S_FALSE);
    EXPECT_EQ(decoder.GetInputCapacity(), 0u);
    EXPECT_EQ(decoder.Initialize(), S_OK);
    EXPECT_EQ(decoder.GetInputCapacity(), 65664u);
}

// The record asks for a 16 x 16 grid, yet the sink must be told 32 x 32, so the grid is worked out
// from the display size alone.
TEST_F(DecoderFixture, DisplayFormatIgnoresGridFieldsAndStartsBlack)
{
    ASSERT_EQ(Feed(DisplayFormat(24, 1440, 900, 16, 16)), S_OK);
    EXPECT_EQ(sink.lastSize, QSize(1440, 900));
    EXPECT_EQ(sink.lastBpp, 24);
    // Columns, rows, tile width and height, then the size of the last column and row, which take
    // up the remainder: 31 * 44 + 76 = 1440 and 31 * 28 + 32 = 900.
    EXPECT_EQ(sink.grid, (QList<int>{32, 32, 44, 28, 76, 32}));
    ASSERT_NE(decoder.GetFrame(), nullptr);
    ASSERT_EQ(decoder.GetFrameBytes(), 1440u * 900u * 3u);
    const QByteArray frame(reinterpret_cast<const char *>(decoder.GetFrame()), int(decoder.GetFrameBytes()));
    EXPECT_EQ(frame.count('\0'), frame.size());
}

// A format that changes nothing must not reallocate or clear the picture, because tiles already
// painted have to survive it. The sink is still told each time.
TEST_F(DecoderFixture, RepeatedFormatKeepsFrameButNotifies)
{
    SmallFormat();
    const uchar *frame = decoder.GetFrame();
    const QByteArray tile = SolidTile(4, 2, 24, 0x55);
    ASSERT_EQ(Feed(TileRecord(2, 0, false, Deflate(tile))), S_OK);
    // The 6-byte form with the same geometry.
    ASSERT_EQ(Feed(DisplayFormat(24, 128, 64).left(6)), S_OK);
    EXPECT_EQ(sink.displayChanges, 2);
    EXPECT_EQ(decoder.GetFrame(), frame);
    EXPECT_EQ(FramePixel(0, 0), QByteArray(3, char(0x55)));
}

TEST_F(DecoderFixture, RefusesGeometryOutsideLimits)
{
    struct Row { int depth, width, height; };
    // Each row breaks one limit: an unknown depth, a zero side, or a side above 16384. The row
    // with 16385 is over by a single pixel.
    const Row rows[] = {{7, 100, 100}, {0, 100, 100}, {24, 0, 100}, {24, 100, 0}, {24, 16385, 100},
                        {32, 100, 65535}, {48, 100, 100}};
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2x%3").arg(r.depth).arg(r.width).arg(r.height).toStdString());
        EXPECT_EQ(Feed(DisplayFormat(r.depth, r.width, r.height)), E_FAIL);
        EXPECT_EQ(decoder.GetFrame(), nullptr);
    }
    // Seven refusals give one report, so a stream that keeps sending bad formats can't flood the
    // sink.
    EXPECT_EQ(sink.unsupported, 1);
    EXPECT_EQ(sink.displayChanges, 0);
    // The largest accepted side.
    EXPECT_EQ(Feed(DisplayFormat(8, 16384, 2)), S_OK);
    EXPECT_EQ(decoder.GetFrameBytes(), 16384u * 2u);
}

// A display is bounded by its area as well as by each side: 16384 x 16384 at 32 bits is a
// gigabyte per picture. The largest real desktops (an 8K screen, four 4K screens in a row) pass;
// anything larger is refused with one log line, however often it comes.
TEST_F(DecoderFixture, RefusesDisplaysLargerThanAnyRealDesktop)
{
    ProgramLog::Instance()->Open(false, LogMinimum);
    // The spy has to be connected before the first refused format, since the single log line is
    // written on that one.
    QSignalSpy lines(ProgramLog::Instance(), &ProgramLog::SignalAddMessage);
    struct Row { int width, height; };
    // The second and third rows sit just above the area limit: 16384 x 2161 is 35,405,824 pixels
    // and 8193 x 4320 is 35,393,760, while the accepted 16384 x 2160 and 8192 x 4320 both come to
    // 35,389,440.
    const Row refused[] = {{16384, 16384}, {16384, 2161}, {8193, 4320}, {10000, 10000}};
    for (int round = 0; round < 3; ++round) {
        for (const Row &r : refused) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(r.width).arg(r.height).toStdString());
            EXPECT_EQ(Feed(DisplayFormat(32, r.width, r.height)), E_FAIL);
            EXPECT_EQ(decoder.GetFrame(), nullptr);
        }
    }
    ProgramLog::Instance()->Close();
    QStringList seen;
    for (const QList<QVariant> &l : lines)
        seen << l.at(0).toString();
    // Twelve refusals, three rounds of four sizes, leave one line, and it names the first size
    // refused.
    EXPECT_EQ(seen.filter(QStringLiteral("Screen update: display format 16384 x 16384 at 32 bits refused")).size(), 1)
        << seen.join(QLatin1Char('\n')).toStdString();
    // The looser filter catches a line about any of the other sizes, which the exact text above
    // would miss.
    EXPECT_EQ(seen.filter(QStringLiteral("refused")).size(), 1) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sink.displayChanges, 0);
    EXPECT_EQ(sink.unsupported, 1);

    // The largest real desktops still pass (8 bits, to keep the test's memory small).
    for (const Row r : {Row{16384, 2160}, Row{8192, 4320}, Row{7680, 4320}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(r.width).arg(r.height).toStdString());
        EXPECT_EQ(Feed(DisplayFormat(8, r.width, r.height)), S_OK);
        EXPECT_EQ(decoder.GetFrameBytes(), zbuint32(r.width) * zbuint32(r.height));
        EXPECT_EQ(sink.lastSize, QSize(r.width, r.height));
    }
}

// A format works with 6 bytes or in full, but a record cut at 5 or 12 bytes is refused without
// reaching the sink.
TEST_F(DecoderFixture, ShortFormatAndRegionRecordsFail)
{
    EXPECT_EQ(Feed(DisplayFormat(24, 128, 64).left(5)), E_FAIL);
    EXPECT_EQ(Feed(DisplayFormat(24, 128, 64).left(12)), E_FAIL);
    // Eight bytes, one short of a whole region: the low byte of the bottom edge is absent.
    EXPECT_EQ(Feed(QByteArray::fromHex("0B000A0014006E00")), E_FAIL);
    EXPECT_EQ(sink.displayChanges, 0);
    EXPECT_TRUE(sink.regions.isEmpty());
}

TEST_F(DecoderFixture, RegionWithTrailingBytesAndEnd)
{
    // The trailing bytes have the value 7, which is an unsupported record type when read as a
    // record. The zero count at the end of the test shows they were dropped with the region.
    ASSERT_EQ(Feed(QByteArray::fromHex("0B000A0014006E00DC") + QByteArray(20, '\x07')), S_OK);
    ASSERT_EQ(sink.regions.size(), 1);
    // Right and bottom are exclusive in the record (110 and 220), while QRect's corner points are
    // inclusive, hence 109 and 219.
    EXPECT_EQ(sink.regions[0], QRect(QPoint(10, 20), QPoint(109, 219)));
    EXPECT_EQ(Feed(QByteArray(1, '\x0C')), S_OK);
    EXPECT_EQ(sink.ends, 1);
    EXPECT_EQ(sink.unsupported, 0);
}

namespace {

// A region record: record type 11, then left, top, right and bottom, big-endian.
QByteArray RegionRecord(int left, int top, int right, int bottom)
{
    QByteArray r(9, '\0');
    r[0] = 11;
    const int v[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        // High byte first: 16385 becomes 40 01. Values up to 65535 fit the two bytes.
        r[1 + 2 * i] = char(v[i] >> 8);
        r[2 + 2 * i] = char(v[i]);
    }
    return r;
}

} // namespace

// Before any display format, a region may reach as far as a display format may (16384), no
// further: the window sizes its pictures from a region that encloses the display.
TEST_F(DecoderFixture, RegionEdgesAreCappedAtTheLargestDisplay)
{
    struct Row { int left, top, right, bottom; HRESULT result; };
    // Each of the four edges is tested, including left and top, so a check on right and bottom
    // alone would not pass. The limit itself, 16384, is allowed.
    const Row rows[] = {
        {0, 0, 16384, 16384, S_OK},      {16383, 16383, 16384, 16384, S_OK},
        {0, 0, 65535, 65535, E_FAIL},    {0, 0, 16385, 100, E_FAIL},
        {0, 0, 100, 16385, E_FAIL},      {16385, 0, 100, 100, E_FAIL},
        {0, 65535, 100, 100, E_FAIL},
    };
    int accepted = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2 to %3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom).toStdString());
        EXPECT_EQ(Feed(RegionRecord(r.left, r.top, r.right, r.bottom)), r.result);
        if (r.result == S_OK) {
            ++accepted;
            // Stops the test before last() could read an empty list or a region left by an earlier
            // row.
            ASSERT_EQ(sink.regions.size(), accepted);
            EXPECT_EQ(sink.regions.last(), QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
        }
    }
    EXPECT_EQ(sink.regions.size(), accepted);
    // A refused region is a failed record of a known type, so it must not be reported as
    // unsupported.
    EXPECT_EQ(sink.unsupported, 0);
}

// Once a display is announced, a region reaches no further than it.
TEST_F(DecoderFixture, RegionEdgesAreCappedAtTheAnnouncedDisplay)
{
    ASSERT_EQ(Feed(DisplayFormat(24, 100, 80)), S_OK);
    struct Row { int left, top, right, bottom; HRESULT result; };
    // Right 100 and bottom 80 are allowed because those edges are exclusive; one more on any edge
    // is refused.
    const Row rows[] = {
        {0, 0, 100, 80, S_OK},         {10, 10, 20, 20, S_OK},
        {0, 0, 16384, 16384, E_FAIL},  {0, 0, 101, 80, E_FAIL},
        {0, 0, 100, 81, E_FAIL},       {101, 0, 100, 80, E_FAIL},
        {0, 81, 100, 80, E_FAIL},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2 to %3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom).toStdString());
        EXPECT_EQ(Feed(RegionRecord(r.left, r.top, r.right, r.bottom)), r.result);
    }
    EXPECT_EQ(sink.regions.size(), 2);
}

// A tile cut into three packets must reach the sink once, when its last byte arrives, and not
// before.
TEST_F(DecoderFixture, TileGatheredAcrossPacketsDecodesOnce)
{
    ASSERT_EQ(Feed(DisplayFormat(24, 1024, 512)), S_OK);   // 32 x 16 tiles
    const QByteArray payload = Deflate(NoiseTile(32 * 16 * 3, 7), 0);
    // Guards the cuts below: with more than 500 payload bytes, the pieces of 105 and 200 bytes
    // still leave a real remainder for the third packet.
    ASSERT_GT(payload.size(), 500);
    const QByteArray record = TileRecord(2, 33, true, payload);
    Feed(record.left(105));
    Feed(record.mid(105, 200), 0);
    EXPECT_TRUE(sink.tiles.isEmpty());
    EXPECT_EQ(Feed(record.mid(305), 0), S_OK);
    ASSERT_EQ(sink.tiles.size(), 1);
    EXPECT_EQ(sink.tiles[0].number, 33);
    // Tile 33 is row 1, column 1 in a grid of 32 columns, so with 32 x 16 tiles it starts at (32,
    // 16).
    EXPECT_EQ(sink.tiles[0].rect, QRect(32, 16, 32, 16));
    EXPECT_TRUE(sink.tiles[0].last);
    // Counts the compressed payload only, without the record's header.
    EXPECT_EQ(sink.tiles[0].encodedBytes, zbuint32(payload.size()));
}

TEST_F(DecoderFixture, RecordStartAbandonsIncompleteTile)
{
    SmallFormat();
    const QByteArray first = TileRecord(2, 5, false, Deflate(SolidTile(4, 2, 24, 0x11)));
    // Five header bytes and three of payload, so the tile is left waiting for more when the next
    // record start comes.
    Feed(first.left(8));
    const QByteArray second = TileRecord(2, 6, false, Deflate(SolidTile(4, 2, 24, 0x22)));
    // A record start with byte 3 (then a zlib tile would follow in a real stream).
    ASSERT_EQ(Feed(second), S_OK);
    ASSERT_EQ(sink.tiles.size(), 1);
    EXPECT_EQ(sink.tiles[0].number, 6);
    // Tile 5 would begin at x = 5 * 4 = 20. It stays black, and dropping it is not counted as an
    // error.
    EXPECT_EQ(FramePixel(20, 0), QByteArray(3, '\0'));
    EXPECT_TRUE(sink.decodeErrors.isEmpty());
}

// The last tile is larger than the others, so its buffer and position must come from the remainder
// sizes and not from the regular 44 x 28.
TEST_F(DecoderFixture, LastTileUsesLastColumnAndRow)
{
    ASSERT_EQ(Feed(DisplayFormat(24, 1440, 900)), S_OK);
    const QByteArray tile = SolidTile(76, 32, 24, 0x40);
    ASSERT_EQ(Feed(TileRecord(2, 1023, true, Deflate(tile))), S_OK);
    ASSERT_EQ(sink.tiles.size(), 1);
    EXPECT_EQ(sink.tiles[0].rect, QRect(31 * 44, 31 * 28, 76, 32));
    EXPECT_EQ(sink.tiles[0].image.size(), QSize(76, 32));
    // Bottom right pixel of the tile, which is right only if the full 76 x 32 area was decoded
    // with the proper row length.
    EXPECT_EQ(sink.tiles[0].image.pixel(75, 31), qRgb(0x40, 0x40, 0x40));
}

TEST_F(DecoderFixture, InvalidTileNumberSkipsItsPayload)
{
    SmallFormat();
    ASSERT_EQ(Feed(TileRecord(2, 0, false, Deflate(SolidTile(4, 2, 24, 0x33)))), S_OK);
    // An out-of-grid tile followed, in the same packet, by a valid one: the refused tile's
    // payload must not be painted over tile 0, and the next tile still decodes.
    const QByteArray bad = TileRecord(2, 1024, false, Deflate(SolidTile(4, 2, 24, 0xEE)));
    const QByteArray good = TileRecord(2, 1, true, Deflate(SolidTile(4, 2, 24, 0x44)));
    EXPECT_EQ(Feed(bad + good), S_OK);
    EXPECT_EQ(sink.decodeErrors, QStringList{QStringLiteral("Invalid tile number")});
    ASSERT_EQ(sink.tiles.size(), 2);
    EXPECT_EQ(sink.tiles[1].number, 1);
    EXPECT_EQ(FramePixel(0, 0), QByteArray(3, char(0x33)));
    EXPECT_EQ(FramePixel(4, 0), QByteArray(3, char(0x44)));
}

// The decoder must remember across packets how much of a refused payload is left. The first packet
// holds the header and 95 of 300 bytes, so 205 more must be passed over before the good tile.
TEST_F(DecoderFixture, RefusedTilePayloadSpanningPacketsIsSkipped)
{
    SmallFormat();
    const QByteArray bad = TileRecord(4, 0x7FFF, false, NoiseTile(300, 3));
    const QByteArray good = TileRecord(2, 2, false, Deflate(SolidTile(4, 2, 24, 0x66)));
    Feed(bad.left(100));
    Feed(bad.mid(100) + good, 0);
    ASSERT_EQ(sink.tiles.size(), 1);
    EXPECT_EQ(sink.tiles[0].number, 2);
    // Had skipping stopped early, noise bytes would have been read as record types.
    EXPECT_EQ(sink.unsupported, 0);
}

// The header itself may be split, so its first bytes have to be kept until the next packet brings
// the rest.
TEST_F(DecoderFixture, TileHeaderCutAtPacketEndIsCompleted)
{
    SmallFormat();
    const QByteArray a = TileRecord(2, 3, false, Deflate(SolidTile(4, 2, 24, 0x12)));
    const QByteArray b = TileRecord(2, 4, true, Deflate(SolidTile(4, 2, 24, 0x34)));
    const QByteArray all = a + b;
    const int cut = int(a.size()) + 3;   // b's header split 3 + 2
    Feed(all.left(cut));
    Feed(all.mid(cut), 0);
    ASSERT_EQ(sink.tiles.size(), 2);
    EXPECT_EQ(sink.tiles[1].number, 4);
    EXPECT_TRUE(sink.tiles[1].last);
    EXPECT_TRUE(sink.decodeErrors.isEmpty());
    EXPECT_EQ(FramePixel(16, 0), QByteArray(3, char(0x34)));
}

// Without a display there is no tile geometry, but the length in the header is still used to step
// over the payload.
TEST_F(DecoderFixture, TileBeforeDisplayFormatIsSkipped)
{
    const QByteArray rec = TileRecord(2, 0, false, Deflate(SolidTile(4, 2, 24, 1)));
    EXPECT_EQ(Feed(rec), E_FAIL);
    // The payload (starting 0x78) is not taken as a record.
    EXPECT_EQ(sink.unsupported, 0);
    EXPECT_TRUE(sink.tiles.isEmpty());
}

// Only the first unsupported record goes to the sink, whose answer becomes the result. Later ones
// fail directly, even when the type differs.
TEST_F(DecoderFixture, UnsupportedRecordReportedOnce)
{
    const HRESULT first = Feed(QByteArray::fromHex("07000000"));
    EXPECT_EQ(first, S_OK);   // the sink's answer
    EXPECT_EQ(Feed(QByteArray::fromHex("07000000")), E_FAIL);
    EXPECT_EQ(Feed(QByteArray::fromHex("0D")), E_FAIL);
    EXPECT_EQ(sink.unsupported, 1);
    // An empty packet fails with or without the start flag.
    EXPECT_EQ(Feed(QByteArray(), 0), E_FAIL);
    EXPECT_EQ(Feed(QByteArray(), kStart), E_FAIL);
}

// Inflated data may fill the tile exactly, 16 * 16 * 3 = 768 bytes, but not exceed it by even one.
TEST_F(DecoderFixture, ZlibTileBeyondCapacityFails)
{
    ASSERT_EQ(Feed(DisplayFormat(24, 512, 512)), S_OK);   // 16 x 16 tiles, 768 bytes
    const QByteArray exact = Deflate(SolidTile(16, 16, 24, 9));
    EXPECT_EQ(Feed(TileRecord(2, 0, false, exact)), S_OK);
    const QByteArray tooLong = Deflate(QByteArray(769, '\x09'));
    EXPECT_EQ(Feed(TileRecord(2, 1, false, tooLong)), E_ABORT);
    EXPECT_EQ(Feed(TileRecord(2, 2, false, tooLong)), E_ABORT);
    // Two tiles failed in a row, yet only one error is recorded.
    EXPECT_EQ(sink.decodeErrors, QStringList{QString()});
    EXPECT_EQ(sink.tiles.size(), 1);
}

// A tile without payload is an error of its own and must not swallow the record behind it, so tile
// 1 still decodes.
TEST_F(DecoderFixture, ZeroLengthTileFailsWhenBytesFollow)
{
    SmallFormat();
    const QByteArray rec = TileHeader(2, 0, false, 0) + TileRecord(2, 1, false, Deflate(SolidTile(4, 2, 24, 5)));
    Feed(rec);
    EXPECT_EQ(sink.decodeErrors, QStringList{QString()});
    ASSERT_EQ(sink.tiles.size(), 1);
    EXPECT_EQ(sink.tiles[0].number, 1);
}

// The map holds 1024 bits, one per tile, with the highest bit of each byte first: 0x01 in byte 4
// is tile 4 * 8 + 7 = 39. The pixels of marked tiles follow one another in tile order. They go
// straight into the frame, with no tile callback.
TEST_F(DecoderFixture, FullFrameRecordUnpacksMarkedTiles)
{
    SmallFormat();
    QByteArray map(128, '\0');
    map[0] = char(0x80);   // tile 0
    map[4] = char(0x01);   // tile 39 = column 7, row 1
    const QByteArray pixels = SolidTile(4, 2, 24, 0xA1) + SolidTile(4, 2, 24, 0xB2);
    const QByteArray record = QByteArray(1, '\0') + map + Deflate(pixels);
    EXPECT_EQ(Feed(record), S_OK);
    EXPECT_EQ(FramePixel(0, 0), QByteArray(3, char(0xA1)));
    EXPECT_EQ(FramePixel(7 * 4, 2), QByteArray(3, char(0xB2)));
    EXPECT_TRUE(sink.tiles.isEmpty());
    EXPECT_TRUE(sink.decodeErrors.isEmpty());
}

// Unlike a single tile, a full frame is not gathered across packets: it fails at once when cut,
// and the late remainder must not raise a second error.
TEST_F(DecoderFixture, FullFrameContinuedInNextPacketFails)
{
    SmallFormat();
    QByteArray map(128, '\0');
    // Marks tiles 0 to 7, each 24 bytes, which matches the 8 * 24 bytes of noise.
    map[0] = char(0xFF);
    const QByteArray record = QByteArray(1, '\0') + map + Deflate(NoiseTile(8 * 24, 1), 0);
    EXPECT_EQ(Feed(record.left(record.size() - 20)), E_ABORT);
    Feed(record.right(20), 0);
    EXPECT_EQ(sink.decodeErrors.value(0), QStringLiteral("Error while inflating ZIP stream"));
    EXPECT_EQ(sink.decodeErrors.size(), 1);
}

// With null sinks the notifications return S_FALSE, while decoding itself still works and paints
// the frame. An unsupported record fails, as nobody is there to answer for it.
TEST(Decoder, WorksWithoutSinks)
{
    FullFrameZipDecoder decoder(nullptr, nullptr, QStringLiteral("quiet"));
    const QByteArray format = DisplayFormat(16, 128, 64);
    EXPECT_EQ(decoder.Decode(U(format), 16, kStart), S_FALSE);
    const QByteArray region = QByteArray::fromHex("0B000000000080004000");
    EXPECT_EQ(decoder.Decode(U(region), 9, kStart), S_FALSE);
    // A 4 x 2 tile at 16 bits is 16 bytes.
    const QByteArray tile = TileRecord(2, 0, false, Deflate(QByteArray(16, '\x7C')));
    EXPECT_EQ(decoder.Decode(U(tile), zbuint32(tile.size()), kStart), S_OK);
    EXPECT_EQ(decoder.GetFrame()[0], 0x7C);
    const QByteArray end(1, '\x0C');
    EXPECT_EQ(decoder.Decode(U(end), 1, kStart), S_FALSE);
    const QByteArray bad = QByteArray::fromHex("09");
    EXPECT_EQ(decoder.Decode(U(bad), 1, kStart), E_FAIL);
}

// The remaining payload belongs to a tile of the old geometry. Finishing it would put 4 x 2 pixels
// into a grid whose tiles are now 64 x 32.
TEST_F(DecoderFixture, FormatChangeAbandonsTileInProgress)
{
    SmallFormat();
    const QByteArray rec = TileRecord(2, 0, false, Deflate(SolidTile(4, 2, 24, 0x77)));
    Feed(rec.left(7));
    ASSERT_EQ(Feed(DisplayFormat(24, 2048, 1024)), S_OK);
    Feed(rec.mid(7), 0);
    EXPECT_TRUE(sink.tiles.isEmpty());
    EXPECT_EQ(decoder.GetFrame()[0], 0);
}

namespace {

// Returns an empty array if Qt can't write JPEG, because the writer's result is not checked here;
// callers should test for that.
QByteArray JpegOf(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.write(img);
    return jpeg;
}

// Packs two indices per byte, the first in the high half: 12 and 9 give C9. An odd count pads the
// last low half with 0, and indices must lie in 0 to 15.
QByteArray Nibbles(const QList<int> &indices)
{
    QByteArray out;
    for (int i = 0; i < indices.size(); i += 2)
        out += char(indices[i] << 4 | (i + 1 < indices.size() ? indices[i + 1] : 0));
    return out;
}

} // namespace

// The image has to match its tile exactly, so both a larger and a smaller one are refused. Three
// failures in a row leave one error, and the decoder stays usable.
TEST_F(DecoderFixture, JpegTilesRefusedWhenCutOrMisSized)
{
    SmallFormat();
    const QByteArray good = JpegOf(4, 2, qRgb(0, 0, 255));
    ASSERT_FALSE(good.isEmpty());
    // Cut in the middle.
    EXPECT_EQ(Feed(TileRecord(3, 0, false, good.left(good.size() / 2))), E_ABORT);
    // An image larger than its tile is refused before it is decompressed.
    EXPECT_EQ(Feed(TileRecord(3, 1, false, JpegOf(64, 64, qRgb(0, 0, 255)))), E_ABORT);
    EXPECT_EQ(Feed(TileRecord(3, 2, false, JpegOf(2, 2, qRgb(0, 0, 255)))), E_ABORT);
    EXPECT_TRUE(sink.tiles.isEmpty());
    EXPECT_EQ(sink.decodeErrors, QStringList{QString()});
    EXPECT_EQ(FramePixel(4, 0), QByteArray(3, '\0'));
    // The next tile decodes normally.
    EXPECT_EQ(Feed(TileRecord(3, 3, true, good)), S_OK);
    ASSERT_EQ(sink.tiles.size(), 1);
    // Tile 3 starts at x = 12. The bounds leave some slack because JPEG is lossy.
    const QByteArray pixel = FramePixel(12, 1);
    EXPECT_GE(uchar(pixel[0]), 0xF0);   // blue first
    EXPECT_LE(uchar(pixel[2]), 0x10);
}

// Both tile kinds are refused at 8 bits even though their records are well framed, and the second
// refusal adds no further error.
TEST(Decoder, JpegAndQepTilesRefusedInEightBitStreams)
{
    RecordingSink sink;
    FullFrameZipDecoder decoder(&sink, &sink, QStringLiteral("eight"));
    const QByteArray format = DisplayFormat(8, 128, 64);
    ASSERT_EQ(decoder.Decode(U(format), 16, kStart), S_OK);
    const QByteArray jpeg = TileRecord(3, 0, false, JpegOf(4, 2, qRgb(9, 9, 9)));
    EXPECT_EQ(decoder.Decode(U(jpeg), zbuint32(jpeg.size()), kStart), E_FAIL);
    const QByteArray qep = TileRecord(4, 1, false, Deflate(QByteArray::fromHex("010000") + QByteArray(8, '\0')));
    EXPECT_EQ(decoder.Decode(U(qep), zbuint32(qep.size()), kStart), E_FAIL);
    EXPECT_TRUE(sink.tiles.isEmpty());
    EXPECT_EQ(sink.decodeErrors.size(), 1);
}

// Fifteen nibbles fill seven and a half bytes. If the unused half were carried over, every pixel
// of tile 32 would shift by one.
TEST_F(DecoderFixture, NibbleIndicesStartFreshForEveryTile)
{
    // 129 x 96: tile 31 (last column) is 5 x 3 = 15 pixels, an odd count; tile 32 is 4 x 3.
    ASSERT_EQ(Feed(DisplayFormat(24, 129, 96)), S_OK);
    QList<int> odd, even;
    for (int i = 0; i < 15; ++i)
        odd.append(15);          // kind 2 entry 15: FFFFFF
    for (int i = 0; i < 12; ++i)
        even.append(i % 2 ? 9 : 12);   // FF0000 and 0000FF alternating
    const QByteArray section = QByteArray::fromHex("090200");
    const QByteArray a = TileRecord(4, 31, false, Deflate(section + Nibbles(odd)));
    const QByteArray b = TileRecord(4, 32, true, Deflate(section + Nibbles(even)));
    ASSERT_EQ(Feed(a + b), S_OK);
    ASSERT_EQ(sink.tiles.size(), 2);
    EXPECT_TRUE(sink.decodeErrors.isEmpty());
    // Tile 32 starts at (0, 3): entry 12 (0000FF) then entry 9 (FF0000), bytes as the palette holds them.
    EXPECT_EQ(FramePixel(0, 3), QByteArray::fromHex("0000FF"));
    EXPECT_EQ(FramePixel(1, 3), QByteArray::fromHex("FF0000"));
    // The fifteenth and last pixel of tile 31, at 31 * 4 + 4 = 128, comes from the high half of
    // the final byte.
    EXPECT_EQ(FramePixel(128, 2), QByteArray::fromHex("FFFFFF"));
}

TEST_F(DecoderFixture, QepIndexBeyondPaletteTakesEntryZero)
{
    SmallFormat();
    // Two entries; the second pixel's index 133 does not exist.
    const QByteArray inflated = QByteArray::fromHex("040002" "102030" "405060" "01" "8501" "000000000000");
    ASSERT_EQ(Feed(TileRecord(4, 0, false, Deflate(inflated))), S_OK);
    EXPECT_EQ(FramePixel(0, 0), QByteArray::fromHex("405060"));
    EXPECT_EQ(FramePixel(1, 0), QByteArray::fromHex("102030"));
    EXPECT_TRUE(sink.decodeErrors.isEmpty());
    // Only a palette section, or too few indices: refused, reported once.
    EXPECT_EQ(Feed(TileRecord(4, 1, false, Deflate(QByteArray::fromHex("040001102030")))), E_FAIL);
    // Two indices for a tile of eight pixels.
    EXPECT_EQ(Feed(TileRecord(4, 2, false, Deflate(QByteArray::fromHex("040001102030" "0000")))), E_FAIL);
    EXPECT_EQ(sink.decodeErrors, QStringList{QString()});
}

// The length argument works both ways: it brings in the room in the output and returns the bytes
// written. It is therefore set again before each call.
TEST(ZlibDecoder, DecodeBufferNeedsACompleteStreamWithinRoom)
{
    ZB::ZlibDecoder zlib;
    ASSERT_TRUE(zlib.IsInitialized());
    const QByteArray raw(768, '\x5A');
    const QByteArray packed = Deflate(raw);
    QByteArray out(1024, '\0');
    zbuint32 n = 0;
    EXPECT_EQ(zlib.DecodeBuffer(packed.constData(), zbuint32(packed.size()), reinterpret_cast<uchar *>(out.data()), &n),
              E_INVALIDARG);
    // One byte less than the 768 the stream inflates to.
    n = 767;
    EXPECT_EQ(zlib.DecodeBuffer(packed.constData(), zbuint32(packed.size()), reinterpret_cast<uchar *>(out.data()), &n),
              E_ABORT);
    n = zbuint32(out.size());
    // A zlib stream ends with a 4-byte checksum, so this cut removes the check and no pixel data.
    // It must still count as incomplete.
    EXPECT_EQ(zlib.DecodeBuffer(packed.constData(), zbuint32(packed.size() - 4), reinterpret_cast<uchar *>(out.data()),
                                &n),
              E_ABORT);
    // The stream is usable again after failures.
    n = zbuint32(out.size());
    EXPECT_EQ(zlib.DecodeBuffer(packed.constData(), zbuint32(packed.size()), reinterpret_cast<uchar *>(out.data()), &n),
              S_OK);
    EXPECT_EQ(n, 768u);
    EXPECT_EQ(out.left(768), raw);
    // Through the coder's own buffer.
    ASSERT_EQ(zlib.Reserve(800), S_OK);
    EXPECT_EQ(zlib.Decode(packed.constData(), zbuint32(packed.size())), S_OK);
    EXPECT_EQ(zlib.GetLength(), 768u);
}
