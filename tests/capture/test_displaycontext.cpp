// Display context: grid geometry, dirty map, tile copies, pixel conversion and the wire checks.

#include "capture/displaycontext.h"
#include "platform/x11screen.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <numeric>
#include <vector>

using namespace ZB;

namespace {

struct GridCase
{
    zbuint32 width, height, across, down;
    zbuint32 tileWidth, lastColumnWidth, tileHeight, lastRowHeight;
};

} // namespace

TEST(DisplayContext, GridGeometryTable)
{
    const GridCase cases[] = {
        {1440, 900, 32, 32, 44, 76, 28, 32},
        {1025, 768, 32, 32, 32, 33, 24, 24},
        {1920, 1080, 32, 32, 60, 60, 33, 57},
        // Narrower than 64: 31 empty columns, the last one takes the whole width.
        {50, 20, 32, 32, 0, 50, 0, 20},
        {1000, 100, 16, 16, 63, 55, 7, 7},
        // 16 columns of 1 over a width of 10 cover 16 pixels.
        {10, 10, 16, 16, 1, 1, 1, 1},
    };
    for (const GridCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " grid " << c.across);
        DisplayContext dc;
        ASSERT_EQ(dc.Initialize(24, c.width, c.height, c.across, c.down), S_OK);
        EXPECT_EQ(dc.GetTileWidth(), c.tileWidth);
        EXPECT_EQ(dc.GetLastColumnWidth(), c.lastColumnWidth);
        EXPECT_EQ(dc.GetTileHeight(), c.tileHeight);
        EXPECT_EQ(dc.GetLastRowHeight(), c.lastRowHeight);
        EXPECT_EQ(dc.GetTiles(), c.across * c.down);
        EXPECT_EQ(dc.GetFrameBytes(), c.width * c.height * 3);
        const zbuint32 maxW = std::max(c.tileWidth, c.lastColumnWidth);
        const zbuint32 maxH = std::max(c.tileHeight, c.lastRowHeight);
        EXPECT_EQ(dc.GetMaxTileBytes(), maxW * maxH * 3);
        EXPECT_EQ(dc.GetCornerTileBytes(), c.lastColumnWidth * c.lastRowHeight * 3);
        EXPECT_EQ(dc.GetTileBytes(c.across - 1, 0), c.lastColumnWidth * c.tileHeight * 3);
        QRect r;
        dc.GetTileRect(c.across - 1, c.down - 1, &r);
        EXPECT_EQ(r.left(), int((c.across - 1) * c.tileWidth));
        EXPECT_EQ(r.width(), int(c.lastColumnWidth));
        EXPECT_EQ(r.height(), int(c.lastRowHeight));
    }
}

TEST(DisplayContext, DefaultsAndZeroFrame)
{
    DisplayContext dc;
    ASSERT_EQ(dc.Initialize(0, 0, 0, 0, 0), S_OK);
    EXPECT_EQ(dc.GetTilesAcross(), 32u);
    EXPECT_EQ(dc.GetTilesDown(), 32u);
    EXPECT_EQ(dc.GetBitsPerPixel(), 0u);
    EXPECT_EQ(dc.GetWidth(), zbuint32(DisplayContext::GetDesktopWidth()));
    EXPECT_EQ(dc.GetHeight(), zbuint32(DisplayContext::GetDesktopHeight()));
    EXPECT_EQ(dc.GetFrameBytes(), 0u);
    EXPECT_EQ(dc.AllocateFrame(), E_FAIL);
    EXPECT_EQ(dc.GetFrame(), nullptr);
    // A grid beyond the 1024-bit map is refused.
    EXPECT_EQ(dc.Initialize(24, 100, 100, 64, 32), E_INVALIDARG);
}

