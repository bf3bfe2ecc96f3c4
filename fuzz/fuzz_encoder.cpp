// Arbitrary tiles through the encoding choice, and arbitrary display-format and full-frame records
// through the display context. Invariants: nothing reads or writes outside its buffers
// (AddressSanitizer); an accepted tile fits its budget (JPEG strictly below it); a zlib tile
// inflates to the tile's bytes; a palette-codec tile inflates to a section whose codes are all
// present and name listed colours.

#include "capture/displaycontext.h"
#include "capture/encodingchoice.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ZB;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

std::vector<uchar> Inflate(const uchar *data, zbuint32 length, size_t limit)
{
    // The 16 spare bytes let a slightly overlong result inflate, so the caller's comparison sees
    // its true size. Anything longer makes uncompress fail, which aborts.
    std::vector<uchar> out(limit + 16);
    uLongf n = uLongf(out.size());
    Check(uncompress(out.data(), &n, data, length) == Z_OK);
    out.resize(n);
    return out;
}

// Walks a section of three header bytes, an optional colour list and one code per pixel. Bit 0 of
// the flags means a fixed palette with no list. Otherwise bytes 1 and 2 hold the count, high byte
// first, and bit 2 picks three-byte over two-byte entries.
void CheckPalettePayload(const std::vector<uchar> &p, int pixels)
{
    Check(p.size() >= 3);
    const uchar flags = p[0];
    size_t pos = 3;
    int colours = 0;
    if (flags & 1) {
        colours = p[1] == 0 ? 216 : p[1] == 1 ? 256 : 16;
    } else {
        colours = p[1] << 8 | p[2];
        pos += size_t(colours) * ((flags & 4) ? 3 : 2);
    }
    Check(pos <= p.size());
    for (int k = 0; k < pixels; ++k) {
        int code;
        if (flags == 1) {
            Check(pos < p.size());
            code = p[pos++];
        } else if (flags & 8) {
            Check(pos < p.size());
            // Two codes share a byte, high half first, and only the odd pixel advances. Three
            // pixels therefore take two bytes.
            code = k % 2 ? (p[pos++] & 15) : (p[pos] >> 4);
        } else {
            Check(pos < p.size());
            code = p[pos++];
            if (code >= 0x80) {
                Check(pos < p.size());
                // A set top bit means a second byte carries the higher bits: 0x85 0x02 gives 5 + 2
                // * 128 = 261.
                code = (code & 0x7F) | p[pos++] << 7;
            }
        }
        Check(code < colours);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Five bytes choose the settings below, so at least three remain as pixel source and the
    // modulo never divides by zero.
    if (size < 8)
        return 0;
    // Display context fed from the wire.
    {
        DisplayContext dc;
        if (SUCCEEDED(dc.SetFormat(data))) {
            std::vector<uchar> record(data, data + size);
            // Padding keeps the offset of 129 inside the record and its size minus 129 from
            // wrapping round.
            record.resize(std::max<size_t>(record.size(), 129));
            DisplayContext view;
            view.Copy(dc);
            view.AttachFullFrame(record.data());
            DisplayContext target;
            target.Copy(dc);
            // The geometry comes from the input, so frames above 4 MiB are skipped before anything
            // is allocated for them.
            if (dc.GetFrameBytes() <= (1u << 22) && SUCCEEDED(target.AllocateFrame())) {
                for (zbuint32 t = 0; t < 1024; ++t)
                    target.SetTileDirty(t, view.IsTileDirty(t));
                target.UnpackDirtyTiles(record.data() + 129, record.size() - 129);
            }
        }
    }

    // A tile of the fuzzer's pixels through the choice.
    static TileEncodingChoice choice;
    const int bpp = (data[0] % 3 == 0) ? 16 : (data[0] % 3 == 1) ? 24 : 32;
    const int width = 1 + data[1] % 70;
    const int height = 1 + data[2] % 70;
    TileCodecSettings settings;
    settings.useQep = data[3] & 1;
    const int qualities[] = {8, 4, 2, 1};
    settings.quality = qualities[(data[3] >> 1) & 3];
    const int types[] = {-1, -1, 0, 3};
    settings.paletteType = types[(data[3] >> 3) & 3];
    settings.sourceBits = (data[3] & 0x20) ? 16 : 24;
    settings.channelBits = (data[3] & 0x40) ? 5 : 8;
    settings.mode = data[4] % 140;
    const size_t tileBytes = size_t(width) * height * bpp / 8;
    std::vector<uchar> pixels(tileBytes);
    const uchar *src = data + 5;
    const size_t srcSize = size - 5;
    // Short inputs repeat to fill the tile, which can need 70 * 70 * 4 = 19600 bytes.
    for (size_t i = 0; i < tileBytes; ++i)
        pixels[i] = src[i % srcSize];

    DisplayContext frame;
    frame.Initialize(zbuint32(bpp), zbuint32(width) * 32, zbuint32(height) * 32, 32, 32);
    // The choice is static and outlives each input, so it is reserved again for this frame's tile
    // size.
    choice.ReserveFrame(frame.GetMaxTileBytes());
    TileBuffer &tile = choice.GetTileBuffer();
    tile.SetGeometry(zbuint32(bpp), zbuint32(width), zbuint32(height));
    tile.Reserve(zbuint32(tileBytes));
    tile.Reset();
    tile.Append(pixels.data(), zbuint32(tileBytes));
    const zbuint32 l = frame.GetMaxTileBytes();
    // Seven eighths of the largest tile, capped at 3996: 4096 bytes give 3584, while 19600 would
    // give 17150 and are capped.
    const zbuint32 budget = std::min(l - l / 8, 3996u);
    int type = 0;
    zbuint32 length = 0;
    const uchar *out = nullptr;
    // A refused tile is a valid outcome; only accepted ones are checked.
    if (SUCCEEDED(choice.EncodeTile(&frame, 0, budget, settings, &type, &length, &out))) {
        Check(out != nullptr);
        Check(type == 3 ? length < budget : length <= budget);
        if (type == 2)
            Check(Inflate(out, length, tileBytes) == pixels);
        else if (type == 4)
            CheckPalettePayload(Inflate(out, length, tileBytes * 3 + 12300), width * height);
    }
    return 0;
}
