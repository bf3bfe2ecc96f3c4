/*
 * Describes a frame as a grid of tiles with one dirty bit per tile, and copies tiles between the
 * frame and packed buffers. Initialize or SetFormat fixes the geometry first; then a frame is
 * allocated, borrowed or attached from a record, and the copy methods locate a tile in it through
 * TileSpan. Geometry, frame and dirty map belong together, so new geometry releases the frame and
 * clears the map. The desktop bounds are separate, process-wide state under a mutex, and supply
 * the default frame size. ConvertPixels stands alone and works on the caller's buffers.
 */
#include "capture/displaycontext.h"

#include "core/trace.h"
#include "platform/screengeometry.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ZB {

// clang-format off
const zbuint8 StandardPalette256[256][4] = {
#define C(rgb) {zbuint8((rgb) >> 16), zbuint8(((rgb) >> 8) & 0xFF), zbuint8((rgb) & 0xFF), 0}
    C(0x000000), C(0x800000), C(0x008000), C(0x808000), C(0x000080), C(0x800080), C(0x008080), C(0xC0C0C0),
    C(0xC0DCC0), C(0xA6CAF0), C(0x040404), C(0x080808), C(0x0C0C0C), C(0x111111), C(0x161616), C(0x1C1C1C),
    C(0x222222), C(0x292929), C(0x555555), C(0x4D4D4D), C(0x424242), C(0x393939), C(0xFF7C80), C(0xFF5050),
    C(0xD60093), C(0xCCECFF), C(0xEFD6C6), C(0xE7E7D6), C(0xADA990), C(0x330000), C(0x660000), C(0x990000),
    C(0xCC0000), C(0x003300), C(0x333300), C(0x663300), C(0x993300), C(0xCC3300), C(0xFF3300), C(0x006600),
    C(0x336600), C(0x666600), C(0x996600), C(0xCC6600), C(0xFF6600), C(0x009900), C(0x339900), C(0x669900),
    C(0x999900), C(0xCC9900), C(0xFF9900), C(0x00CC00), C(0x33CC00), C(0x66CC00), C(0x99CC00), C(0xCCCC00),
    C(0xFFCC00), C(0x66FF00), C(0x99FF00), C(0xCCFF00), C(0x000033), C(0x330033), C(0x660033), C(0x990033),
    C(0xCC0033), C(0xFF0033), C(0x003333), C(0x333333), C(0x663333), C(0x993333), C(0xCC3333), C(0xFF3333),
    C(0x006633), C(0x336633), C(0x666633), C(0x996633), C(0xCC6633), C(0xFF6633), C(0x009933), C(0x339933),
    C(0x669933), C(0x999933), C(0xCC9933), C(0xFF9933), C(0x00CC33), C(0x33CC33), C(0x66CC33), C(0x99CC33),
    C(0xCCCC33), C(0xFFCC33), C(0x33FF33), C(0x66FF33), C(0x99FF33), C(0xCCFF33), C(0xFFFF33), C(0x000066),
    C(0x330066), C(0x660066), C(0x990066), C(0xCC0066), C(0xFF0066), C(0x003366), C(0x333366), C(0x663366),
    C(0x993366), C(0xCC3366), C(0xFF3366), C(0x006666), C(0x336666), C(0x666666), C(0x996666), C(0xCC6666),
    C(0x009966), C(0x339966), C(0x669966), C(0x999966), C(0xCC9966), C(0xFF9966), C(0x00CC66), C(0x33CC66),
    C(0x99CC66), C(0xCCCC66), C(0xFFCC66), C(0x00FF66), C(0x33FF66), C(0x99FF66), C(0xCCFF66), C(0xFF00CC),
    C(0xCC00FF), C(0x009999), C(0x993399), C(0x990099), C(0xCC0099), C(0x000099), C(0x333399), C(0x660099),
    C(0xCC3399), C(0xFF0099), C(0x006699), C(0x336699), C(0x663399), C(0x996699), C(0xCC6699), C(0xFF3399),
    C(0x339999), C(0x669999), C(0x999999), C(0xCC9999), C(0xFF9999), C(0x00CC99), C(0x33CC99), C(0x66CC66),
    C(0x99CC99), C(0xCCCC99), C(0xFFCC99), C(0x00FF99), C(0x33FF99), C(0x66CC99), C(0x99FF99), C(0xCCFF99),
    C(0xFFFF99), C(0x0000CC), C(0x330099), C(0x6600CC), C(0x9900CC), C(0xCC00CC), C(0x003399), C(0x3333CC),
    C(0x6633CC), C(0x9933CC), C(0xCC33CC), C(0xFF33CC), C(0x0066CC), C(0x3366CC), C(0x666699), C(0x9966CC),
    C(0xCC66CC), C(0xFF6699), C(0x0099CC), C(0x3399CC), C(0x6699CC), C(0x9999CC), C(0xCC99CC), C(0xFF99CC),
    C(0x00CCCC), C(0x33CCCC), C(0x66CCCC), C(0x99CCCC), C(0xCCCCCC), C(0xFFCCCC), C(0x00FFCC), C(0x33FFCC),
    C(0x66FF99), C(0x99FFCC), C(0xCCFFCC), C(0xFFFFCC), C(0x3300CC), C(0x6600FF), C(0x9900FF), C(0x0033CC),
    C(0x3333FF), C(0x6633FF), C(0x9933FF), C(0xCC33FF), C(0xFF33FF), C(0x0066FF), C(0x3366FF), C(0x6666CC),
    C(0x9966FF), C(0xCC66FF), C(0xFF66CC), C(0x0099FF), C(0x3399FF), C(0x6699FF), C(0x9999FF), C(0xCC99FF),
    C(0xFF99FF), C(0x00CCFF), C(0x33CCFF), C(0x66CCFF), C(0x99CCFF), C(0xCCCCFF), C(0xFFCCFF), C(0x33FFFF),
    C(0x66FFCC), C(0x99FFFF), C(0xCCFFFF), C(0xFF6666), C(0x66FF66), C(0xFFFF66), C(0x6666FF), C(0xFF66FF),
    C(0x66FFFF), C(0xA50021), C(0x5F5F5F), C(0x777777), C(0x868686), C(0x969696), C(0xCBCBCB), C(0xB2B2B2),
    C(0xD7D7D7), C(0xDDDDDD), C(0xE3E3E3), C(0xEAEAEA), C(0xF1F1F1), C(0xF8F8F8), C(0xFFFBF0), C(0xA0A0A4),
    C(0x808080), C(0xFF0000), C(0x00FF00), C(0xFFFF00), C(0x0000FF), C(0xFF00FF), C(0x00FFFF), C(0xFFFFFF),
#undef C
};
// clang-format on