// The shared bounds are the primary monitor in the X server's device pixels; without an X server
// (the offscreen platform, no display) Qt's primary screen at its ratio, here 1.
TEST(DisplayContext, DesktopBoundsFollowThePrimaryMonitor)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QRect monitor;
    if (!platform::QueryPrimaryMonitor(&monitor))
        monitor = screen->geometry();
    ASSERT_TRUE(SUCCEEDED(DisplayContext::UpdateDesktopBounds()));
    EXPECT_EQ(DisplayContext::GetDesktopWidth(), monitor.width());
    EXPECT_EQ(DisplayContext::GetDesktopHeight(), monitor.height());
    EXPECT_EQ(DisplayContext::UpdateDesktopBounds(), S_FALSE);
    QRect bounds;
    QRegion region;
    EXPECT_EQ(DisplayContext::GetScreenBounds(&bounds, &region, false), S_OK);
    EXPECT_EQ(bounds, monitor);
}

TEST(DisplayContext, CopyAndFrameOwnership)
{
    DisplayContext a;
    ASSERT_EQ(a.Initialize(24, 640, 480, 32, 32), S_OK);
    ASSERT_EQ(a.AllocateFrame(), S_OK);
    a.GetFrame()[0] = 0x5A;
    zbuint8 *frame = a.GetFrame();
    EXPECT_EQ(a.AllocateFrame(), S_FALSE);
    EXPECT_EQ(a.GetFrame(), frame);
    EXPECT_EQ(a.GetFrame()[0], 0x5A);
    a.SetTileDirty(5, true);

    EXPECT_EQ(a.Copy(a), S_FALSE);
    EXPECT_TRUE(a.IsTileDirty(5));
    EXPECT_EQ(a.GetFrame(), frame);

    DisplayContext b;
    b.SetTileDirty(7, true);
    ASSERT_EQ(b.Copy(a), S_OK);
    EXPECT_EQ(b.GetFrame(), nullptr);
    EXPECT_EQ(b.GetOwnedBytes(), 0u);
    EXPECT_EQ(b.CountDirtyTiles(), 0u);
    EXPECT_EQ(b.GetTileWidth(), a.GetTileWidth());
    EXPECT_EQ(b.GetMaxTileBytes(), a.GetMaxTileBytes());

    EXPECT_EQ(a.ReleaseFrame(), S_OK);
    EXPECT_EQ(a.ReleaseFrame(), S_FALSE);
}

TEST(DisplayContext, DirtyMapIsMostSignificantBitFirst)
{
    DisplayContext dc;
    ASSERT_EQ(dc.Initialize(24, 640, 480, 32, 32), S_OK);
    dc.SetTileDirty(0, true);
    dc.SetTileDirty(9, true);
    dc.SetTileDirty(1023, true);
    EXPECT_EQ(dc.GetDirtyMap()[0], 0x80);
    EXPECT_EQ(dc.GetDirtyMap()[1], 0x40);
    EXPECT_EQ(dc.GetDirtyMap()[127], 0x01);
    EXPECT_EQ(dc.CountDirtyTiles(), 3u);
    dc.SetTileDirty(9, false);
    EXPECT_EQ(dc.CountDirtyTiles(), 2u);
    // Numbers beyond the map (a 15-bit number from the wire) neither count nor write.
    dc.SetTileDirty(5000, true);
    EXPECT_FALSE(dc.IsTileDirty(5000));
    EXPECT_EQ(dc.CountDirtyTiles(), 2u);
}

