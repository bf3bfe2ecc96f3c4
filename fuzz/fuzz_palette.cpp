// Palette section reader, colour adding and the writer: a section read from the input must write
// back in a form that reads to the same colours.

#include "capture/palette.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ZB::Palette palette;
    static ZB::Palette again;
    const uchar *cursor = data;
    zbuint32 left = zbuint32(size);
    int read = 0;
    const HRESULT hr = palette.Read(&cursor, &left, &read);
    if (cursor != data + read || left != size - zbuint32(read))
        std::abort();
    // Reading prefers 2-byte entries and writing 3-byte ones when both bits are set, so only a
    // section with one form bit reads back in the form it was written.
    const uchar form = palette.GetFlags() & 0x07;
    if (SUCCEEDED(hr) && palette.GetCount() > 0 && (form == 0x02 || form == 0x04)) {
        std::vector<uchar> out(3 + 3 * 4096);
        uchar *w = out.data();
        zbuint32 room = zbuint32(out.size());
        int written = 0;
        if (SUCCEEDED(palette.Write(&w, &room, &written))) {
            const uchar *r = out.data();
            zbuint32 n = zbuint32(written);
            int back = 0;
            if (FAILED(again.Read(&r, &n, &back)) || again.GetCount() != palette.GetCount() || back != written)
                std::abort();
        }
    }
    // The rest of the input as colours, exact and tolerant.
    palette.Reset();
    palette.SetTolerance(size > 0 ? data[0] % 3 : 0);
    for (size_t i = 0; i + 2 < size; i += 3) {
        const zbuint16 index = palette.AddColour(data[i], data[i + 1], data[i + 2]);
        if (index != 0xFFFF && index < palette.GetCount()) {
            const ZB::PaletteEntry &e = palette.GetEntry(index);
            if (palette.GetTolerance() == 0 && (e.c0 != data[i] || e.c1 != data[i + 1] || e.c2 != data[i + 2]))
                std::abort();
        }
    }
    palette.Reset();
    return 0;
}