namespace {

// The process-wide desktop bounds; starts as the null rectangle (0, 0, -1, -1), so that its
// width and height read 0 until the first refresh fills it. Refreshed on the GUI thread (from
// Qt's screens and the X server), read on the capture thread too, hence the mutex.
struct DesktopBounds
{
    QMutex mutex; // guards rect
    QRect rect{QPoint(0, 0), QPoint(-1, -1)};
};

// A function-local static is built on first use, and the language makes that safe when two threads
// arrive together.
DesktopBounds &desktopBounds()
{
    static DesktopBounds bounds;
    return bounds;
}

// Returns a copy, so the caller can use the rectangle after the lock is gone.
QRect readDesktopBounds()
{
    DesktopBounds &b = desktopBounds();
    QMutexLocker lock(&b.mutex);
    return b.rect;
}

} // namespace

DisplayContext::DisplayContext() : DebugObject(QStringLiteral("DisplayContext"))
{
}

// Takes over the geometry only: the new object has no frame and an empty dirty map, because Copy
// does not duplicate pixels.
DisplayContext::DisplayContext(const DisplayContext &other) : DebugObject(QStringLiteral("DisplayContext"))
{
    Copy(other);
}

DisplayContext &DisplayContext::operator=(const DisplayContext &other)
{
    Copy(other);
    return *this;
}

DisplayContext::~DisplayContext()
{
    ReleaseFrame();
}

