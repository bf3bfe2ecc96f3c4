#pragma once

// The uniform scale factor that fits the remote picture into the window, keeping its aspect.

#include <QRect>

namespace ZB {

class ZbScaler
{
public:
    ZbScaler() = default;
    ZbScaler(int srcW, int srcH, int dstW, int dstH, int tileWidth, int tileHeight, int lastColumnWidth,
             int lastRowHeight, QRect region, bool scaled);
    virtual ~ZbScaler() = default;
    ZbScaler(const ZbScaler &) = default;
    ZbScaler &operator=(const ZbScaler &) = default;

    bool IsValid() const { return m_valid; }
    double Factor() const { return m_factor; }
    // The factor as the painters apply it: exactly 0.25 is drawn as 0.251, which keeps the
    // smooth scaling of quarter-size pictures from dropping a row of pixels.
    double DrawFactor() const { return m_factor == 0.25 ? 0.251 : m_factor; }
    // All eight sizes are at least 1.
    bool AllPositive() const;
    // Any size, the validity or the factor (by 0.001 or more) differs.
    bool Differs(const ZbScaler &other) const;

    int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
    int tileWidth = 0, tileHeight = 0, lastColumnWidth = 0, lastRowHeight = 0;

private:
    QRect m_region; // carried, not used
    bool m_valid = false;
    double m_factor = 1.0;
};

} // namespace ZB
