#pragma once

// Geometry of one screen frame: size, depth, the grid of tiles, the pixel buffer (owned or
// borrowed) and a map of the tiles that changed. Used by both ends of a screen share: grabbers
// and the capture engine on the presenter's side, the screen update decoder on the viewer's side.
//
// Frame layout: rows top first, stride = width x bits per pixel / 8, no gap between rows.
// 32-bit pixels are bytes blue, green, red, unused; 24-bit pixels blue, green, red. A 16-bit
// pixel is a big-endian word, bit 15 zero, blue in bits 10-14, green in bits 5-9, red in
// bits 0-4 (the frame's blue-first order packed from the top); every coder follows this layout.
// An 8-bit pixel indexes StandardPalette256.
//
// Tile n = row x tiles across + column; the dirty bit of tile n is bit (7 - n % 8) of byte n / 8.
//
// Threads: an instance has no lock and is used by one thread at a time. The shared desktop
// bounds are guarded by their own mutex: read from any thread, refreshed on the GUI thread.

#include "core/baseobject.h"

#include <QRect>
#include <QRegion>

#include <cstddef>
#include <utility>

namespace ZB {

// Fixed colour table of 8-bit frames: 256 entries of the bytes red, green, blue, 0.
extern const zbuint8 StandardPalette256[256][4];

class DisplayContext : public DebugObject
{
public:
    // Size of the dirty map: one bit per tile, 1024 tiles.
    static constexpr zbuint32 kDirtyMapBytes = 128;
    static constexpr zbuint32 kMaxTiles = kDirtyMapBytes * 8;
    // Largest width or height accepted from a display-format record: a peer's geometry beyond
    // this is refused instead of sizing a frame of gigabytes.
    static constexpr zbuint32 kMaxWireDimension = 16384;
    // Largest area (width x height) accepted from a display-format record. A side alone allows
    // 16384 x 16384, a gigabyte per 32-bit picture, and the viewer keeps several pictures of it.
    // 8192 x 4320 pixels hold the largest real desktops: an 8K screen (7680 or 8192 x 4320), four
    // 4K screens side by side or two by two, two 5K screens, 16384 x 2160 along the widest side;
    // a 32-bit picture of it takes 135 MiB.
    static constexpr zbuint32 kMaxWireArea = 8192u * 4320u;

    // All fields 0, no frame, clear dirty map.
    DisplayContext();
    // Copies the geometry only (see Copy): the copy has no frame and a clear dirty map.
    DisplayContext(const DisplayContext &other);
    DisplayContext &operator=(const DisplayContext &other);
    ~DisplayContext() override;

    // --- Geometry and tiles -------------------------------------------------------------

    // Releases the frame and computes the grid; zero arguments take the defaults (32 tiles,
    // the current depth, the desktop size). S_OK; E_INVALIDARG when the grid has more than
    // kMaxTiles tiles or the frame size does not fit 32 bits (nothing changed then).
    HRESULT Initialize(zbuint32 bitsPerPixel, zbuint32 width, zbuint32 height, zbuint32 tilesAcross,
                       zbuint32 tilesDown);
    // From a display-format record (byte 1 depth, bytes 2-3 width, bytes 4-5 height, big-endian):
    // a 32 x 32 grid. E_POINTER for null. The record comes from a peer: a depth other than
    // 8, 16, 24 or 32, a width or height of 0 or above kMaxWireDimension, or an area above
    // kMaxWireArea gives E_FAIL and leaves the context unchanged.
    HRESULT SetFormat(const zbuint8 *record);
    // S_FALSE when other is this context; otherwise releases the frame, copies the geometry,
    // clears the dirty map; S_OK.
    HRESULT Copy(const DisplayContext &other);

    // Tiles outside the grid have size 0.
    zbuint32 GetTileBytes(zbuint32 col, zbuint32 row) const;
    std::pair<zbuint32, zbuint32> GetTileSize(zbuint32 col, zbuint32 row) const;
    void GetTileRect(zbuint32 col, zbuint32 row, QRect *out) const;

    // Tile numbers at or above kMaxTiles read as clean and are not stored.
    bool IsTileDirty(zbuint32 tile) const;
    void SetTileDirty(zbuint32 tile, bool dirty);
    zbuint32 CountDirtyTiles() const;
    zbuint32 GetDirtyBytes() const;
    const zbuint8 *GetDirtyMap() const { return m_dirtyMap; }

    // --- Frame buffer ------------------------------------------------------------------

    // E_FAIL for a zero-sized frame or a failed allocation; S_FALSE when an owned buffer of
    // exactly m_nFrameBytes exists (kept with its contents); else a new zero-filled buffer, S_OK.
    // m_nFrameLength stays 0: the owner sets it once the frame holds data (SetFrameLength).
    HRESULT AllocateFrame();
    // S_OK when an owned buffer was freed, S_FALSE otherwise; the frame is absent afterwards.
    HRESULT ReleaseFrame();
    // Borrow the pixels of a full-frame record (map at +1, pixels at +129) or a tile record
    // (pixels at +5). The record must outlive the borrowing. E_POINTER for null (the previous
    // frame is released even then).
    HRESULT AttachFullFrame(const zbuint8 *record);
    HRESULT AttachTileData(const zbuint8 *record);
    // Borrow a whole filled picture of GetFrameBytes() bytes (a grabber's picture handed over
    // as it stands, not copied): the caller keeps it in place until the frame is released or
    // replaced. E_POINTER for null (the previous frame is released even then).
    HRESULT BorrowFrame(zbuint8 *pixels);

