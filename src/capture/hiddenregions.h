#pragma once

// What viewers see where the presenter keeps windows out of the shared picture: solid green,
// as the share chooser tells the presenter. Any grabber (the X11 one, the portal's) paints the
// areas it was given into its frame before tiles are compared, so that the viewers' tiles
// there change to green and change back to what lies under once a window moved or closed.
//
// Threads: any; no state.

#include "foundation/zbtypes.h"

#include <QRect>
#include <QRegion>

#include <vector>

namespace ZB {

// Red, green, blue of the hidden-region colour; exact in all three transmit depths (the 8-bit
// frame's index 250 of StandardPalette256, the 16-bit frame's full green field).
constexpr zbuint8 kHiddenRed = 0x00;
constexpr zbuint8 kHiddenGreen = 0xFF;
constexpr zbuint8 kHiddenBlue = 0x00;

// Fills rects (the frame's pixel coordinates; parts outside the frame are cut off) in a frame
// of width x height pixels at bitsPerPixel (24: blue, green, red bytes; 16: the big-endian 5-5-5
// word of DisplayContext; 8: StandardPalette256 indices), rows stride bytes apart. False, with
// nothing painted, for another depth or a frame too small for its size.
bool PaintHiddenRegions(zbuint8 *frame, int width, int height, int bitsPerPixel, size_t stride, size_t frameBytes,
                        const std::vector<QRect> &rects);

// Paints area (the frame's pixel coordinates; a thin band such as the sharing outline's ring)
// with the frame's own pixels next to it: each pixel takes the nearest one outside area found
// towards the frame's middle, across, down or diagonally, at most kFillReach pixels away; a
// pixel with none that near is painted the hidden-region colour. So a window that only marks
// the screen's edge for the presenter leaves no trace in the picture, and nothing of it either
// where the band is wide. Same frame forms and results as PaintHiddenRegions.
constexpr int kFillReach = 16;
bool FillFromSurroundings(zbuint8 *frame, int width, int height, int bitsPerPixel, size_t stride, size_t frameBytes,
                          const QRegion &area);

} // namespace ZB