// A zero argument selects a default: 32 tiles each way, the current depth, or the desktop's size.
// The desktop size reads 0 until the bounds have been filled in. On success the old frame and
// dirty map are gone, and the caller has to provide a frame again.
HRESULT DisplayContext::Initialize(zbuint32 bitsPerPixel, zbuint32 width, zbuint32 height, zbuint32 tilesAcross,
                                   zbuint32 tilesDown)
{
    const zbuint32 across = tilesAcross ? tilesAcross : 32;
    const zbuint32 down = tilesDown ? tilesDown : 32;
    const zbuint32 bpp = bitsPerPixel ? bitsPerPixel : m_nBitsPerPixel;
    const zbuint32 w = width ? width : zbuint32(GetDesktopWidth());
    const zbuint32 h = height ? height : zbuint32(GetDesktopHeight());

    // The dirty map has room for 1024 tiles, and every byte count is kept in 32 bits: a grid or
    // a frame beyond either would index or size buffers wrongly.
    const zbuint64 tiles = zbuint64(across) * down;
    // Both products are formed in 64 bits so that the limits are tested on the true values. For
    // example, a 64 x 16 grid gives 1024 tiles and passes, while 64 x 17 gives 1088 and is
    // refused. Nothing has been changed yet at this point, so a refused call leaves the object as
    // it was.
    const zbuint64 frameBytes = (zbuint64(h) * w * bpp) >> 3;
    if (tiles > kMaxTiles || frameBytes > std::numeric_limits<zbuint32>::max())
        return E_INVALIDARG;

    // The old buffer was sized for the old geometry, so it has to go before the new numbers are
    // stored.
    ReleaseFrame();
    m_nTilesAcross = across;
    m_nTilesDown = down;
    m_nTiles = zbuint32(tiles);
    m_nBitsPerPixel = bpp;
    m_nWidth = w;
    m_nHeight = h;
    m_nFrameBytes = zbuint32(frameBytes);

    if (across == 32 && down == 32) {
        // Even tile widths keep 16-bit pixels of a tile row on 4-byte boundaries; the last column
        // and row take whatever the other 31 leave.
        m_nTileWidth = zbuint16(w / 32) & ~zbuint32(1);
        // With 1440 x 900, 1440 / 32 = 45 is rounded down to an even 44 and the last column gets
        // 1440 - 31 * 44 = 76. Rows are 900 / 32 = 28 high and the last one 900 - 31 * 28 = 32. A
        // width below 64 gives a tile width of 0, so the last column then holds the whole width.
        m_nTileHeight = h / 32;
        m_nLastColumnWidth = w - 31 * m_nTileWidth;
        m_nLastRowHeight = h - 31 * m_nTileHeight;
    } else {
        // Other grids round the tile size up, so the last column and row are normally smaller than
        // the rest. For 100 pixels over 3 columns the tiles are 34 wide and the last is 100 - 68 =
        // 32.
        m_nTileWidth = (w + across - 1) / across;
        m_nTileHeight = (h + down - 1) / down;
        const zbuint64 coveredW = zbuint64(m_nTileWidth) * (across - 1);
        const zbuint64 coveredH = zbuint64(m_nTileHeight) * (down - 1);
        // Rounding up can make the earlier columns cover the full width already. The subtraction
        // would then wrap or give 0, so the last column keeps the regular width; the same holds
        // for rows.
        m_nLastColumnWidth = w > coveredW ? zbuint32(w - coveredW) : m_nTileWidth;
        m_nLastRowHeight = h > coveredH ? zbuint32(h - coveredH) : m_nTileHeight;
    }

    auto bytes = [bpp](zbuint64 tw, zbuint64 th) { return zbuint32((tw * th * bpp) >> 3); };
    // The largest tile pairs the wider column with the taller row, since either the regular or the
    // last one may be bigger. At 1440 x 900 and 32 bits that is 76 * 32 * 4 = 9728 bytes, against
    // 44 * 28 * 4 = 4928 for a regular tile.
    m_nMaxTileBytes = bytes(std::max(m_nTileWidth, m_nLastColumnWidth), std::max(m_nTileHeight, m_nLastRowHeight));
    m_nTileBytes = bytes(m_nTileWidth, m_nTileHeight);
    m_nLastColumnTileBytes = bytes(m_nLastColumnWidth, m_nTileHeight);
    m_nLastRowTileBytes = bytes(m_nTileWidth, m_nLastRowHeight);
    m_nCornerTileBytes = bytes(m_nLastColumnWidth, m_nLastRowHeight);

    ClearDirtyMap();
    return S_OK;
}