    // Copies tile (col, row) in packed form into dst; returns the bytes written, or 0 when no
    // frame data is present, the tile is outside the grid or would reach past an owned frame.
    zbuint32 CopyTileOut(zbuint8 *dst, zbuint32 col, zbuint32 row) const;
    // Copies a packed tile into the frame; nothing happens under the same conditions.
    void CopyTileIn(const zbuint8 *src, zbuint32 col, zbuint32 row);
    // Copies consecutive packed tiles, column by column and top to bottom, into every dirty
    // tile. The unchecked form trusts src to hold GetDirtyBytes(); the checked form refuses
    // (E_FAIL, nothing copied) a source shorter than that. S_OK.
    HRESULT UnpackDirtyTiles(const zbuint8 *src);
    HRESULT UnpackDirtyTiles(const zbuint8 *src, std::size_t srcLength);

    // Converts a block to 32 bits per pixel (blue, green, red, 0xFF): the layout of
    // QImage::Format_RGB32. E_FAIL for null or zero arguments, or a source depth other than
    // 8, 16, 24 or 32, or a destination depth other than 32.
    static HRESULT ConvertPixels(int width, int rows, const zbuint8 *src, int srcBitsPerPixel,
                                 int srcStride, zbuint8 *dst, int dstBitsPerPixel, int dstStride);

    // --- Desktop bounds (shared by the process) -----------------------------------------
    // What a presenter shares: the primary monitor, in the device pixels of the X server's root
    // window (platform/screengeometry.h), whatever scale the desktop gives Qt's logical pixels.

    // Bounds of the primary monitor, or with allScreens of every screen as well. E_FAIL without
    // a QGuiApplication or a primary screen. GUI thread.
    static HRESULT GetScreenBounds(QRect *bounds, QRegion *region, bool allScreens);
    // Sets the shared bounds to the primary monitor's. S_OK when they changed, S_FALSE when not,
    // GetScreenBounds' error. GUI thread.
    static HRESULT UpdateDesktopBounds();
    // Sets the shared bounds: S_OK when they changed, S_FALSE when not.
    static HRESULT SetDesktopRect(const QRect &bounds);
    static HRESULT GetDesktopRect(QRect *out);
    static zbint32 GetDesktopWidth();
    static zbint32 GetDesktopHeight();
    static zbint32 GetDesktopLeft();
    static zbint32 GetDesktopTop();

    // --- Field access ------------------------------------------------------------------
    zbuint32 GetTiles() const { return m_nTiles; }
    zbuint32 GetTilesAcross() const { return m_nTilesAcross; }
    zbuint32 GetTilesDown() const { return m_nTilesDown; }
    zbuint32 GetBitsPerPixel() const { return m_nBitsPerPixel; }
    zbuint32 GetWidth() const { return m_nWidth; }
    zbuint32 GetHeight() const { return m_nHeight; }
    zbuint32 GetStride() const;
    zbuint32 GetTileWidth() const { return m_nTileWidth; }
    zbuint32 GetLastColumnWidth() const { return m_nLastColumnWidth; }
    zbuint32 GetTileHeight() const { return m_nTileHeight; }
    zbuint32 GetLastRowHeight() const { return m_nLastRowHeight; }
    zbuint32 GetFrameBytes() const { return m_nFrameBytes; }
    zbuint32 GetMaxTileBytes() const { return m_nMaxTileBytes; }
    zbuint32 GetInnerTileBytes() const { return m_nTileBytes; }
    zbuint32 GetLastColumnTileBytes() const { return m_nLastColumnTileBytes; }
    zbuint32 GetLastRowTileBytes() const { return m_nLastRowTileBytes; }
    zbuint32 GetCornerTileBytes() const { return m_nCornerTileBytes; }
    zbuint8 *GetFrame() const { return m_pFrame; }
    zbuint32 GetFrameLength() const { return m_nFrameLength; }
    zbuint32 GetOwnedBytes() const { return m_nOwnedBytes; }
    // The owner marks the frame filled (grabbers: SetFrameLength(GetOwnedBytes())).
    void SetFrameLength(zbuint32 length) { m_nFrameLength = length; }

private:
    void ClearDirtyMap();
    zbuint32 ColumnWidth(zbuint32 col) const;
    zbuint32 RowHeight(zbuint32 row) const;
    // Byte offset of tile (col, row)'s first pixel, and whether the whole tile lies inside the
    // frame buffer (only known for owned buffers; borrowed ones are trusted).
    bool TileSpan(zbuint32 col, zbuint32 row, std::size_t *offset) const;

    zbuint32 m_nTiles = 0;
    zbuint32 m_nTilesAcross = 0;
    zbuint32 m_nTilesDown = 0;
    zbuint32 m_nBitsPerPixel = 0;
    zbuint32 m_nWidth = 0;
    zbuint32 m_nHeight = 0;
    zbuint32 m_nTileWidth = 0;
    zbuint32 m_nLastColumnWidth = 0;
    zbuint32 m_nTileHeight = 0;
    zbuint32 m_nLastRowHeight = 0;
    zbuint32 m_nFrameBytes = 0;
    zbuint32 m_nMaxTileBytes = 0;
    zbuint32 m_nTileBytes = 0;
    zbuint32 m_nLastColumnTileBytes = 0;
    zbuint32 m_nLastRowTileBytes = 0;
    zbuint32 m_nCornerTileBytes = 0;
    zbuint8 *m_pFrame = nullptr;
    zbuint32 m_nFrameLength = 0;
    zbuint32 m_nOwnedBytes = 0;
    zbuint8 m_dirtyMap[kDirtyMapBytes] = {};
};

} // namespace ZB
