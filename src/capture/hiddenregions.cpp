/*
 * Overwrites parts of a finished frame in place, either with the hidden-region colour or with
 * neighbouring pixels of the same frame. Both functions check the frame's form before they write
 * and cut their areas to its bounds. FillFromSurroundings hands the pixels it finds no source for
 * to PaintHiddenRegions, so the colour is worked out in one place for each depth.
 */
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
    // The last row needs only its pixels, not a full stride: 100 x 10 pixels at 24 bits with a
    // stride of 304 need 304 * 9 + 300 = 3036 bytes.
    if (stride < size_t(width) * bytesPerPixel || frameBytes < stride * size_t(height - 1) + size_t(width) * bytesPerPixel)
        return false;
    zbuint8 pixel[3] = {};
    if (bitsPerPixel == 24) {
        pixel[0] = kHiddenBlue;
        pixel[1] = kHiddenGreen;
        pixel[2] = kHiddenRed;
    } else if (bitsPerPixel == 16) {
        // Only green is set: 31 << 5 is 0x03E0, stored high byte first as 03 E0.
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

bool FillFromSurroundings(zbuint8 *frame, int width, int height, int bitsPerPixel, size_t stride, size_t frameBytes,
                          const QRegion &area)
{
    if (!frame || width <= 0 || height <= 0)
        return false;
    if (bitsPerPixel != 24 && bitsPerPixel != 16 && bitsPerPixel != 8)
        return false;
    const size_t bytesPerPixel = size_t(bitsPerPixel / 8);
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    if (stride < rowBytes || frameBytes < stride * size_t(height - 1) + rowBytes)
        return false;
    const QRect bounds(0, 0, width, height);
    // Cut to the frame first, so each pixel visited below can be written.
    const QRegion band = area & bounds;
    auto at = [&](int x, int y) { return frame + size_t(y) * stride + size_t(x) * bytesPerPixel; };
    std::vector<QRect> unfilled;
    for (const QRect &rect : band) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            // The search goes towards the middle, away from the nearer edge: at height 1080, row
            // 539 looks down and row 540 looks up.
            const int dy = y < height / 2 ? 1 : -1;
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const int dx = x < width / 2 ? 1 : -1;
                // Sources lie outside the band, so no pixel reads one this loop has written.
                bool filled = false;
                // In a ring 4 pixels wide, pixel (0, 500) meets only band pixels for k = 1 to 3
                // and takes (4, 500) at k = 4. At equal k, across wins over down or up, and the
                // diagonal comes last.
                for (int k = 1; k <= kFillReach && !filled; ++k) {
                    const QPoint candidates[] = {{x + dx * k, y}, {x, y + dy * k}, {x + dx * k, y + dy * k}};
                    for (const QPoint &from : candidates) {
                        if (!bounds.contains(from) || band.contains(from))
                            continue;
                        std::memcpy(at(x, y), at(from.x(), from.y()), bytesPerPixel);
                        filled = true;
                        break;
                    }
                }
                if (!filled)
                    unfilled.push_back(QRect(x, y, 1, 1));
            }
        }
    }
    // With nothing left over the list is empty, and the call changes no pixel and returns true.
    return PaintHiddenRegions(frame, width, height, bitsPerPixel, stride, frameBytes, unfilled);
}

} // namespace ZB