// Reads the depth from byte 1, then width and height as two bytes each, high byte first: 0x07 0x80
// is 1920. The caller must supply at least 6 readable bytes.
HRESULT DisplayContext::SetFormat(const zbuint8 *record)
{
    if (!record)
        return E_POINTER;
    const zbuint32 bpp = record[1];
    const zbuint32 width = (zbuint32(record[2]) << 8) | record[3];
    const zbuint32 height = (zbuint32(record[4]) << 8) | record[5];
    // Zero sizes have to be refused here, because Initialize would take them as a request for the
    // desktop's size. The area is multiplied in 64 bits, apart from the limits on each side.
    if ((bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) || width == 0 || height == 0
        || width > kMaxWireDimension || height > kMaxWireDimension || quint64(width) * height > kMaxWireArea)
        return E_FAIL;
    return Initialize(bpp, width, height, 32, 32);
}

HRESULT DisplayContext::Copy(const DisplayContext &other)
{
    // Copying onto itself must stop here, or ReleaseFrame would drop the object's own pixels.
    if (&other == this)
        return S_FALSE;
    ReleaseFrame();
    m_nTiles = other.m_nTiles;
    m_nTilesAcross = other.m_nTilesAcross;
    m_nTilesDown = other.m_nTilesDown;
    m_nBitsPerPixel = other.m_nBitsPerPixel;
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
    m_nTileWidth = other.m_nTileWidth;
    m_nLastColumnWidth = other.m_nLastColumnWidth;
    m_nTileHeight = other.m_nTileHeight;
    m_nLastRowHeight = other.m_nLastRowHeight;
    m_nFrameBytes = other.m_nFrameBytes;
    m_nMaxTileBytes = other.m_nMaxTileBytes;
    m_nTileBytes = other.m_nTileBytes;
    m_nLastColumnTileBytes = other.m_nLastColumnTileBytes;
    m_nLastRowTileBytes = other.m_nLastRowTileBytes;
    m_nCornerTileBytes = other.m_nCornerTileBytes;
    ClearDirtyMap();
    return S_OK;
}

// Rows follow each other without padding, so the frame's stride is just the pixel bytes of one
// row: 1440 pixels at 32 bits take 5760.
zbuint32 DisplayContext::GetStride() const
{
    return zbuint32((zbuint64(m_nBitsPerPixel) * m_nWidth) >> 3);
}

// A column outside the grid has width 0. The tile size, rectangle and copy methods rely on this to
// treat such a tile as empty.
zbuint32 DisplayContext::ColumnWidth(zbuint32 col) const
{
    if (col >= m_nTilesAcross)
        return 0;
    return col + 1 < m_nTilesAcross ? m_nTileWidth : m_nLastColumnWidth;
}

zbuint32 DisplayContext::RowHeight(zbuint32 row) const
{
    if (row >= m_nTilesDown)
        return 0;
    return row + 1 < m_nTilesDown ? m_nTileHeight : m_nLastRowHeight;
}

zbuint32 DisplayContext::GetTileBytes(zbuint32 col, zbuint32 row) const
{
    return zbuint32((zbuint64(ColumnWidth(col)) * RowHeight(row) * m_nBitsPerPixel) >> 3);
}

std::pair<zbuint32, zbuint32> DisplayContext::GetTileSize(zbuint32 col, zbuint32 row) const
{
    return {ColumnWidth(col), RowHeight(row)};
}

void DisplayContext::GetTileRect(zbuint32 col, zbuint32 row, QRect *out) const
{
    if (!out)
        return;
    // QRect takes inclusive corners, hence the - 1 below. A tile of width or height 0 becomes an
    // empty rectangle.
    const int left = int(col * m_nTileWidth);
    const int top = int(row * m_nTileHeight);
    *out = QRect(QPoint(left, top), QPoint(left + int(ColumnWidth(col)) - 1, top + int(RowHeight(row)) - 1));
}

