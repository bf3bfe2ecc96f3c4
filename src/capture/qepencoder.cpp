/*
 * Turns one tile's gathered colours and pixel indices into a compressed payload in the coder's own
 * buffer. EncodeTile clears all state, writes the palette section into m_intermediate, lets
 * WriteCodes append a code per pixel, and has m_inner deflate the result into m_pData. One cursor
 * passes from step to step, so the section must be complete before the first code is written. The
 * pending nibble kept in m_bHighHalfNext and m_lastByte is shared by the fast and the checked
 * pixel loop. A failed step returns before m_nLength is set.
 */
#include "capture/qepencoder.h"

#include <algorithm>

namespace ZB {

QepEncoder::QepEncoder(zbuint32 size) : QepCoder(size), m_intermediate(32767), m_inner(32767) {}

QepEncoder::~QepEncoder() = default;

HRESULT QepEncoder::Reset()
{
    m_intermediate.Reset();
    m_inner.Reset();
    // The encoder never fills its palette (the merge lives in m_merge), so it is reset only when
    // something was recorded in it.
    if (m_palette.GetCount() || m_palette.GetError() != S_OK || m_palette.GetFlags() || m_palette.GetTolerance()
        || m_palette.GetKind() != -1)
        m_palette.Reset();
    // The first code of a tile must be taken as a high half. A half left waiting by a tile that
    // failed midway would otherwise be joined to this tile's first code.
    m_bFirst = 1;
    m_bHighHalfNext = 1;
    m_lastByte = 0;
    m_usedMap.reset();
    m_nHighestIndex = 0;
    m_nMapLength = 0;
    return BaseCoder::Reset();
}

// Works out the whole size and compares it with room before writing a byte, so on failure cursor
// and room stay as they were. On success both move past the section.
HRESULT QepEncoder::WriteMergedHeader(const ToleranceLookup &merge, uchar flags, int kind, uchar *&cursor,
                                      zbuint32 &room)
{
    const int n = merge.GetCount();
    if (!cursor || room == 0)
        return E_INVALIDARG;
    // Three bytes come first in each form: the flags, then either kind and 0 or the colour count,
    // high byte first. Ten colours therefore take 33 bytes with three-byte entries and 23 with
    // two-byte entries.
    zbuint32 size;
    if (flags & Palette::FlagBuiltIn)
        size = 3;
    else if (flags & Palette::FlagEntries3)
        size = 3 + 3 * zbuint32(n);
    else if (flags & Palette::FlagEntries2)
        size = 3 + 2 * zbuint32(n);
    else
        return E_NOTIMPL;
    if (room < size)
        return E_ABORT;
    uchar *p = cursor;
    *p++ = flags;
    if (flags & Palette::FlagBuiltIn) {
        *p++ = uchar(kind);
        *p++ = 0;
    } else {
        *p++ = uchar(n >> 8);
        *p++ = uchar(n);
        // Colours are listed in the lookup's own numbering, which has to agree with the codes in
        // the image entries, because a code is only a place in this list.
        for (int i = 0; i < n; ++i) {
            const zbuint32 c = merge.GetColour(i);
            const uchar c0 = uchar(c >> 16), c1 = uchar(c >> 8), c2 = uchar(c);
            if (flags & Palette::FlagEntries3) {
                *p++ = c0;
                *p++ = c1;
                *p++ = c2;
            } else {
                // Keeps the top five bits of each component. For 255, 128, 8 these are 31, 16 and
                // 1, giving 0x7E01, sent as 7E then 01.
                const unsigned word = unsigned(c0 >> 3) << 10 | unsigned(c1 >> 3) << 5 | unsigned(c2 >> 3);
                *p++ = uchar(word >> 8);
                *p++ = uchar(word);
            }
        }
    }
    cursor = p;
    room -= size;
    return S_OK;
}

void QepEncoder::SetError(HRESULT hr)
{
    QepCoder::SetError(hr);
}

// Changes image on the way: its flags may be set here, and a merge rewrites the entries' index
// fields, so codes stored there before are lost.
HRESULT QepEncoder::EncodeTile(ICoderTile *tile, int tolerance, int sourceBits, PaletteImage *image,
                               const ToleranceLookup *premerged)
{
    if (!tile || !image || !m_pData || !m_nCapacity)
        return E_INVALIDARG;
    const zbuint32 n = m_nCapacity;
    const int width = tile->GetWidth();
    const int height = tile->GetHeight();

    // Fresh palette, inner stream and nibble state for every tile: nothing of the previous tile
    // may reach this one's codes.
    Reset();

    // A fixed set keeps its flags. A depth other than 16 or 24 gives 0, for which
    // WriteMergedHeader answers E_NOTIMPL.
    if (!(image->GetFlags() & Palette::FlagBuiltIn))
        image->SetFlags(sourceBits == 16 ? Palette::FlagEntries2 : sourceBits == 24 ? Palette::FlagEntries3 : 0);

    const HRESULT reserved = m_intermediate.Reserve(n);
    if (FAILED(reserved))
        return reserved;
    uchar *cursor = m_intermediate.GetData();
    zbuint32 room = m_intermediate.GetCapacity();

    HRESULT hr;
    if (tolerance > 0) {
        // Merge colours within the tolerance, the first colour in index order winning, as a
        // tolerance palette's AddColour does; the survivors form the listed palette. The section
        // is written here from them (the same bytes Palette::Write gives for that palette),
        // which spares a linear search per colour.
        const ToleranceLookup *merge = premerged;
        // A lookup made at another tolerance does not match the codes wanted here, so it is
        // ignored and the merge is run again.
        if (!merge || merge->GetTolerance() != tolerance) {
            m_merge.Reset(tolerance);
            const int colours = image->GetCount();
            for (int i = 0; i < colours; ++i) {
                // Only the codes change, not the pixels' indices. If the third of three colours
                // falls within the tolerance of the first, the entries get 0, 1, 0 and two colours
                // are listed.
                PaletteEntry &e = image->GetEntry(i);
                e.index = m_merge.Add(e.c0, e.c1, e.c2);
            }
            merge = &m_merge;
        }
        if (merge->Overflowed())
            return E_ABORT;
        hr = WriteMergedHeader(*merge, image->GetFlags(), image->GetKind(), cursor, room);
    } else {
        // Without a tolerance the codes already in the entries are used as they stand. room is not
        // needed after this, as WriteCodes is given the buffer's end instead.
        hr = image->Write(&cursor, &room, nullptr);
    }
    if (FAILED(hr))
        return hr;

    if (image->GetLength() && width > 0 && height > 0) {
        hr = WriteCodes(width, height, image, cursor, m_intermediate.GetData() + m_intermediate.GetCapacity());
        if (FAILED(hr))
            return hr;
    }
    const zbuint32 used = zbuint32(cursor - m_intermediate.GetData());
    m_intermediate.SetLength(used);
    if (used == 0)
        return E_INVALIDARG;

    // Goes in as the room in m_pData and comes back as the number of bytes produced.
    zbuint32 out = n;
    hr = m_inner.EncodeBuffer(m_intermediate.GetData(), used, m_pData, &out);
    if (FAILED(hr))
        return hr;
    m_nLength = out;
    return S_OK;
}

// The caller must have proved that the longest codes fit, since nothing here looks at the end of
// the buffer. cursor moves only after the last pixel.
template<QepEncoder::Packing P>
HRESULT QepEncoder::WriteCodesUnchecked(zbuint64 pixels, const zbuint16 *indices, const zbuint16 *codes, int colours,
                                        PaletteImage *image, uchar *&cursor)
{
    // The same bytes and failures as the checked loop in WriteCodes, with room for all codes.
    constexpr unsigned limit = P == Packing::Byte ? 0xFF : P == Packing::Variable ? 0x3FFF : 0x0F;
    uchar *p = cursor;
    for (zbuint64 k = 0; k < pixels; ++k) {
        const zbuint16 i = indices[k];
        // Only the first colours places of codes are filled, so the index is tested before the
        // table is read. This error is put on the image, a code too large on the coder.
        if (i >= colours) {
            image->SetError(E_ABORT);
            return E_ABORT;
        }
        const unsigned code = codes[i];
        if (code > limit) {
            SetError(E_ABORT);
            return E_ABORT;
        }
        if constexpr (P == Packing::Byte) {
            *p++ = uchar(code);
        } else if constexpr (P == Packing::Variable) {
            // Low seven bits first, with the top bit set to announce a second byte. Code 300
            // becomes AC 02: 44 + 2 * 128. The limit 0x3FFF keeps the second byte at 127 or less.
            if (code < 0x80) {
                *p++ = uchar(code);
            } else {
                *p++ = uchar((code & 0x7F) + 0x80);
                *p++ = uchar(code >> 7);
            }
        } else {
            // The high half waits in m_lastByte until its partner comes. Codes 3, 10, 5 give 3A,
            // and the 5 left over goes out below as 50.
            if (m_bHighHalfNext) {
                m_lastByte = uchar(code);
                m_bHighHalfNext = 0;
            } else {
                *p++ = uchar(m_lastByte * 16 + code);
                m_bHighHalfNext = 1;
            }
        }
    }
    if constexpr (P == Packing::Nibble) {
        if (!m_bHighHalfNext) {
            *p++ = uchar(m_lastByte << 4);
            m_bHighHalfNext = 1;
            m_lastByte = 0;
        }
    }
    cursor = p;
    return S_OK;
}

HRESULT QepEncoder::WriteCodes(int width, int height, PaletteImage *image, uchar *&cursor, uchar *end)
{
    const uchar flags = image->GetFlags();
    Packing packing;
    // The first three values match only when no other flag is set, while the later ones are tested
    // as single bits in this order, so 0x08 wins over 0x10 and 0x20.
    if (flags == 0x01)
        packing = Packing::Byte;
    else if (flags == 0x02 || flags == 0x04)
        packing = Packing::Variable;
    else if (flags & 0x08)
        packing = Packing::Nibble;
    else if (flags & 0x10)
        packing = Packing::Byte;
    else if (flags & 0x20)
        packing = Packing::Variable;
    else
        packing = Packing::None;
    if (packing == Packing::None)
        return S_OK;

    const int colours = image->GetCount();
    const zbuint16 *indices = image->GetIndexImage();
    const zbuint64 pixels = zbuint64(width) * zbuint64(height);
    // Each index takes two bytes, so a 64 x 64 tile needs 8192. The product is formed in 64 bits
    // so that it cannot overflow an int.
    if (pixels * 2 > image->GetLength())
        return E_ABORT;

    // Room for the longest codes: the plain loops below need no check per byte. Otherwise the
    // checked loop runs, which stops where the room ends.
    const zbuint64 longest = packing == Packing::Byte ? pixels : packing == Packing::Variable ? 2 * pixels : (pixels + 1) / 2;
    // For 101 pixels the longest form is 101 bytes, 202 or 51, the last counting the byte that
    // holds the odd code.
    if (zbuint64(end - cursor) >= longest) {
        // Each index's code read once into a flat table rather than per pixel from the entries.
        if (!m_codes)
            m_codes.reset(new zbuint16[Palette::MaxEntries]);
        zbuint16 *codes = m_codes.get();
        // A pixel whose index lies beyond the table is refused in the loop, because listed is
        // passed on as the colour count.
        const int listed = std::min(colours, int(Palette::MaxEntries));
        for (int i = 0; i < listed; ++i)
            codes[i] = image->GetEntry(i).index;
        switch (packing) {
        case Packing::Byte:
            return WriteCodesUnchecked<Packing::Byte>(pixels, indices, codes, listed, image, cursor);
        case Packing::Variable:
            return WriteCodesUnchecked<Packing::Variable>(pixels, indices, codes, listed, image, cursor);
        default:
            return WriteCodesUnchecked<Packing::Nibble>(pixels, indices, codes, listed, image, cursor);
        }
    }

    uchar *p = cursor;
    for (zbuint64 k = 0; k < pixels; ++k) {
        const zbuint16 i = indices[k];
        if (i >= colours) {
            // The colour was never gathered (more than 4096 colours, or no room in the exact
            // table): sending code 0 would paint it with another colour.
            image->SetError(E_ABORT);
            return E_ABORT;
        }
        const unsigned code = image->GetEntry(i).index;
        switch (packing) {
        case Packing::Byte:
            if (code > 0xFF) {
                SetError(E_ABORT);
                return E_ABORT;
            }
            if (p >= end)
                return E_ABORT;
            *p++ = uchar(code);
            break;
        case Packing::Variable:
            if (code > 0x3FFF) {
                SetError(E_ABORT);
                return E_ABORT;
            }
            if (code < 0x80) {
                if (p >= end)
                    return E_ABORT;
                *p++ = uchar(code);
            } else {
                // Room for both bytes is tested before the first is written, so a code is never
                // cut in half.
                if (end - p < 2)
                    return E_ABORT;
                *p++ = uchar((code & 0x7F) + 0x80);
                *p++ = uchar(code >> 7);
            }
            break;
        case Packing::Nibble:
            if (code > 0x0F) {
                SetError(E_ABORT);
                return E_ABORT;
            }
            if (m_bHighHalfNext) {
                m_lastByte = uchar(code);
                m_bHighHalfNext = 0;
            } else {
                // Only the low half writes a byte, so only here can the room run out.
                if (p >= end)
                    return E_ABORT;
                *p++ = uchar(m_lastByte * 16 + code);
                m_bHighHalfNext = 1;
            }
            break;
        case Packing::None:
            break;
        }
    }
    if (packing == Packing::Nibble && !m_bHighHalfNext) {
        if (p >= end)
            return E_ABORT;
        *p++ = uchar(m_lastByte << 4);
        m_bHighHalfNext = 1;
        m_lastByte = 0;
    }
    cursor = p;
    return S_OK;
}

} // namespace ZB
