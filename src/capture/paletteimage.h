#pragma once

// Colour gathering for the palette codec: a palette plus an image of 16-bit palette indices (one
// per pixel, host byte order, rows top first), the histogram of one tile, and the fixed colour
// sets with their nearest-colour lookup. Also the bucketed tolerance lookup that merges colours
// exactly as a tolerance palette's first-match linear search would, in near-constant time.
// Used only in the capture thread.

#include "capture/coderbase.h"
#include "capture/palette.h"

#include <vector>

namespace ZB {

class PaletteImage : public Palette, public CoderBuffer
{
public:
    explicit PaletteImage(zbuint32 size = 0);
    ~PaletteImage() override;

    // Index image length 0, then the palette's reset. S_OK.
    HRESULT Reset() override;

    // Gather the pixels' colours (each component masked with mask) into this palette and write
    // each pixel's index into the index image, which must hold width x height x 2 bytes.
    // Components follow the pixel's byte order: 32/24 bits give (b0, b1, b2); a 16-bit pixel is a
    // big-endian word giving (bits 10-14, 5-9, 0-4), each shifted to the top of its byte.
    // E_INVALIDARG for null pixels, non-positive sizes or an index image too small. Beyond 4096
    // colours the palette's error becomes E_ABORT.
    HRESULT Collect32(const uchar *pixels, int width, int height, int stride, uchar mask);
    HRESULT Collect24(const uchar *pixels, int width, int height, int stride, uchar mask);
    HRESULT Collect16(const uchar *pixels, int width, int height, int stride, uchar mask);

    const zbuint16 *GetIndexImage() { return reinterpret_cast<const zbuint16 *>(CoderBuffer::GetData()); }

private:
    template<int BytesPerPixel, class Components>
    HRESULT Collect(const uchar *pixels, int width, int height, int stride, Components components);
};

class Histogram : public PaletteImage
{
public:
    using PaletteImage::PaletteImage;
};

// One of the fixed colour sets (types 0-3) with a nearest-colour lookup.
class FixedPalette : public PaletteImage
{
public:
    explicit FixedPalette(zbuint32 size = 0);

    // Palette and index image reset, no colours loaded.
    HRESULT Reset() override;
    // Resets, then loads set type: its colours (count 1, index = position), its flags byte (1 for
    // types 0 and 1, 9 for types 2 and 3) and its type. E_NOTIMPL (empty) for another type.
    HRESULT Load(int type);
    int GetColourCount() const { return m_nColours; }

    // Nearest colour. Type 0: the cube level of each component ((c + 25) / 51), returned through a
    // scratch entry. Otherwise the loaded colour with the smallest largest-component difference,
    // the lower index on ties; null when nothing is loaded. *position = 0 first, then the index.
    const PaletteEntry *FindColour(uchar c0, uchar c1, uchar c2, zbuint16 *position) override;

private:
    int m_nColours = 0;
    PaletteEntry m_scratch;
};

// Merges colours under a per-component tolerance: Add returns what a tolerance palette's AddColor
// returns (the index of the first colour, in index order, within the tolerance on all three
// components; else the colour is appended with the next index). Every cell of a grid at least
// the tolerance wide keeps, in index order, the colours held in it and its 26 neighbours, which
// are the only ones that can match a colour of the cell: a lookup walks one short list instead of
// every colour held.
class ToleranceLookup
{
public:
    ToleranceLookup();

    // Empty, with the given tolerance (> 0).
    void Reset(int tolerance);
    // Index of the colour (see above). With 4096 colours held a new colour is not added: the
    // result is 0 and Overflowed() turns true, as the palette's E_ABORT.
    zbuint16 Add(uchar c0, uchar c1, uchar c2);

    int GetCount() const { return int(m_colours.size()); }
    int GetTolerance() const { return m_nTolerance; }
    bool Overflowed() const { return m_bOverflow; }
    // Colour i as c0 << 16 | c1 << 8 | c2.
    zbuint32 GetColour(int i) const { return m_colours[std::size_t(i)]; }

private:
    static constexpr int kMaxColours = 4096;
    static constexpr int kMaxCellsPerAxis = 64;

    struct Node
    {
        zbint32 next;   // next node of the same cell, -1 at the end
        zbint16 colour; // index of the colour
    };

    int CellIndex(int x, int y, int z) const { return (x * kMaxCellsPerAxis + y) * kMaxCellsPerAxis + z; }

    int m_nTolerance = 1;
    int m_nCellSize = 4;
    int m_nCells = 64;
    bool m_bOverflow = false;
    std::vector<zbuint32> m_colours;
    std::vector<Node> m_nodes;
    std::vector<zbint32> m_head;        // per cell: first node of its neighbourhood list, -1 when empty
    std::vector<zbint32> m_tail;        // per cell: last node
    std::vector<int> m_usedCells;       // cells to clear at the next Reset
};

} // namespace ZB