bool DisplayContext::IsTileDirty(zbuint32 tile) const
{
    if (tile >= kMaxTiles)
        return false;
    // Tile 0 is the highest bit of byte 0. Tile 10 is in byte 10 >> 3 = 1, shifted by 7 - 2 = 5,
    // which matches the mask 0x80 >> 2 = 0x20 in SetTileDirty.
    return (m_dirtyMap[tile >> 3] >> (7 - (tile & 7))) & 1;
}

void DisplayContext::SetTileDirty(zbuint32 tile, bool dirty)
{
    if (tile >= kMaxTiles)
        return;
    const zbuint8 bit = zbuint8(0x80u >> (tile & 7));
    if (dirty)
        m_dirtyMap[tile >> 3] |= bit;
    else
        m_dirtyMap[tile >> 3] &= zbuint8(~bit);
}

zbuint32 DisplayContext::CountDirtyTiles() const
{
    // Bits beyond the grid are not counted, even if an attached map has them set. With 30 tiles,
    // three whole bytes are counted at once and tiles 24 to 29 one by one.
    const zbuint32 tiles = std::min(m_nTiles, kMaxTiles);
    zbuint32 count = 0;
    const zbuint32 wholeBytes = tiles >> 3;
    for (zbuint32 i = 0; i < wholeBytes; ++i)
        count += zbuint32(std::popcount(m_dirtyMap[i]));
    for (zbuint32 t = wholeBytes << 3; t < tiles; ++t)
        count += IsTileDirty(t) ? 1 : 0;
    return count;
}

// Gives the length of packed data that UnpackDirtyTiles will read for the current map. The sum is
// kept in 64 bits and capped at the 32-bit maximum, so it cannot wrap to a small number.
zbuint32 DisplayContext::GetDirtyBytes() const
{
    zbuint64 total = 0;
    for (zbuint32 row = 0; row < m_nTilesDown; ++row)
        for (zbuint32 col = 0; col < m_nTilesAcross; ++col)
            if (IsTileDirty(row * m_nTilesAcross + col))
                total += GetTileBytes(col, row);
    return zbuint32(std::min<zbuint64>(total, std::numeric_limits<zbuint32>::max()));
}

void DisplayContext::ClearDirtyMap()
{
    std::memset(m_dirtyMap, 0, sizeof m_dirtyMap);
}

HRESULT DisplayContext::AllocateFrame()
{
    // An owned size of 0 means a borrowed frame, so an empty frame cannot be represented as an
    // owned one.
    if (m_nFrameBytes == 0)
        return E_FAIL;
    // An owned buffer of the right size is kept with its pixels; only a new buffer starts out
    // zeroed. A borrowed frame has m_nOwnedBytes 0 and is therefore replaced by an owned one.
    if (m_pFrame && m_nOwnedBytes == m_nFrameBytes)
        return S_FALSE;
    ReleaseFrame();
    auto *frame = static_cast<zbuint8 *>(std::calloc(m_nFrameBytes, 1));
    if (!frame)
        return E_FAIL;
    m_pFrame = frame;
    m_nOwnedBytes = m_nFrameBytes;
    return S_OK;
}

HRESULT DisplayContext::ReleaseFrame()
{
    // m_nOwnedBytes decides ownership: only memory from AllocateFrame is freed, while a borrowed
    // or attached frame is merely forgotten. S_OK means memory was freed, S_FALSE that there was
    // none to free.
    const bool owned = m_pFrame && m_nOwnedBytes;
    if (owned)
        std::free(m_pFrame);
    m_pFrame = nullptr;
    m_nFrameLength = 0;
    m_nOwnedBytes = 0;
    return owned ? S_OK : S_FALSE;
}

