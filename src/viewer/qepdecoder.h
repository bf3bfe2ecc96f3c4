#pragma once

// The decoding side of the QEP palette codec: inflate the payload, read its palette section,
// expand one index per pixel into the frame's pixel format.

#include "capture/coderqep.h"
#include "viewer/zlibdecoder.h"

#include <array>

namespace ZB {

class QepDecoder : public QepCoder
{
public:
    QepDecoder();
    ~QepDecoder() override;

    // As QepCoder::Reset.
    HRESULT Reset() override;

    // Decodes one QEP payload (src/len, a zlib stream) into dst as height rows of rowBytes at
    // depth 16, 24 or 32. dst must hold height x rowBytes bytes. A built-in palette that the
    // previous tile already loaded is kept. Every failure is E_FAIL: no room, a stream that does
    // not inflate, a malformed palette section, no index bytes, fewer index bytes than pixels,
    // another depth. An index beyond the palette takes entry 0 and records E_ABORT in the
    // palette; the tile still decodes.
    HRESULT DecodePayload(const uchar *src, zbuint32 len, int width, int height, int depth, uchar *dst,
                          zbuint32 rowBytes);

    ZlibDecoder &GetInflater() { return m_inflater; }

    enum class IndexWidth { Nibble, Byte, Variable, None };

private:
    struct Expansion
    {
        const uchar *cursor;
        const uchar *end;
        uchar *dst;
        zbuint32 rowBytes;
        int width;
        int height;
        int count;
        bool outOfRange;
    };

    template<IndexWidth Width>
    HRESULT Expand(Expansion &x, int depth);
    template<IndexWidth Width, int PixelBytes>
    HRESULT ExpandRows(Expansion &x);

    ZlibDecoder m_inflater;
    std::array<zbuint32, Palette::MaxEntries> m_pixels{};   // per palette entry: its pixel bytes
};

} // namespace ZB
