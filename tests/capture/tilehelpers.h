#pragma once

// Small helpers shared by the capture tests: tiles of given pixels, inflating payloads, decoding
// JPEG streams with libjpeg directly (independently of the library's decoders).

#include "capture/tilebuffer.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace telarix::test {

using Bytes = std::vector<unsigned char>;

// Fills a tile buffer with the given pixels (rows packed).
inline void loadTile(ZB::TileBuffer &tile, int bpp, int width, int height, const Bytes &pixels)
{
    tile.SetGeometry(zbuint32(bpp), zbuint32(width), zbuint32(height));
    tile.Reserve(zbuint32(std::max<size_t>(pixels.size(), 1)));
    tile.Reset();
    tile.Append(pixels.data(), zbuint32(pixels.size()));
}

inline Bytes inflateAll(const unsigned char *data, size_t length)
{
    Bytes out(1 << 22);
    uLongf outLength = uLongf(out.size());
    if (uncompress(out.data(), &outLength, data, uLong(length)) != Z_OK)
        return {};
    out.resize(outLength);
    return out;
}

inline Bytes solid(int width, int height, int bytesPerPixel, const Bytes &pixel)
{
    Bytes out;
    out.reserve(size_t(width) * height * bytesPerPixel);
    for (int i = 0; i < width * height; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

// Decodes a JPEG stream into RGB samples with libjpeg's plain API; empty on failure.
inline Bytes decodeJpeg(const unsigned char *data, size_t length, int *width = nullptr, int *height = nullptr)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, (unsigned long)length);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Bytes out(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (width)
        *width = int(info.output_width);
    if (height)
        *height = int(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// Deterministic noise: every pixel a different-looking colour.
inline Bytes noise(size_t bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out(bytes);
    for (auto &b : out)
        b = (unsigned char)(rng() & 0xFF);
    return out;
}

inline QByteArray toQByteArray(const unsigned char *data, size_t length)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
}

} // namespace telarix::test