HRESULT DisplayContext::AttachFullFrame(const zbuint8 *record)
{
    // The old frame is dropped before the argument is tested, so a null record leaves the object
    // without a frame. The same order is used in BorrowFrame and AttachTileData.
    ReleaseFrame();
    if (!record)
        return E_POINTER;
    // Borrowed: the record stays the caller's; ReleaseFrame only forgets it.
    m_pFrame = const_cast<zbuint8 *>(record + 1 + kDirtyMapBytes);
    m_nOwnedBytes = 0;
    m_nFrameLength = m_nBitsPerPixel * 128;
    // The map is copied, unlike the pixels, so it can be changed without touching the record. No
    // length is passed in: the caller must ensure that the record holds the map and the pixels,
    // and keep it alive while it is attached.
    std::memcpy(m_dirtyMap, record + 1, kDirtyMapBytes);
    return S_OK;
}

// The caller keeps ownership and must provide at least m_nFrameBytes bytes that outlive their use
// here.
HRESULT DisplayContext::BorrowFrame(zbuint8 *pixels)
{
    ReleaseFrame();
    if (!pixels)
        return E_POINTER;
    m_pFrame = pixels;
    m_nOwnedBytes = 0;
    m_nFrameLength = m_nFrameBytes;
    return S_OK;
}

HRESULT DisplayContext::AttachTileData(const zbuint8 *record)
{
    ReleaseFrame();
    if (!record)
        return E_POINTER;
    // The pixels start after 5 leading bytes. The dirty map is left alone, in contrast to
    // AttachFullFrame.
    m_pFrame = const_cast<zbuint8 *>(record + 5);
    m_nOwnedBytes = 0;
    m_nFrameLength = m_nBitsPerPixel * 128;
    return S_OK;
}

bool DisplayContext::TileSpan(zbuint32 col, zbuint32 row, std::size_t *offset) const
{
    const zbuint32 tw = ColumnWidth(col);
    const zbuint32 th = RowHeight(row);
    // Covers tiles outside the grid and the zero-width columns of a very narrow frame. It also
    // keeps th - 1 below from wrapping.
    if (tw == 0 || th == 0)
        return false;
    const zbuint64 stride = GetStride();
    // Skips the tile rows above, then the columns to the left. At 1440 pixels, 32 bits and 44 x 28
    // tiles, column 2 of row 1 starts at 5760 * 28 + 2 * 44 * 4 = 161632.
    const zbuint64 start = zbuint64(row) * stride * m_nTileHeight + ((zbuint64(col) * m_nTileWidth * m_nBitsPerPixel) >> 3);
    const zbuint64 rowBytes = (zbuint64(tw) * m_nBitsPerPixel) >> 3;
    // The last row adds only its own bytes, not a full stride, so the bottom right tile ends
    // exactly at the end of the frame. The test that follows applies to owned frames only; for
    // borrowed ones the caller answers for the size.
    const zbuint64 end = start + (th - 1) * stride + rowBytes;
    // A grid other than 32 x 32 may cover more than the frame (16 columns of 1 over a width of
    // 10): such a tile would reach past the buffer's end.
    if (m_nOwnedBytes && end > m_nOwnedBytes)
        return false;
    *offset = std::size_t(start);
    return true;
}

// Writes the tile's rows back to back, without the frame's stride, and returns the number of bytes
// written. A 44 x 28 tile at 32 bits is 28 copies of 176 bytes, 4928 in all. dst must have room
// for GetTileBytes; 0 means that nothing was copied.
zbuint32 DisplayContext::CopyTileOut(zbuint8 *dst, zbuint32 col, zbuint32 row) const
{
    if (!m_pFrame || m_nFrameLength == 0 || !dst)
        return 0;
    std::size_t offset = 0;
    if (!TileSpan(col, row, &offset))
        return 0;
    const std::size_t stride = GetStride();
    const std::size_t rowBytes = (std::size_t(ColumnWidth(col)) * m_nBitsPerPixel) >> 3;
    const zbuint32 rows = RowHeight(row);
    const zbuint8 *from = m_pFrame + offset;
    for (zbuint32 r = 0; r < rows; ++r, from += stride, dst += rowBytes)
        std::memcpy(dst, from, rowBytes);
    return zbuint32(rowBytes * rows);
}

