// Each tile decoder alone over arbitrary payloads: zlib (inflate into the tile), JPEG and QEP.
// Byte 0 picks the codec and depth, bytes 1-2 the tile size (1..64 x 1..64); the rest is the
// payload. Output buffers are exactly the tile's size, so any write past the tile is caught.

#include "viewer/jpegdecoder.h"
#include "viewer/qepdecoder.h"
#include "viewer/zlibdecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    static ZB::ZlibDecoder zlib;
    static ZB::JpegDecoder jpeg;
    static ZB::QepDecoder qep;
    static const int kDepths[] = {16, 24, 32, 8};
    const int codec = data[0] % 3;
    const int depth = kDepths[(data[0] / 3) % 4];
    const int width = 1 + data[1] % 64;
    const int height = 1 + data[2] % 64;
    const zbuint32 rowBytes = zbuint32(width * depth / 8);
    std::vector<uchar> tile(size_t(rowBytes) * size_t(height));
    const uchar *payload = data + 3;
    const zbuint32 length = zbuint32(size - 3);
    switch (codec) {
    case 0: {
        zbuint32 n = zbuint32(tile.size());
        zlib.DecodeBuffer(payload, length, tile.data(), &n);
        break;
    }
    case 1: {
        zbuint32 written = 0;
        jpeg.DecodeImage(payload, length, width, height, depth, tile.data(), rowBytes, &written);
        break;
    }
    default:
        qep.DecodePayload(payload, length, width, height, depth, tile.data(), rowBytes);
        break;
    }
    return 0;
}