TEST(DisplayContext, TileCopyOutAndInRoundTrip)
{
    DisplayContext src;
    ASSERT_EQ(src.Initialize(24, 100, 70, 32, 32), S_OK); // tile 2x2, last column 38, last row 8
    ASSERT_EQ(src.AllocateFrame(), S_OK);
    for (zbuint32 i = 0; i < src.GetFrameBytes(); ++i)
        src.GetFrame()[i] = zbuint8(i * 7 + 3);
    std::vector<zbuint8> packed(src.GetMaxTileBytes());
    // No data yet: nothing is copied.
    EXPECT_EQ(src.CopyTileOut(packed.data(), 0, 0), 0u);
    src.SetFrameLength(src.GetOwnedBytes());

    DisplayContext dst;
    dst.Copy(src);
    ASSERT_EQ(dst.AllocateFrame(), S_OK);
    for (zbuint32 row = 0; row < 32; ++row)
        for (zbuint32 col = 0; col < 32; ++col) {
            const zbuint32 n = src.CopyTileOut(packed.data(), col, row);
            ASSERT_EQ(n, src.GetTileBytes(col, row));
            dst.CopyTileIn(packed.data(), col, row);
        }
    EXPECT_EQ(std::memcmp(src.GetFrame(), dst.GetFrame(), src.GetFrameBytes()), 0);
    // The corner tile: last column 38 wide, last row 8 high.
    EXPECT_EQ(src.CopyTileOut(packed.data(), 31, 31), 38u * 8 * 3);
    EXPECT_EQ(packed[0], src.GetFrame()[(31 * 2 * 100 + 31 * 2) * 3]);
    // Outside the grid nothing is copied.
    EXPECT_EQ(src.CopyTileOut(packed.data(), 32, 0), 0u);
}

TEST(DisplayContext, GridWiderThanFrameNeverReadsPastIt)
{
    // 16 columns of 1 over a width of 10: the tiles at x >= 10 would reach past the frame's end
    // in the last row.
    DisplayContext dc;
    ASSERT_EQ(dc.Initialize(24, 10, 10, 16, 16), S_OK);
    ASSERT_EQ(dc.AllocateFrame(), S_OK);
    dc.SetFrameLength(dc.GetOwnedBytes());
    std::vector<zbuint8> packed(64);
    EXPECT_EQ(dc.CopyTileOut(packed.data(), 15, 15), 0u);
    EXPECT_EQ(dc.CopyTileOut(packed.data(), 9, 9), 3u);
}

TEST(DisplayContext, FullFrameRecordAndUnpack)
{
    DisplayContext dc;
    ASSERT_EQ(dc.Initialize(24, 128, 64, 32, 32), S_OK); // tiles 4x2
    // Record: type byte, 128-byte map, then packed tiles column by column.
    std::vector<zbuint8> record(1 + 128, 0);
    const zbuint32 dirty[] = {0, 1, 33, 64, 1023};
    for (zbuint32 t : dirty)
        record[1 + t / 8] |= zbuint8(0x80 >> (t % 8));
    DisplayContext attach;
    attach.Copy(dc);
    ASSERT_EQ(attach.AttachFullFrame(record.data()), S_OK);
    EXPECT_EQ(attach.CountDirtyTiles(), 5u);
    EXPECT_EQ(attach.GetDirtyBytes(), 5u * 4 * 2 * 3);
    EXPECT_EQ(attach.GetFrameLength(), 24u * 128);
    EXPECT_EQ(attach.GetOwnedBytes(), 0u);
    EXPECT_EQ(attach.ReleaseFrame(), S_FALSE);
    EXPECT_EQ(attach.AttachFullFrame(nullptr), E_POINTER);
    EXPECT_EQ(attach.AttachTileData(nullptr), E_POINTER);

    // Unpacking fills tiles in column order: tile 0 (col 0,row 0), 64 (col 0,row 2), 1 (col 1),
    // 33 (col 1,row 1), 1023 (col 31,row 31).
    std::vector<zbuint8> tiles(dc.GetTileBytes(0, 0) * 5);
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i] = zbuint8(i / 24 + 1);
    DisplayContext target;
    target.Copy(dc);
    ASSERT_EQ(target.AllocateFrame(), S_OK);
    target.SetFrameLength(target.GetOwnedBytes());
    for (zbuint32 t : dirty)
        target.SetTileDirty(t, true);
    EXPECT_EQ(target.UnpackDirtyTiles(tiles.data(), tiles.size() - 1), E_FAIL);
    ASSERT_EQ(target.UnpackDirtyTiles(tiles.data(), tiles.size()), S_OK);
    std::vector<zbuint8> out(24);
    const zbuint32 order[][2] = {{0, 0}, {0, 2}, {1, 0}, {1, 1}, {31, 31}};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(target.CopyTileOut(out.data(), order[i][0], order[i][1]), 24u);
        EXPECT_EQ(out[0], i + 1) << "tile in column " << order[i][0] << " row " << order[i][1];
    }
}

