/*
 * Turns a packet stream of screen records into tile images for the draw sink and keeps a copy of
 * the remote screen in m_context. Decode handles format, region and end records itself and passes
 * tiles and full frames to ReadRecords, a state machine whose m_nState survives between calls, so
 * a tile may span packets. A tile goes from ReadTileHeader through gathering in m_input to
 * DecodeTile, which unpacks it into m_tileBuffer, shows it through DeliverTile and then copies it
 * into the frame. A display format has to be applied first, because tiles and full frames are
 * refused while there is no frame.
 */
#include "viewer/fullframezipdecoder.h"

#include "foundation/log.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstring>

namespace ZB {

namespace {

const QString kInvalidTileNumber = QStringLiteral("Invalid tile number");
const QString kInflateError = QStringLiteral("Error while inflating ZIP stream");

// Largest width or height accepted from a display-format record.
constexpr zbuint32 kMaxSide = DisplayContext::kMaxWireDimension;
// Largest area accepted from a display-format record.
constexpr zbuint32 kMaxArea = DisplayContext::kMaxWireArea;
// Largest edge coordinate accepted from a region record before any display format: as far as a
// display format may reach (65535 x 65535 would ask for about 48 GiB of pictures).
constexpr zbuint32 kMaxRegionEdge = DisplayContext::kMaxWireDimension;
// Type byte, 16-bit word with the tile number and last flag, 16-bit payload length.
constexpr zbuint32 kTileHeaderBytes = 5;
constexpr zbuint32 kFullFrameHeaderBytes = 1 + DisplayContext::kDirtyMapBytes;

// The caller must have checked that two bytes are there. Bytes 0x04 0x38 give 4 * 256 + 56 = 1080.
inline zbuint32 ReadBE16(const uchar *p)
{
    return zbuint32(p[0]) << 8 | p[1];
}

// The 24- and 32-bit cases of DisplayContext::ConvertPixels, one 32-bit load and store per pixel
// (the tile conversion is a third of the decoder's own time on flat tiles). Same output: bytes
// blue, green, red, 0xFF.
bool ConvertTileFast(int width, int rows, const uchar *src, int depth, int srcStride, uchar *dst, int dstStride)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // A refusal is no error: DeliverTile then tries DisplayContext::ConvertPixels, which also
    // takes the 8- and 16-bit tiles.
    if (!src || !dst || width <= 0 || rows <= 0 || (depth != 24 && depth != 32))
        return false;
    const int bytes = depth / 8;
    for (int y = 0; y < rows; ++y) {
        // The cast comes before the multiplication, so the row offset is computed in pointer width
        // and not in int.
        const uchar *s = src + std::ptrdiff_t(y) * srcStride;
        uchar *d = dst + std::ptrdiff_t(y) * dstStride;
        // Each load takes four bytes; at 24 bits the last pixel of a row is read bytewise so no
        // load reaches past the row.
        const int whole = depth == 32 ? width : width - 1;
        for (int x = 0; x < whole; ++x) {
            zbuint32 v;
            std::memcpy(&v, s + x * bytes, 4);
            // On a little-endian machine the top byte is the fourth in memory. At 24 bits the load
            // has put the next pixel's blue there, at 32 bits the source's fourth byte; both
            // become 0xFF.
            v |= 0xFF000000u;
            std::memcpy(d + x * 4, &v, 4);
        }
        if (depth == 24) {
            const uchar *p = s + (width - 1) * 3;
            uchar *q = d + (width - 1) * 4;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = 0xFF;
        }
    }
    return true;
#else
    return false;
#endif
}

} // namespace

FullFrameZipDecoder::FullFrameZipDecoder(IRemoteDrawEvent *draw, IDecoderError *errors, const QString &name)
    : QObject(nullptr)
    , DebugObject(name)
    , m_pDraw(draw)
    , m_pErrors(errors)
{
    Initialize();
}

FullFrameZipDecoder::~FullFrameZipDecoder()
{
    m_context.ReleaseFrame();
}

