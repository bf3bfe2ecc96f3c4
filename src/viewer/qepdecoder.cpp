#include "viewer/qepdecoder.h"

namespace ZB {

namespace {

enum class IndexWidth { Nibble, Byte, Variable, None };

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
    if (rowBytes < zbuint32(width) * pixelBytes)
        return E_FAIL;

    // Room for the largest section the tile can carry (one 3-byte entry per pixel, at most 4096)
    // plus two index bytes per pixel: an inflate limit of the tile's own size would refuse
    // legitimate many-colour tiles at 16 bits.
    const quint64 pixels = quint64(width) * quint64(height);
    const quint64 limit = 3 + 3 * qMin<quint64>(pixels, Palette::MaxEntries) + 2 * pixels;
    if (limit > 0xFFFFFFF0ull || FAILED(m_inflater.Reserve(zbuint32(limit))) || !m_inflater.GetData())
        return E_FAIL;
    zbuint32 produced = m_inflater.GetCapacity();
    if (FAILED(m_inflater.DecodeBuffer(src, len, m_inflater.GetData(), &produced)))
        return E_FAIL;
    m_inflater.SetLength(produced);

    const uchar *cursor = m_inflater.GetData();
    zbuint32 left = produced;
    int read = 0;
    if (FAILED(m_palette.Read(&cursor, &left, &read)))
        return E_FAIL;
    if (left == 0 || m_palette.GetCount() == 0)
        return E_FAIL;

    // Every tile's indices start on a byte boundary: the half-byte state never carries over
    // from a tile with an odd number of pixels.
    m_bHighHalfNext = 1;
    m_lastByte = 0;

    const IndexWidth widthKind = IndexWidthOf(m_palette.GetFlags());
    const int count = m_palette.GetCount();
    const uchar *end = cursor + left;
    for (int y = 0; y < height; ++y) {
        uchar *d = dst + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            unsigned index = 0;
            switch (widthKind) {
            case IndexWidth::Nibble:
                if (m_bHighHalfNext) {
                    if (cursor == end)
                        return E_FAIL;
                    m_lastByte = *cursor;
                    index = m_lastByte >> 4;
                    m_bHighHalfNext = 0;
                } else {
                    index = m_lastByte & 0x0F;
                    ++cursor;
                    m_bHighHalfNext = 1;
                }
                break;
            case IndexWidth::Byte:
                if (cursor == end)
                    return E_FAIL;
                index = *cursor++;
                break;
            case IndexWidth::Variable:
                if (cursor == end)
                    return E_FAIL;
                index = *cursor++;
                if (index >= 0x80) {
                    if (cursor == end)
                        return E_FAIL;
                    index = (index & 0x7F) | unsigned(*cursor++ & 0x7F) << 7;
                }
                break;
            case IndexWidth::None:
                break;
            }
            if (index >= unsigned(count)) {
                index = 0;
                m_palette.SetError(E_ABORT);
            }
            const PaletteEntry &e = m_palette.GetEntry(int(index));
            switch (depth) {
            case 24:
                d[0] = e.c0;
                d[1] = e.c1;
                d[2] = e.c2;
                d += 3;
                break;
            case 32:
                d[0] = e.c0;
                d[1] = e.c1;
                d[2] = e.c2;
                d[3] = 0;
                d += 4;
                break;
            default: {
                const unsigned word = unsigned(e.c0 >> 3) << 10 | unsigned(e.c1 >> 3) << 5 | unsigned(e.c2 >> 3);
                d[0] = uchar(word >> 8);
                d[1] = uchar(word);
                d += 2;
                break;
            }
            }
        }
    }
    return S_OK;
}

} // namespace ZB
