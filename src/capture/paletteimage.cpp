#include "capture/paletteimage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ZB {

PaletteImage::PaletteImage(zbuint32 size) : CoderBuffer(size) {}

PaletteImage::~PaletteImage() = default;

HRESULT PaletteImage::Reset()
{
    CoderBuffer::Reset();
    return Palette::Reset();
}

template<int BytesPerPixel, class Components>
HRESULT PaletteImage::Collect(const uchar *pixels, int width, int height, int stride, Components components)
{
    if (!pixels || width <= 0 || height <= 0 || !m_pData)
        return E_INVALIDARG;
    if (zbuint64(width) * zbuint64(height) * 2 > m_nCapacity)
        return E_INVALIDARG;
    zbuint16 *out = reinterpret_cast<zbuint16 *>(m_pData);
    if (m_nTolerance > 0) {
        for (int r = 0; r < height; ++r) {
            const uchar *p = pixels + std::ptrdiff_t(r) * stride;
            for (int x = 0; x < width; ++x, p += BytesPerPixel) {
                uchar c0, c1, c2;
                components(p, c0, c1, c2);
                *out++ = AddColour(c0, c1, c2);
            }
        }
        return S_OK;
    }
    for (int r = 0; r < height; ++r) {
        const uchar *p = pixels + std::ptrdiff_t(r) * stride;
        for (int x = 0; x < width; ++x, p += BytesPerPixel) {
            uchar c0, c1, c2;
            components(p, c0, c1, c2);
            // Most pixels repeat their left neighbour's colour: AddExact's own answer for a
            // repeat that holds an entry, without the call.
            const zbuint32 key = 0x80000000u | zbuint32(c0) << 16 | zbuint32(c1) << 8 | c2;
            if (key == m_lastKey && m_lastIndex < m_nCount) {
                ++m_entries[m_lastIndex].count;
                *out++ = m_lastIndex;
                continue;
            }
            if (key == m_lastKey || !m_exact) {
                *out++ = AddExact(c0, c1, c2);
                continue;
            }
            // A colour seen before, not just now: AddExact's answer from its table, inline.
            const int known = m_exact->Find(key);
            if (known >= 0 && known < m_nCount) {
                ++m_entries[known].count;
                m_lastKey = key;
                m_lastIndex = zbuint16(known);
                *out++ = zbuint16(known);
                continue;
            }
            *out++ = AddFound(key, known, c0, c1, c2);
        }
    }
    return S_OK;
}

HRESULT PaletteImage::Collect32(const uchar *pixels, int width, int height, int stride, uchar mask)
{
    return Collect<4>(pixels, width, height, stride, [mask](const uchar *p, uchar &c0, uchar &c1, uchar &c2) {
        c0 = p[0] & mask;
        c1 = p[1] & mask;
        c2 = p[2] & mask;
    });
}

HRESULT PaletteImage::Collect24(const uchar *pixels, int width, int height, int stride, uchar mask)
{
    return Collect<3>(pixels, width, height, stride, [mask](const uchar *p, uchar &c0, uchar &c1, uchar &c2) {
        c0 = p[0] & mask;
        c1 = p[1] & mask;
        c2 = p[2] & mask;
    });
}

HRESULT PaletteImage::Collect16(const uchar *pixels, int width, int height, int stride, uchar mask)
{
    return Collect<2>(pixels, width, height, stride, [mask](const uchar *p, uchar &c0, uchar &c1, uchar &c2) {
        c0 = uchar((p[0] << 1) & 0xF8) & mask;
        c1 = uchar(((p[0] << 6) + ((p[1] & 0xE0) >> 2)) & 0xFF) & mask;
        c2 = uchar((p[1] << 3) & 0xFF) & mask;
    });
}

FixedPalette::FixedPalette(zbuint32 size) : PaletteImage(size) {}

HRESULT FixedPalette::Reset()
{
    m_nColours = 0;
    return PaletteImage::Reset();
}

HRESULT FixedPalette::Load(int type)
{
    Reset();
    int n = 0;
    const uchar *colours = BuiltInColours(type, &n);
    if (!colours)
        return E_NOTIMPL;
    for (int i = 0; i < n; ++i)
        AppendEntry(colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]);
    m_nColours = n;
    m_nKind = type;
    m_flags = (type == 0 || type == 1) ? 0x01 : 0x09;
    return S_OK;
}