HRESULT FullFrameZipDecoder::Initialize()
{
    // Old buffers go first, so a second call starts without a frame and the stream must announce
    // its format again.
    Uninitialize();
    if (FAILED(m_input.Reserve(InputBufferSize)))
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT FullFrameZipDecoder::Uninitialize()
{
    m_context.ReleaseFrame();
    // The geometry is cleared together with the frame; otherwise the same format arriving again
    // would compare as unchanged in ApplyPendingFormat and no frame would be allocated.
    m_nFrameWidth = 0;
    m_nFrameHeight = 0;
    m_nFrameDepth = 0;
    m_bFormatPending = false;
    m_tileBuffer.Free();
    m_input.Free();
    // Cleared as a pair: ReadRecords subtracts gathered from expected as unsigned numbers, so
    // gathered must not be the larger one.
    m_nExpected = 0;
    m_nGathered = 0;
    return S_FALSE;
}

HRESULT FullFrameZipDecoder::OnUnsupportedData()
{
    if (m_bUnsupportedReported)
        return E_FAIL;
    // Set before the sink is called, so a call coming back from the sink cannot report a second
    // time.
    m_bUnsupportedReported = true;
    return m_pErrors ? m_pErrors->OnUnsupportedData() : E_FAIL;
}

HRESULT FullFrameZipDecoder::OnDecodeError(const QString &text)
{
    if (m_bDecodeErrorReported)
        return E_FAIL;
    m_bDecodeErrorReported = true;
    return m_pErrors ? m_pErrors->OnDecodeError(text) : E_FAIL;
}

// Reports a tile header that was still waiting for its remaining bytes. The state itself is left
// to the caller; the byte count returns to 0 so that the next split header fills m_header from its
// start.
void FullFrameZipDecoder::AbandonPartialHeader()
{
    if (m_nState == StateTileHeader)
        OnDecodeError(kInvalidTileNumber);
    m_nHeaderBytes = 0;
}

void FullFrameZipDecoder::ResetTileState()
{
    // Has to run while m_nState still tells whether a header was cut; after the next line the loss
    // would go unreported.
    AbandonPartialHeader();
    m_nState = StateIdle;
    m_bLast = 0;
    m_tileType = RecordZlibTile;
    m_nSkip = 0;
    m_nGathered = 0;
    // m_nExpected may keep its old value, since ReadTileHeader sets it before the state becomes
    // StateTileData.
    m_input.Reset();
}

HRESULT FullFrameZipDecoder::Decode(const uchar *data, zbuint32 length, uchar flags)
{
    // The record type is read from data[0] below, so at least one byte must be present.
    if (!data || !length)
        return E_FAIL;
    // Every record but another display format is read against the display: a held format
    // takes effect first.
    if (m_bFormatPending && !((flags & FlagRecordStart) && data[0] == RecordDisplayFormat))
        ApplyPendingFormat();
    zbuint32 used = 0;
    // Without the flag the packet continues what the last one left open, and m_nState decides how
    // its first byte is read.
    if (!(flags & FlagRecordStart))
        return ReadRecords(data, length, &used);

    switch (data[0]) {
    case RecordFullFrame:
    case 1:
        m_zlib.Reset();
        // The record start also ends a tile still in progress; its bytes would otherwise be
        // taken as the rest of that tile.
        ResetTileState();
        break;
    // A tile record at a packet start drops a tile or header still in progress, as a full frame
    // does, but leaves the inflater alone.
    case RecordZlibTile:
    case RecordJpegTile:
    case RecordQepTile:
        ResetTileState();
        break;
    // This record and the next two are read on their own: bytes after them in the packet are
    // ignored, and m_nState is not reset here. A tile in progress therefore survives a region, and
    // also a format that repeats the current geometry.
    case RecordDisplayFormat:
        return ReadDisplayFormat(data, length);
    case RecordRegion:
        return ReadRegion(data, length);
    case RecordEndOfPresentation:
        return m_pDraw ? m_pDraw->OnEndOfPresentation() : S_FALSE;
    default:
        return OnUnsupportedData();
    }

    HRESULT hr = ReadRecords(data, length, &used);
    // ReadRecords stops early only at an unknown type or a failed full-frame header. The remaining
    // bytes get one more pass, and its result replaces the first.
    if (used < length) {
        zbuint32 more = 0;
        hr = ReadRecords(data + used, length - used, &more);
    }
    return hr;
}

// Runs the state machine until the packet is used up or a record stops it. The result is that of
// the last step that set one, starting from E_FAIL, so a packet that merely adds bytes to an
// unfinished payload returns E_FAIL. Callers learn of stream errors through the error sink.
HRESULT FullFrameZipDecoder::ReadRecords(const uchar *data, zbuint32 length, zbuint32 *consumed)
{
    HRESULT result = E_FAIL;
    const uchar *p = data;
    zbuint32 n = length;
    // Pointer and remaining count move together, which keeps every k taken below within n.
    const auto take = [&](zbuint32 k) {
        p += k;
        n -= k;
    };
    const auto finish = [&](HRESULT hr) {
        *consumed = zbuint32(p - data);
        return hr;
    };

    while (n > 0) {
        switch (m_nState) {
        case StateIdle: {
            const uchar type = p[0];
            if (type == RecordFullFrame) {
                zbuint32 used = 0;
                result = ReadFullFrameHeader(p, n, &used);
                take(used);
                if (FAILED(result))
                    return finish(result);
                // If the header ended the packet, the loop stops here and the next continuation
                // packet is taken as the compressed data.
                m_nState = StateFullFrame;
            } else if (type == RecordZlibTile || type == RecordJpegTile || type == RecordQepTile) {
                if (n < kTileHeaderBytes) {
                    // Completed from the next packet, so the reader stays in step with the stream.
                    std::memcpy(m_header, p, n);
                    // With 3 of the 5 bytes at the packet's end, m_nHeaderBytes becomes 3 and
                    // StateTileHeader takes 2 from the next packet.
                    m_nHeaderBytes = n;
                    m_nState = StateTileHeader;
                    take(n);
                    result = S_FALSE;
                } else {
                    // ReadTileHeader chooses the next state itself: gather the payload, skip it,
                    // or stay idle when a refused tile has none.
                    result = ReadTileHeader(p);
                    take(kTileHeaderBytes);
                    if (FAILED(result))
                        result = E_FAIL;
                }
            } else {
                return finish(OnUnsupportedData());
            }
            break;
        }
        case StateTileHeader: {
            const zbuint32 k = qMin(kTileHeaderBytes - m_nHeaderBytes, n);
            std::memcpy(m_header + m_nHeaderBytes, p, k);
            m_nHeaderBytes += k;
            take(k);
            if (m_nHeaderBytes == kTileHeaderBytes) {
                m_nHeaderBytes = 0;
                // Must come before ReadTileHeader, which sets the following state; afterwards it
                // would overwrite that choice and the payload would be read as records.
                m_nState = StateIdle;
                result = ReadTileHeader(m_header);
                if (FAILED(result))
                    result = E_FAIL;
            }
            break;
        }
        case StateTileData: {
            // For a 3000-byte tile, a packet with 1400 bytes leaves 1600 to take from the next. A
            // length of 0 gives k = 0: the tile is decoded at once with empty input, and the same
            // bytes are then read as the next record.
            const zbuint32 k = qMin(m_nExpected - m_nGathered, n);
            if (k && m_input.GetData() && quint64(m_input.GetLength()) + k <= m_input.GetCapacity())
                m_input.Append(p, k);
            // Counted even when the bytes were not stored, so the reader still finds the end of
            // the payload and the next record.
            m_nGathered += k;
            take(k);
            if (m_nGathered >= m_nExpected) {
                result = DecodeTile();
                m_nState = StateIdle;
            }
            break;
        }
        case StateFullFrame:
            // A full frame carries no length: the rest of this packet is taken as its whole
            // compressed stream.
            result = ReadFullFrameData(p, n);
            take(n);
            m_nState = StateIdle;
            break;
        case StateSkip: {
            // Discards a refused tile's payload, across packets if needed, so that its bytes are
            // not mistaken for record types.
            const zbuint32 k = qMin(m_nSkip, n);
            m_nSkip -= k;
            take(k);
            if (m_nSkip == 0)
                m_nState = StateIdle;
            break;
        }
        default:
            // Takes no bytes; the loop reads the same byte again as the start of a record.
            m_nState = StateIdle;
            break;
        }
    }
    return finish(result);
}

HRESULT FullFrameZipDecoder::ReadDisplayFormat(const uchar *data, zbuint32 length)
{
    // A record is either exactly 6 bytes or at least 16: a length of 10 needs 16 and fails. Only
    // the first 6 bytes are used.
    const zbuint32 need = length <= 6 ? 6 : 16;
    if (length < need)
        return E_FAIL;
    const zbuint32 depth = data[1];
    const zbuint32 width = ReadBE16(data + 2);
    const zbuint32 height = ReadBE16(data + 4);
    if ((depth != 8 && depth != 16 && depth != 24 && depth != 32) || width == 0 || height == 0 || width > kMaxSide
        || height > kMaxSide) {
        OnUnsupportedData();
        return E_FAIL;
    }
    // Two sides that each pass the check above can still multiply to too large an area. The
    // product is formed in 64 bits.
    if (quint64(width) * height > kMaxArea) {
        // One line per decoder: a peer repeating the record must not flood the log.
        if (!m_bFormatRefusalLogged) {
            m_bFormatRefusalLogged = true;
            LogMessage(QStringLiteral("Screen update: display format %1 x %2 at %3 bits refused: larger than any "
                                      "real desktop (%4 pixels at most)")
                           .arg(width)
                           .arg(height)
                           .arg(depth)
                           .arg(kMaxArea),
                       LogMinimum);
        }
        OnUnsupportedData();
        return E_FAIL;
    }
    // Only records that passed the checks are stored, so ApplyPendingFormat does not repeat them.
    // A format already held is replaced.
    std::memcpy(m_pendingFormat, data, sizeof(m_pendingFormat));
    m_bFormatPending = true;
    if (m_bHoldFormats)
        return S_OK;
    return ApplyPendingFormat();
}

// Resizes the frame only when the geometry differs; a repeated format keeps the picture and any
// tile in progress, but the draw sink is still told.
HRESULT FullFrameZipDecoder::ApplyPendingFormat()
{
    if (!m_bFormatPending)
        return S_FALSE;
    // Cleared first, so a format that fails is not tried again with each following record, and a
    // call back from the draw sink finds none pending.
    m_bFormatPending = false;
    const uchar *data = m_pendingFormat;
    const zbuint32 depth = data[1];
    const zbuint32 width = ReadBE16(data + 2);
    const zbuint32 height = ReadBE16(data + 4);
    if (int(width) != m_nFrameWidth || int(height) != m_nFrameHeight || int(depth) != m_nFrameDepth) {
        // A tile in progress was sized for the old grid; it cannot be placed in the new one.
        ResetTileState();
        // Stays zero unless AllocateFrame succeeds, so after a failure the same format counts as
        // new when it arrives again.
        m_nFrameWidth = 0;
        m_nFrameHeight = 0;
        m_nFrameDepth = 0;
        if (FAILED(m_context.SetFormat(data))) {
            m_context.ReleaseFrame();
            OnUnsupportedData();
            return E_FAIL;
        }
        // The new frame starts black (zero-filled), never with old or uninitialised bytes.
        if (SUCCEEDED(m_context.AllocateFrame())) {
            ++m_nFormatsApplied;
            m_context.SetFrameLength(m_context.GetOwnedBytes());
            m_nFrameWidth = int(width);
            m_nFrameHeight = int(height);
            m_nFrameDepth = int(depth);
        }
    }
    if (!m_pDraw)
        return S_FALSE;
    const QSize size{int(width), int(height)};
    return m_pDraw->OnDisplayChanged(&size, int(depth), int(m_context.GetTilesAcross()), int(m_context.GetTilesDown()),
                                     int(m_context.GetTileWidth()), int(m_context.GetTileHeight()),
                                     int(m_context.GetLastColumnWidth()), int(m_context.GetLastRowHeight()));
}

// The record is a type byte and four 16-bit edges: left, top, right, bottom. Decode has already
// applied a held format, so the limits are those of the current display.
HRESULT FullFrameZipDecoder::ReadRegion(const uchar *data, zbuint32 length)
{
    if (length < 9)
        return E_FAIL;
    const zbuint32 edges[4] = {ReadBE16(data + 1), ReadBE16(data + 3), ReadBE16(data + 5), ReadBE16(data + 7)};
    // The window sizes its pictures from a region that encloses the display, so a region reaches
    // no further than the display the presenter announced (before any, than the largest display a
    // format may announce): a 100 x 100 display followed by a 16384-edge region would otherwise
    // cost gigabytes.
    const zbuint32 maxRight = m_nFrameWidth > 0 ? zbuint32(m_nFrameWidth) : kMaxRegionEdge;
    const zbuint32 maxBottom = m_nFrameHeight > 0 ? zbuint32(m_nFrameHeight) : kMaxRegionEdge;
    // An edge equal to the display size is accepted, because right and bottom lie one past the
    // last pixel.
    if (edges[0] > maxRight || edges[2] > maxRight || edges[1] > maxBottom || edges[3] > maxBottom) {
        // One line per decoder: a peer repeating the record must not flood the log.
        if (!m_bRegionRefusalLogged) {
            m_bRegionRefusalLogged = true;
            LogMessage(QStringLiteral("Screen update: region %1, %2 to %3, %4 refused: it reaches beyond the display of %5 x %6")
                           .arg(edges[0])
                           .arg(edges[1])
                           .arg(edges[2])
                           .arg(edges[3])
                           .arg(maxRight)
                           .arg(maxBottom),
                       LogMinimum);
        }
        return E_FAIL;
    }
    const int left = int(edges[0]);
    const int top = int(edges[1]);
    // QRect built from two points includes both corners. Edges 0 and 1920 become 0 and 1919, which
    // QRect reports as a width of 1920.
    const int right = int(edges[2]) - 1;
    const int bottom = int(edges[3]) - 1;
    if (!m_pDraw)
        return S_FALSE;
    const QRect region(QPoint(left, top), QPoint(right, bottom));
    return m_pDraw->OnRegionChanged(&region);
}

// Marks the tiles the frame carries and sizes the tile buffer for them. Tile 10 is bit 5 of the
// byte at data[2]: 10 / 8 = 1 after the type byte, and 7 - 10 % 8 = 5.
HRESULT FullFrameZipDecoder::ReadFullFrameHeader(const uchar *data, zbuint32 length, zbuint32 *consumed)
{
    *consumed = 0;
    // Unlike a tile header, this one must lie within one packet; with nothing consumed, the caller
    // sees that it was not read.
    if (length < kFullFrameHeaderBytes)
        return E_FAIL;
    *consumed = kFullFrameHeaderBytes;
    // The header already counts as consumed here, so the caller steps over it even though there is
    // no frame to fill.
    if (!m_context.GetFrame())
        return E_FAIL;
    // The map marks which tiles the zlib stream carries, tile 0 in the top bit of the first byte.
    for (zbuint32 tile = 0; tile < DisplayContext::kMaxTiles; ++tile)
        m_context.SetTileDirty(tile, (data[1 + tile / 8] >> (7 - tile % 8)) & 1);
    // ReadFullFrameData inflates into this reservation and cannot enlarge it.
    const zbuint32 bytes = m_context.GetDirtyBytes();
    if (bytes)
        m_tileBuffer.Reserve(bytes);
    return S_OK;
}

// Inflates the marked tiles into the tile buffer and unpacks them into the frame. No OnTile call
// is made here; a change shows in GetFrame.
HRESULT FullFrameZipDecoder::ReadFullFrameData(const uchar *data, zbuint32 length)
{
    HRESULT hr = S_OK;
    if (!m_tileBuffer.GetData() || !m_tileBuffer.GetCapacity() || !data || !length) {
        hr = E_INVALIDARG;
    } else if (!m_zlib.IsInitialized()) {
        hr = E_ABORT;
    } else {
        z_stream *z = m_zlib.GetStream();
        // Each full frame and each zlib tile is a complete stream of its own. The reset drops what
        // an earlier or broken stream left while keeping zlib's allocations.
        inflateReset(z);
        // The zlib field may be declared without const; inflate only reads its input.
        z->next_in = const_cast<Bytef *>(data);
        z->avail_in = length;
        z->next_out = m_tileBuffer.GetData();
        z->avail_out = m_tileBuffer.GetCapacity();
        const int rc = inflate(z, Z_NO_FLUSH);
        const zbuint32 produced = m_tileBuffer.GetCapacity() - z->avail_out;
        inflateReset(z);
        // One call must reach the end of the stream. Truncated input or output beyond the capacity
        // ends differently, and the frame then stays as it was.
        if (rc != Z_STREAM_END) {
            hr = E_ABORT;
        } else {
            m_tileBuffer.SetLength(produced);
            const zbuint32 needed = m_context.GetDirtyBytes();
            // A short stream is filled up with zeros: with 12000 bytes marked and 9000 produced,
            // the last 3000 are cleared instead of showing what the buffer held before.
            if (produced < needed && needed <= m_tileBuffer.GetCapacity())
                std::memset(m_tileBuffer.GetData() + produced, 0, needed - produced);
            m_context.UnpackDirtyTiles(m_tileBuffer.GetData(), m_tileBuffer.GetCapacity());
            m_bLast = 1;
        }
    }
    if (FAILED(hr))
        OnDecodeError(kInflateError);
    return hr;
}

// Reads number, last flag and length, and prepares the tile's geometry. Word 0x8005 means tile 5
// with the last flag set; in a grid 4 tiles across that is column 1, row 1.
HRESULT FullFrameZipDecoder::ReadTileHeader(const uchar *header)
{
    const zbuint32 word = ReadBE16(header + 1);
    const zbuint32 number = word & 0x7FFF;
    const zbuint32 length = ReadBE16(header + 3);
    const auto skipPayload = [&] {
        m_nSkip = length;
        m_nState = length ? StateSkip : StateIdle;
    };
    if (!m_context.GetFrame()) {
        // No display format yet: nothing to paint into. The payload is skipped so that none of it
        // is read as records.
        skipPayload();
        return E_FAIL;
    }
    m_tileType = header[0];
    m_bLast = (word & 0x8000) ? 1 : 0;
    const zbuint32 tiles = m_context.GetTilesAcross() * m_context.GetTilesDown();
    // Checked before the number is used, since the column, row, tile size and frame position all
    // follow from it.
    if (number >= DisplayContext::kMaxTiles || number >= tiles) {
        OnDecodeError(kInvalidTileNumber);
        skipPayload();
        return S_FALSE;
    }
    m_nTileNumber = int(number);
    m_nColumn = int(number % m_context.GetTilesAcross());
    m_nRow = int(number / m_context.GetTilesAcross());
    // Asked for each tile because the last column and row may be smaller than the rest.
    const auto size = m_context.GetTileSize(zbuint32(m_nColumn), zbuint32(m_nRow));
    m_nTileWidth = int(size.first);
    m_nTileHeight = int(size.second);
    // Rows are packed without padding: 64 pixels at 24 bits take 64 * 24 / 8 = 192 bytes.
    m_nRowBytes = int(quint64(size.first) * zbuint32(m_nFrameDepth) / 8);
    m_input.Reset();
    m_nGathered = 0;
    m_nExpected = length;
    // DecodeZlibTile takes the buffer's capacity as its output limit, so the space has to be there
    // before the payload is decoded.
    const zbuint32 bytes = m_context.GetTileBytes(zbuint32(m_nColumn), zbuint32(m_nRow));
    if (bytes)
        m_tileBuffer.Reserve(bytes);
    m_nState = StateTileData;
    return S_OK;
}

// Decodes the gathered payload by type. The decoders show the tile through DeliverTile before
// CopyTileIn runs, so during OnTile the frame still holds the old pixels at that place.
HRESULT FullFrameZipDecoder::DecodeTile()
{
    HRESULT hr;
    switch (m_tileType) {
    case RecordJpegTile:
        hr = DecodeJpegTile();
        break;
    case RecordQepTile:
        hr = DecodeQepTile();
        break;
    // ReadRecords lets only the three tile types through, so what remains here is a zlib tile.
    default:
        hr = DecodeZlibTile();
        break;
    }
    m_input.Reset();
    m_nGathered = 0;
    // A failed tile is not copied, so the frame keeps its earlier pixels there.
    if (SUCCEEDED(hr))
        m_context.CopyTileIn(m_tileBuffer.GetData(), zbuint32(m_nColumn), zbuint32(m_nRow));
    else
        OnDecodeError(QString());
    m_bLast = 0;
    return hr;
}

HRESULT FullFrameZipDecoder::DecodeZlibTile()
{
    if (!m_tileBuffer.GetData() || !m_tileBuffer.GetCapacity() || !m_input.GetLength())
        return E_INVALIDARG;
    if (!m_zlib.IsInitialized())
        return E_ABORT;
    z_stream *z = m_zlib.GetStream();
    inflateReset(z);
    z->next_in = m_input.GetData();
    z->avail_in = m_input.GetLength();
    z->next_out = m_tileBuffer.GetData();
    z->avail_out = m_tileBuffer.GetCapacity();
    const int rc = inflate(z, Z_NO_FLUSH);
    const zbuint32 produced = m_tileBuffer.GetCapacity() - z->avail_out;
    inflateReset(z);
    if (rc != Z_STREAM_END)
        return E_ABORT;
    // The capacity may exceed the tile's size, so a longer stream can pass; DeliverTile reads only
    // the tile's own rows.
    m_tileBuffer.SetLength(produced);
    // A short stream leaves the rest of the tile black rather than showing the previous tile.
    const quint64 tileBytes = quint64(m_nTileHeight) * quint64(m_nRowBytes);
    // A 64 x 64 tile at 24 bits needs 64 * 192 = 12288 bytes; after 12000 produced, the last 288
    // are cleared.
    if (produced < tileBytes && tileBytes <= m_tileBuffer.GetCapacity())
        std::memset(m_tileBuffer.GetData() + produced, 0, size_t(tileBytes - produced));
    DeliverTile();
    return S_OK;
}

HRESULT FullFrameZipDecoder::DecodeJpegTile()
{
    const quint64 size = quint64(m_nTileHeight) * quint64(m_nRowBytes);
    // The product is formed in 64 bits and bounded here, so narrowing it to 32 bits for Reserve
    // loses nothing.
    if (size == 0 || size > 0xFFFF0000ull)
        return E_FAIL;
    if (FAILED(m_tileBuffer.Reserve(zbuint32(size))) || !m_tileBuffer.GetData())
        return E_OUTOFMEMORY;
    // 8-bit frames hold palette indices, which a JPEG image cannot give.
    if (m_nFrameDepth != 16 && m_nFrameDepth != 24 && m_nFrameDepth != 32)
        return E_FAIL;
    zbuint32 written = 0;
    // The decoder is given the frame's depth and row length, so its output can go to both
    // DeliverTile and CopyTileIn without another step.
    const HRESULT hr = m_jpeg.DecodeImage(m_input.GetData(), m_input.GetLength(), m_nTileWidth, m_nTileHeight,
                                          m_nFrameDepth, m_tileBuffer.GetData(), zbuint32(m_nRowBytes), &written);
    if (FAILED(hr))
        return hr;
    m_tileBuffer.SetLength(written);
    DeliverTile();
    return S_OK;
}

HRESULT FullFrameZipDecoder::DecodeQepTile()
{
    const quint64 size = quint64(m_nTileHeight) * quint64(m_nRowBytes);
    if (size == 0 || size > 0xFFFF0000ull)
        return E_FAIL;
    if (FAILED(m_tileBuffer.Reserve(zbuint32(size))) || !m_tileBuffer.GetData() || !m_input.GetLength())
        return E_FAIL;
    if (FAILED(m_qep.DecodePayload(m_input.GetData(), m_input.GetLength(), m_nTileWidth, m_nTileHeight,
                                   m_nFrameDepth, m_tileBuffer.GetData(), zbuint32(m_nRowBytes))))
        return E_FAIL;
    // The payload decoder reports no written count, so a success is taken as a full tile.
    m_tileBuffer.SetLength(zbuint32(size));
    DeliverTile();
    return S_OK;
}

// Every path returns S_OK: a tile that cannot be shown was still decoded, and DecodeTile must go
// on to copy it into the frame.
HRESULT FullFrameZipDecoder::DeliverTile()
{
    // Without a draw sink nobody would see the image.
    if (m_nTileWidth <= 0 || m_nTileHeight <= 0 || !m_pDraw)
        return S_OK;
    if (m_image.isNull() || m_image.width() != m_nTileWidth || m_image.height() != m_nTileHeight)
        m_image = QImage(m_nTileWidth, m_nTileHeight, QImage::Format_RGB32);
    if (m_image.isNull())
        return S_OK;
    // QImage shares its data between copies, and bits() detaches first. A sink that kept a copy of
    // the last image therefore does not see it overwritten.
    uchar *bits = m_image.bits();
    if (!ConvertTileFast(m_nTileWidth, m_nTileHeight, m_tileBuffer.GetData(), m_nFrameDepth, m_nRowBytes, bits,
                         int(m_image.bytesPerLine()))
        && FAILED(DisplayContext::ConvertPixels(m_nTileWidth, m_nTileHeight, m_tileBuffer.GetData(), m_nFrameDepth,
                                                m_nRowBytes, bits, 32, int(m_image.bytesPerLine()))))
        return S_OK;
    QRect rect;
    m_context.GetTileRect(zbuint32(m_nColumn), zbuint32(m_nRow), &rect);
    // m_nExpected still holds this tile's encoded length, as DecodeTile clears only the gathered
    // count. The image is reused for the next tile.
    m_pDraw->OnTile(m_nTileNumber, &rect, m_bLast != 0, &m_image, m_nExpected);
    return S_OK;
}

} // namespace ZB