TEST(DisplayContext, SetFormatRejectsHostileGeometry)
{
    DisplayContext dc;
    const zbuint8 good[] = {10, 24, 0x05, 0xA0, 0x03, 0x84};
    ASSERT_EQ(dc.SetFormat(good), S_OK);
    EXPECT_EQ(dc.GetWidth(), 1440u);
    EXPECT_EQ(dc.GetHeight(), 900u);
    EXPECT_EQ(dc.GetTileWidth(), 44u);
    EXPECT_EQ(dc.SetFormat(nullptr), E_POINTER);
    const zbuint8 badDepth[] = {10, 7, 0x05, 0xA0, 0x03, 0x84};
    const zbuint8 huge[] = {10, 32, 0xFF, 0xFF, 0xFF, 0xFF};
    const zbuint8 zero[] = {10, 24, 0x00, 0x00, 0x03, 0x84};
    // Each side within bounds, the area beyond any real desktop: 16384 x 16384, 8193 x 4320.
    const zbuint8 square[] = {10, 32, 0x40, 0x00, 0x40, 0x00};
    const zbuint8 wide[] = {10, 32, 0x20, 0x01, 0x10, 0xE0};
    for (const zbuint8 *record : {badDepth, huge, zero, square, wide}) {
        EXPECT_EQ(dc.SetFormat(record), E_FAIL);
        EXPECT_EQ(dc.GetWidth(), 1440u);
    }
    // The largest real desktops pass: 8192 x 4320 and four 4K screens in a row.
    const zbuint8 eightK[] = {10, 32, 0x20, 0x00, 0x10, 0xE0};
    const zbuint8 row[] = {10, 32, 0x40, 0x00, 0x08, 0x70};
    EXPECT_EQ(dc.SetFormat(eightK), S_OK);
    EXPECT_EQ(dc.SetFormat(row), S_OK);
    EXPECT_EQ(dc.GetWidth(), 16384u);
    EXPECT_EQ(dc.GetHeight(), 2160u);
}

TEST(DisplayContext, ConvertPixelsRejectsBadArguments)
{
    zbuint8 src[4] = {1, 2, 3, 4};
    zbuint8 dst[4] = {};
    EXPECT_EQ(DisplayContext::ConvertPixels(1, 1, nullptr, 24, 3, dst, 32, 4), E_FAIL);
    EXPECT_EQ(DisplayContext::ConvertPixels(1, 1, src, 24, 0, dst, 32, 4), E_FAIL);
    EXPECT_EQ(DisplayContext::ConvertPixels(0, 1, src, 24, 3, dst, 32, 4), E_FAIL);
    EXPECT_EQ(DisplayContext::ConvertPixels(1, 1, src, 12, 3, dst, 32, 4), E_FAIL);
    EXPECT_EQ(DisplayContext::ConvertPixels(1, 1, src, 24, 3, dst, 24, 4), E_FAIL);
    EXPECT_EQ(dst[0], 0);
    // A row longer than the unrolled step: 37 pixels of 32 bits keep blue, green, red.
    std::vector<zbuint8> row(37 * 4), out(37 * 4);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = zbuint8(i);
    ASSERT_EQ(DisplayContext::ConvertPixels(37, 1, row.data(), 32, int(row.size()), out.data(), 32, int(out.size())), S_OK);
    for (int x = 0; x < 37; ++x) {
        EXPECT_EQ(out[x * 4], row[x * 4]);
        EXPECT_EQ(out[x * 4 + 2], row[x * 4 + 2]);
        EXPECT_EQ(out[x * 4 + 3], 0xFF);
    }
}
