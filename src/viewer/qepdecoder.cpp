/*
 * Turns a compressed palette tile into rows of pixels. DecodePayload inflates the payload into
 * m_inflater's buffer, lets m_palette consume the section at its front, and treats the remainder
 * as indices. It converts the palette entries to output bytes once, then picks a loop specialised
 * for index width and pixel size. The palette, the inflate buffer and the half-byte state are
 * members, so one decoder must not run two tiles at the same time.
 */
#include "viewer/qepdecoder.h"

namespace ZB {

namespace {

using IndexWidth = QepDecoder::IndexWidth;

// The index-width bits are tested first and win over the rest. The later comparisons are exact:
// they give a default width to a section that carries just that one flag. Anything else is None,
// where no index bytes are read and each pixel takes entry 0.
IndexWidth IndexWidthOf(uchar flags)
{
    if (flags & Palette::FlagIndex4)
        return IndexWidth::Nibble;
    if (flags & Palette::FlagIndex8)
        return IndexWidth::Byte;
    if (flags & Palette::FlagIndexVariable)
        return IndexWidth::Variable;
    if (flags == Palette::FlagEntries2 || flags == Palette::FlagEntries3)
        return IndexWidth::Variable;
    if (flags == Palette::FlagBuiltIn)
        return IndexWidth::Byte;
    return IndexWidth::None;
}

} // namespace

QepDecoder::QepDecoder() = default;

QepDecoder::~QepDecoder() = default;

HRESULT QepDecoder::Reset()
{
    return QepCoder::Reset();
}

HRESULT QepDecoder::DecodePayload(const uchar *src, zbuint32 len, int width, int height, int depth, uchar *dst,
                                  zbuint32 rowBytes)
{
    if (!src || !len || !dst || width <= 0 || height <= 0 || !rowBytes)
        return E_FAIL;
    if (depth != 16 && depth != 24 && depth != 32)
        return E_FAIL;
    const zbuint32 pixelBytes = zbuint32(depth) / 8;
    // Rows may be longer than their pixels; ExpandRows then leaves the padding bytes untouched.
    if (rowBytes < zbuint32(width) * pixelBytes)
        return E_FAIL;

    // Room for the largest section the tile can carry (one 3-byte entry per pixel, at most 4096)
    // plus two index bytes per pixel: an inflate limit of the tile's own size would refuse
    // legitimate many-colour tiles at 16 bits.
    const quint64 pixels = quint64(width) * quint64(height);
    // Worked out in 64 bits so that a huge tile is refused below rather than wrapped to a small
    // buffer. A 64 x 64 tile gives 3 + 12288 + 8192 = 20483 bytes, against 8192 for its pixels at
    // 16 bits.
    const quint64 limit = 3 + 3 * qMin<quint64>(pixels, Palette::MaxEntries) + 2 * pixels;
    if (limit > 0xFFFFFFF0ull || FAILED(m_inflater.Reserve(zbuint32(limit))) || !m_inflater.GetData())
        return E_FAIL;
    // Passed in as the room available and read back as the number of bytes inflated.
    zbuint32 produced = m_inflater.GetCapacity();
    if (FAILED(m_inflater.DecodeBuffer(src, len, m_inflater.GetData(), &produced)))
        return E_FAIL;
    m_inflater.SetLength(produced);

    const uchar *cursor = m_inflater.GetData();
    zbuint32 left = produced;
    int read = 0;
    // Read moves cursor and left past the palette section, so what remains is index data.
    if (FAILED(m_palette.Read(&cursor, &left, &read)))
        return E_FAIL;
    // ExpandRows replaces a bad index with entry 0, which needs at least one entry to exist.
    if (left == 0 || m_palette.GetCount() == 0)
        return E_FAIL;

    // Every tile's indices start on a byte boundary: the half-byte state never carries over
    // from a tile with an odd number of pixels.
    m_bHighHalfNext = 1;
    m_lastByte = 0;

    const int count = m_palette.GetCount();
    // Each entry's pixel bytes, worked out once per tile rather than once per pixel.
    for (int i = 0; i < count; ++i) {
        const PaletteEntry &e = m_palette.GetEntry(i);
        if (depth == 16) {
            // Packs five bits per channel with c0 highest, then swaps the bytes so that the high
            // byte is written first. Channels 255, 128 and 8 give 0x7E01, stored as 0x017E, and
            // reach dst as 7E 01.
            const unsigned word = unsigned(e.c0 >> 3) << 10 | unsigned(e.c1 >> 3) << 5 | unsigned(e.c2 >> 3);
            m_pixels[std::size_t(i)] = zbuint32(word >> 8) | zbuint32(word & 0xFF) << 8;
        } else {
            m_pixels[std::size_t(i)] = zbuint32(e.c0) | zbuint32(e.c1) << 8 | zbuint32(e.c2) << 16;
        }
    }
    Expansion x{cursor, cursor + left, dst, rowBytes, width, height, count, false};
    HRESULT hr = E_FAIL;
    switch (IndexWidthOf(m_palette.GetFlags())) {
    case IndexWidth::Nibble:
        hr = Expand<IndexWidth::Nibble>(x, depth);
        break;
    case IndexWidth::Byte:
        hr = Expand<IndexWidth::Byte>(x, depth);
        break;
    case IndexWidth::Variable:
        hr = Expand<IndexWidth::Variable>(x, depth);
        break;
    case IndexWidth::None:
        hr = Expand<IndexWidth::None>(x, depth);
        break;
    }
    // The loop only raises a flag, so the error is recorded once per tile, and hr keeps its own
    // result.
    if (x.outOfRange)
        m_palette.SetError(E_ABORT);
    return hr;
}

template<QepDecoder::IndexWidth Width>
HRESULT QepDecoder::Expand(Expansion &x, int depth)
{
    switch (depth) {
    case 16:
        return ExpandRows<Width, 2>(x);
    case 24:
        return ExpandRows<Width, 3>(x);
    // DecodePayload has already refused other depths, so this case is 32.
    default:
        return ExpandRows<Width, 4>(x);
    }
}

// Width and PixelBytes are compile-time values, so the per-pixel loop carries no branch on the
// format. Running out of index bytes returns E_FAIL with the rows written so far left in dst.
template<QepDecoder::IndexWidth Width, int PixelBytes>
HRESULT QepDecoder::ExpandRows(Expansion &x)
{
    const uchar *cursor = x.cursor;
    const uchar *const end = x.end;
    const zbuint32 *const pixels = m_pixels.data();
    const unsigned count = unsigned(x.count);
    bool high = m_bHighHalfNext != 0;
    uchar pending = m_lastByte;
    for (int y = 0; y < x.height; ++y) {
        uchar *d = x.dst + std::size_t(y) * x.rowBytes;
        for (int i = 0; i < x.width; ++i, d += PixelBytes) {
            unsigned index = 0;
            if constexpr (Width == IndexWidth::Nibble) {
                // The high half comes first: 0x3A gives 3, then 10. The cursor moves on only after
                // the low half, which therefore needs no end check of its own. Rows are not
                // aligned, so a 3 x 2 tile uses exactly 3 bytes.
                if (high) {
                    if (cursor == end)
                        return E_FAIL;
                    pending = *cursor;
                    index = pending >> 4;
                } else {
                    index = pending & 0x0F;
                    ++cursor;
                }
                high = !high;
            } else if constexpr (Width == IndexWidth::Byte) {
                if (cursor == end)
                    return E_FAIL;
                index = *cursor++;
            } else if constexpr (Width == IndexWidth::Variable) {
                if (cursor == end)
                    return E_FAIL;
                index = *cursor++;
                // A set top bit means a second byte supplies the upper seven bits: 0x85 0x02 gives
                // 5 + 2 * 128 = 261.
                if (index >= 0x80) {
                    if (cursor == end)
                        return E_FAIL;
                    index = (index & 0x7F) | unsigned(*cursor++ & 0x7F) << 7;
                }
            }
            // Two-byte indices reach 16383, beyond any palette, so this check keeps the lookup
            // inside m_pixels.
            if (index >= count) {
                index = 0;
                x.outOfRange = true;
            }
            const zbuint32 p = pixels[index];
            d[0] = uchar(p);
            d[1] = uchar(p >> 8);
            if constexpr (PixelBytes >= 3)
                d[2] = uchar(p >> 16);
            if constexpr (PixelBytes == 4)
                d[3] = 0;
        }
    }
    m_bHighHalfNext = high ? 1 : 0;
    m_lastByte = pending;
    return S_OK;
}

} // namespace ZB