// The reverse of CopyTileOut: src holds the rows tightly packed, and nothing happens when there is
// no frame or the tile has no valid span.
void DisplayContext::CopyTileIn(const zbuint8 *src, zbuint32 col, zbuint32 row)
{
    if (!m_pFrame || !src)
        return;
    std::size_t offset = 0;
    if (!TileSpan(col, row, &offset))
        return;
    const std::size_t stride = GetStride();
    const std::size_t rowBytes = (std::size_t(ColumnWidth(col)) * m_nBitsPerPixel) >> 3;
    const zbuint32 rows = RowHeight(row);
    zbuint8 *to = m_pFrame + offset;
    for (zbuint32 r = 0; r < rows; ++r, to += stride, src += rowBytes)
        std::memcpy(to, src, rowBytes);
}

HRESULT DisplayContext::UnpackDirtyTiles(const zbuint8 *src)
{
    if (!src)
        return E_POINTER;
    // The packed data runs down each column before moving to the next, although the dirty bits are
    // numbered along the rows. Swapping the loops would put pixels into the wrong tiles.
    for (zbuint32 col = 0; col < m_nTilesAcross; ++col) {
        for (zbuint32 row = 0; row < m_nTilesDown; ++row) {
            if (!IsTileDirty(row * m_nTilesAcross + col))
                continue;
            CopyTileIn(src, col, row);
            // Advances even if CopyTileIn skipped the tile, so that the following tiles are still
            // read from their own place.
            src += GetTileBytes(col, row);
        }
    }
    return S_OK;
}

HRESULT DisplayContext::UnpackDirtyTiles(const zbuint8 *src, std::size_t srcLength)
{
    if (!src)
        return E_POINTER;
    // Checked against the current dirty map, so the map must be set before the data is unpacked.
    // Longer input is accepted and the excess ignored.
    if (srcLength < GetDirtyBytes())
        return E_FAIL;
    return UnpackDirtyTiles(src);
}

namespace {

template<class PixelFn>
void convertRows(int width, int rows, const zbuint8 *src, int srcStride, int srcBytes, zbuint8 *dst, int dstStride,
                 PixelFn pixel)
{
    for (int r = 0; r < rows; ++r) {
        // The signed offset lets a stride be negative, which walks the rows upwards in memory from
        // the given first row.
        const zbuint8 *s = src + std::ptrdiff_t(r) * srcStride;
        zbuint8 *d = dst + std::ptrdiff_t(r) * dstStride;
        int x = 0;
        // Sixteen pixels per step keep the loop body free of the count test in the common case.
        for (; x + 16 <= width; x += 16, s += 16 * srcBytes, d += 64)
            for (int i = 0; i < 16; ++i)
                pixel(s + i * srcBytes, d + i * 4);
        // Handles what is left after the blocks of sixteen: a width of 20 takes one block and then
        // four single pixels.
        for (; x < width; ++x, s += srcBytes, d += 4)
            pixel(s, d);
    }
}

} // namespace

// Only 32-bit output is supported. The fourth output byte is set to 0xFF in every case, whatever
// the source holds there. Source and destination strides are separate, so padded rows work on
// either side.
HRESULT DisplayContext::ConvertPixels(int width, int rows, const zbuint8 *src, int srcBitsPerPixel, int srcStride,
                                      zbuint8 *dst, int dstBitsPerPixel, int dstStride)
{
    if (!src || srcStride == 0 || !dst || dstStride == 0 || rows <= 0 || width <= 0)
        return E_FAIL;
    if (dstBitsPerPixel != 32)
        return E_FAIL;
    switch (srcBitsPerPixel) {
    case 32:
        convertRows(width, rows, src, srcStride, 4, dst, dstStride, [](const zbuint8 *s, zbuint8 *d) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 0xFF;
        });
        return S_OK;
    case 24:
        convertRows(width, rows, src, srcStride, 3, dst, dstStride, [](const zbuint8 *s, zbuint8 *d) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 0xFF;
        });
        return S_OK;
    case 16:
        convertRows(width, rows, src, srcStride, 2, dst, dstStride, [](const zbuint8 *s, zbuint8 *d) {
            // The pixel is read high byte first and split into three 5-bit fields; the top bit is
            // ignored. Shifting by 3 maps 31 to 248, so full intensity stays below 255: 0x7C00
            // becomes 248, 0, 0.
            const unsigned v = (unsigned(s[0]) << 8) | s[1];
            d[0] = zbuint8(((v >> 10) & 31) << 3);
            d[1] = zbuint8(((v >> 5) & 31) << 3);
            d[2] = zbuint8((v & 31) << 3);
            d[3] = 0xFF;
        });
        return S_OK;
    case 8:
        convertRows(width, rows, src, srcStride, 1, dst, dstStride, [](const zbuint8 *s, zbuint8 *d) {
            const zbuint8 *e = StandardPalette256[*s];
            // The palette keeps red first, while the output takes blue first, so the entry is
            // written in reverse. Entry 1, 0x800000, becomes 0, 0, 0x80.
            d[0] = e[2];
            d[1] = e[1];
            d[2] = e[0];
            d[3] = 0xFF;
        });
        return S_OK;
    default:
        return E_FAIL;
    }
}