const PaletteEntry *FixedPalette::FindColour(uchar c0, uchar c1, uchar c2, zbuint16 *position)
{
    if (position)
        *position = 0;
    if (m_nKind == 0) {
        auto level = [](uchar c) { return (int(c) + 25) / 51; };
        const zbuint16 index = zbuint16(level(c0) * 36 + level(c1) * 6 + level(c2));
        m_scratch.c0 = c0;
        m_scratch.c1 = c1;
        m_scratch.c2 = c2;
        m_scratch.count = 1;
        m_scratch.index = index;
        if (position)
            *position = index;
        return &m_scratch;
    }
    if (m_nKind == 3 && m_nCount == 16) {
        // The greys 0x11 x i. The largest difference to a grey g, max(g - low, high - g) outside
        // the components and max(|c - g|) in general, is convex in g with its minimum at the
        // middle of the lowest and highest component: the nearest grey is one of the two levels
        // around that middle, the lower one on a tie, as the linear search below would find.
        const int low = std::min({int(c0), int(c1), int(c2)});
        const int high = std::max({int(c0), int(c1), int(c2)});
        const int below = std::min((low + high) / 2 / 17, 15);
        const int above = std::min(below + 1, 15);
        auto distance = [&](int i) { return std::max(std::abs(low - 17 * i), std::abs(high - 17 * i)); };
        const int best = distance(above) < distance(below) ? above : below;
        if (position)
            *position = zbuint16(best);
        return &m_entries[best];
    }
    int best = -1;
    int bestDistance = 256;
    for (int i = 0; i < m_nCount; ++i) {
        const PaletteEntry &e = m_entries[i];
        const int distance = std::max({std::abs(int(c0) - e.c0), std::abs(int(c1) - e.c1), std::abs(int(c2) - e.c2)});
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (best < 0)
        return nullptr;
    if (position)
        *position = zbuint16(best);
    return &m_entries[best];
}

ToleranceLookup::ToleranceLookup()
    : m_head(kMaxCellsPerAxis * kMaxCellsPerAxis * kMaxCellsPerAxis, -1)
    , m_tail(kMaxCellsPerAxis * kMaxCellsPerAxis * kMaxCellsPerAxis, -1)
{
    m_colours.reserve(kMaxColours);
    m_nodes.reserve(std::size_t(kMaxColours) * 27);
    m_usedCells.reserve(std::size_t(kMaxColours) * 27);
}

void ToleranceLookup::Reset(int tolerance)
{
    for (int cell : m_usedCells) {
        m_head[std::size_t(cell)] = -1;
        m_tail[std::size_t(cell)] = -1;
    }
    m_usedCells.clear();
    m_colours.clear();
    m_nodes.clear();
    m_bOverflow = false;
    m_nTolerance = std::max(tolerance, 1);
    // A colour within the tolerance of another lies at most one cell away on each axis as long as
    // a cell is at least the tolerance wide. Cells of at least 4 keep the grid at 64^3.
    m_nCellSize = std::clamp(m_nTolerance, 4, 256);
    m_nCells = 255 / m_nCellSize + 1;
}

zbuint16 ToleranceLookup::Add(uchar c0, uchar c1, uchar c2)
{
    const int x = c0 / m_nCellSize, y = c1 / m_nCellSize, z = c2 / m_nCellSize;
    const int t = m_nTolerance;
    // The neighbourhood list holds colours in the order they were added, that is by index: the
    // first match is the lowest.
    for (zbint32 n = m_head[std::size_t(CellIndex(x, y, z))]; n >= 0;) {
        const Node &node = m_nodes[std::size_t(n)];
        const zbuint32 c = m_colours[std::size_t(node.colour)];
        if (std::abs(int(c >> 16) - c0) <= t && std::abs(int((c >> 8) & 0xFF) - c1) <= t
            && std::abs(int(c & 0xFF) - c2) <= t)
            return zbuint16(node.colour);
        n = node.next;
    }
    if (int(m_colours.size()) >= kMaxColours) {
        m_bOverflow = true;
        return 0;
    }
    const int index = int(m_colours.size());
    m_colours.push_back(zbuint32(c0) << 16 | zbuint32(c1) << 8 | c2);
    for (int cx = std::max(x - 1, 0); cx <= std::min(x + 1, m_nCells - 1); ++cx) {
        for (int cy = std::max(y - 1, 0); cy <= std::min(y + 1, m_nCells - 1); ++cy) {
            for (int cz = std::max(z - 1, 0); cz <= std::min(z + 1, m_nCells - 1); ++cz) {
                const std::size_t cell = std::size_t(CellIndex(cx, cy, cz));
                const zbint32 node = zbint32(m_nodes.size());
                m_nodes.push_back(Node{-1, zbint16(index)});
                if (m_head[cell] < 0) {
                    m_head[cell] = node;
                    m_usedCells.push_back(int(cell));
                } else {
                    m_nodes[std::size_t(m_tail[cell])].next = node;
                }
                m_tail[cell] = node;
            }
        }
    }
    return zbuint16(index);
}

} // namespace ZB
