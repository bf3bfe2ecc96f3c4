#include "capture/hiddenregions.h"


#include <cstring>

namespace ZB {

namespace {

constexpr int kPaletteGreen = 250;

} // namespace

bool PaintHiddenRegions(zbuint8 *frame, int width, int height, int bitsPerPixel, size_t stride, size_t frameBytes,
                        const std::vector<QRect> &rects)
{
    if (!frame || width <= 0 || height <= 0)
        return false;
    if (bitsPerPixel != 24 && bitsPerPixel != 16 && bitsPerPixel != 8)
        return false;
    const size_t bytesPerPixel = size_t(bitsPerPixel / 8);
    if (stride < size_t(width) * bytesPerPixel || frameBytes < stride * size_t(height - 1) + size_t(width) * bytesPerPixel)
        return false;
    zbuint8 pixel[3] = {};
    if (bitsPerPixel == 24) {
        pixel[0] = kHiddenBlue;
        pixel[1] = kHiddenGreen;
        pixel[2] = kHiddenRed;
    } else if (bitsPerPixel == 16) {
        const unsigned value = (unsigned(kHiddenBlue >> 3) << 10) | (unsigned(kHiddenGreen >> 3) << 5) | unsigned(kHiddenRed >> 3);
        pixel[0] = zbuint8(value >> 8);
        pixel[1] = zbuint8(value & 0xFF);
    } else {
        pixel[0] = zbuint8(kPaletteGreen);
    }
    const QRect bounds(0, 0, width, height);
    for (const QRect &rect : rects) {
        const QRect area = rect & bounds;
        if (area.isEmpty())
            continue;
        zbuint8 *first = frame + size_t(area.top()) * stride + size_t(area.left()) * bytesPerPixel;
        // One row painted pixel by pixel, the others copied from it.
        zbuint8 *out = first;
        for (int x = 0; x < area.width(); ++x, out += bytesPerPixel)
            std::memcpy(out, pixel, bytesPerPixel);
        const size_t rowBytes = size_t(area.width()) * bytesPerPixel;
        for (int y = 1; y < area.height(); ++y)
            std::memcpy(first + size_t(y) * stride, first, rowBytes);
    }
    return true;
}

} // namespace ZB
