#pragma once

// The benches' generated photo-like picture: smooth gradients with texture and some noise, in two
// variants. The end-to-end bench shows it; the encoding bench encodes it as the X server hands it
// over, so both measure the same pixels.

#include <QImage>

#include <algorithm>
#include <cmath>

inline QImage GeneratedPicture(int width, int height, int variant)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345u + quint32(variant) * 777u;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 7) - 4;
            const double fx = x * (variant ? 0.011 : 0.007), fy = y * (variant ? 0.006 : 0.013);
            const int r = std::clamp(int(128 + 90 * std::sin(fx + fy) + 30 * std::sin(fx * 7.3)) + noise, 0, 255);
            const int g = std::clamp(int((variant ? y : x) * 255 / (variant ? height : width)) + noise, 0, 255);
            const int b = std::clamp(int(128 + 100 * std::cos(fx * 2.1 - fy * 1.7)) + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}
