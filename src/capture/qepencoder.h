#pragma once

// The palette codec's encoder (tile record type 4). The payload is one zlib stream whose inflated
// bytes are a palette section (flags; a fixed set's type, or the listed colours) followed by one
// code per pixel, rows top first, packed by the flags: one byte (fixed sets 0/1), a variable
// 1-2 byte form (listed palettes), or 4-bit pairs, high nibble first (fixed sets 2/3; an odd
// count ends with a byte whose low nibble is 0). Every tile starts a fresh packing state.
// Used only in the capture thread.

#include "capture/coderqep.h"
#include "capture/paletteimage.h"
#include "capture/zlibencoder.h"

#include <memory>

namespace ZB {

class QepEncoder : public QepCoder
{
public:
    explicit QepEncoder(zbuint32 size = 0);
    ~QepEncoder() override;

    // Intermediate buffer emptied, inner stream reset, fresh nibble state, palette reset,
    // error 0, output length 0. S_OK.
    HRESULT Reset() override;
    // Stores hr as the coder's error and as its palette's error.
    void SetError(HRESULT hr) override;

    // Encodes tile from image, which was gathered from this tile (its index image holds
    // width x height indices) and whose entries' index fields hold the code of each colour.
    // Without a fixed set (flag 1), the image's flags become 2 (sourceBits 16), 4 (24) or 0.
    // A non-zero tolerance merges the image's colours first (entry index fields rewritten).
    // Results: E_INVALIDARG (null tile or image, no own buffer, nothing to deflate), E_FAIL (no
    // room), E_OUTOFMEMORY, E_NOTIMPL (no palette form), E_ABORT: the header or codes do not fit,
    // the stream does not fit the own buffer, or a pixel has no colour to send (an index outside
    // the image's colours, or a code too large for its packing) - such a tile is refused rather
    // than sent with wrong colours.
    // premerged: when the caller has just merged image's colours at this tolerance with a
    // ToleranceLookup (and written the results into the entries' index fields), that merge is
    // used instead of running it again. It must be complete and at the same tolerance.
    HRESULT EncodeTile(ICoderTile *tile, int tolerance, int sourceBits, PaletteImage *image,
                       const ToleranceLookup *premerged = nullptr);

    // The palette section and codes of the last tile before deflating (for measurements).
    CoderBuffer &GetIntermediate() { return m_intermediate; }

private:
    // The palette section of the merged colours, by the flags (fixed set, 3-byte or 2-byte
    // entries). E_INVALIDARG without room, E_ABORT when it does not fit, E_NOTIMPL without form.
    HRESULT WriteMergedHeader(const ToleranceLookup &merge, uchar flags, int kind, uchar *&cursor, zbuint32 &room);
    enum class Packing { Byte, Variable, Nibble, None };
    HRESULT WriteCodes(int width, int height, PaletteImage *image, uchar *&cursor, uchar *end);
    template<Packing P>
    HRESULT WriteCodesUnchecked(zbuint64 pixels, const zbuint16 *indices, const zbuint16 *codes, int colours,
                                PaletteImage *image, uchar *&cursor);

    CoderBuffer m_intermediate;
    ZlibEncoder m_inner;
    ToleranceLookup m_merge;
    std::unique_ptr<zbuint16[]> m_codes;   // per colour index: its code, for the tile being written
};

} // namespace ZB
