// Screen update decoder over arbitrary packet payloads. The input is a sequence of packets,
// each `flags (1 byte) | length (2 bytes, big-endian) | data`; the first byte of the input picks
// the display format the stream starts with (or none), so both the refused and the accepted
// paths are reached.

#include "viewer/fullframezipdecoder.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

class NullSink : public ZB::IRemoteDrawEvent, public ZB::IDecoderError
{
public:
    HRESULT OnDisplayChanged(const QSize *, int, int, int, int, int, int, int) override { return S_OK; }
    HRESULT OnRegionChanged(const QRect *) override { return S_OK; }
    HRESULT OnEndOfPresentation() override { return S_OK; }
    HRESULT OnTile(int, const QRect *rect, bool, QImage *image, zbuint32) override
    {
        // Touch the delivered pixels so a short image would be noticed.
        if (image && !image->isNull() && rect)
            m_sum += image->pixel(image->width() - 1, image->height() - 1);
        return S_OK;
    }
    HRESULT OnUnsupportedData() override { return S_OK; }
    HRESULT OnDecodeError(const QString &) override { return S_OK; }
    unsigned m_sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    NullSink sink;
    ZB::FullFrameZipDecoder decoder(&sink, &sink, QStringLiteral("fuzz"));
    static const int kDepths[] = {8, 16, 24, 32};
    const uint8_t pick = data[0];
    if (pick & 0x80) {
        // A small frame keeps each input fast: 64..188 x 32..94 pixels.
        const int depth = kDepths[(pick >> 5) & 3];
        const int width = 64 + (pick & 0x1F) * 4;
        const int height = 32 + (pick & 0x1F) * 2;
        const uchar format[6] = {10, uchar(depth), uchar(width >> 8), uchar(width), uchar(height >> 8), uchar(height)};
        decoder.Decode(format, sizeof(format), 4);
    }
    size_t pos = 1;
    while (pos + 3 <= size) {
        const uchar flags = data[pos];
        size_t n = size_t(data[pos + 1]) << 8 | data[pos + 2];
        pos += 3;
        n = std::min(n, size - pos);
        // Geometry from the input itself stays small enough to keep the run fast.
        if (n >= 6 && (flags & 4) && data[pos] == 10 && ((size_t(data[pos + 2]) << 8 | data[pos + 3]) > 1024
                                                         || (size_t(data[pos + 4]) << 8 | data[pos + 5]) > 1024)) {
            pos += n;
            continue;
        }
        decoder.Decode(data + pos, zbuint32(n), flags);
        pos += n;
    }
    return 0;
}