HRESULT DisplayContext::GetScreenBounds(QRect *bounds, QRegion *region, bool allScreens)
{
    QRect b;
    QRegion rgn;
    auto store = [&] {
        if (bounds)
            *bounds = b;
        if (region)
            *region = rgn;
    };
    // Clears the caller's outputs first, so a failure leaves them empty instead of holding old
    // values. Either pointer may be null.
    store();
    // Without a GUI application there are no screens to ask, and the cast also yields null when no
    // application object exists.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return E_FAIL;
    b = platform::PrimaryMonitor().device;
    if (b.isEmpty())
        return E_FAIL;
    rgn = QRegion(b);
    if (allScreens) {
        // Every screen Qt lists is an enabled one.
        const auto screens = QGuiApplication::screens();
        for (QScreen *screen : screens) {
            const QRect device = platform::DeviceGeometry(screen);
            // The bounds grow to one enclosing rectangle, including gaps between screens, while
            // the region holds only the areas the screens really cover.
            b = b.united(device);
            rgn += device;
        }
    }
    store();
    return S_OK;
}

// Tracks the primary screen only. If it cannot be read, the stored bounds stay as they were.
HRESULT DisplayContext::UpdateDesktopBounds()
{
    QRect now;
    const HRESULT hr = GetScreenBounds(&now, nullptr, false);
    if (FAILED(hr))
        return hr;
    return SetDesktopRect(now);
}

HRESULT DisplayContext::SetDesktopRect(const QRect &now)
{
    DesktopBounds &b = desktopBounds();
    QRect old;
    {
        QMutexLocker lock(&b.mutex);
        if (now.left() == b.rect.left() && now.top() == b.rect.top() && now.right() == b.rect.right()
            && now.bottom() == b.rect.bottom())
            return S_FALSE;
        // The old value is saved under the lock so that the trace text can be built after it is
        // released, without holding up readers. S_OK reports a change, S_FALSE that the rectangle
        // was the same.
        old = b.rect;
        b.rect = now;
    }
    if (ZBTraceSettings::Instance().IsOn(2)) {
        auto side = [](const QRect &r) {
            return QStringLiteral("[%1, %2] to [%3, %4]").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
        };
        ZBTrace(2, QStringLiteral("%1 to %2").arg(side(old), side(now)));
    }
    return S_OK;
}

// Gives all four edges from one locked read. The single getters below lock separately, so values
// from two of them may come from different updates.
HRESULT DisplayContext::GetDesktopRect(QRect *out)
{
    if (out)
        *out = readDesktopBounds();
    return S_OK;
}

zbint32 DisplayContext::GetDesktopWidth()
{
    const QRect r = readDesktopBounds();
    // The edges are inclusive: 0 to 1919 gives 1920, and the initial 0 to -1 gives 0.
    return r.right() - r.left() + 1;
}

zbint32 DisplayContext::GetDesktopHeight()
{
    const QRect r = readDesktopBounds();
    return r.bottom() - r.top() + 1;
}

// May be negative, since a screen can lie to the left of the origin.
zbint32 DisplayContext::GetDesktopLeft()
{
    return readDesktopBounds().left();
}

zbint32 DisplayContext::GetDesktopTop()
{
    return readDesktopBounds().top();
}

} // namespace ZB
