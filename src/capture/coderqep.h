#pragma once

// Base of the QEP palette codec (capture side's encoder, viewer's decoder): a coder with a
// palette and the state of 4-bit index packing.

#include "capture/coderbase.h"
#include "capture/palette.h"

#include <memory>

namespace ZB {

class QepCoder : public BaseCoder
{
public:
    explicit QepCoder(zbuint32 size = 0);
    ~QepCoder() override;

    // Half-byte state to high-half-next with saved byte 0, palette reset, index map freed,
    // highest index and map length 0, error 0, used length 0; S_OK.
    HRESULT Reset() override;
    // Stores code as the coder's error and as its palette's error.
    void SetError(HRESULT code) override;

    Palette &GetPalette() { return m_palette; }

protected:
    Palette m_palette;
    uchar m_bFirst = 1;          // set after a reset; used by the encoder only
    uchar m_bHighHalfNext = 1;   // 4-bit indices: the next index is a byte's high half
    uchar m_lastByte = 0;        // 4-bit indices: the byte last read (decoder) or pending (encoder)
    // Index tracking (never switched on by the decoder).
    uchar m_bTrack = 0;
    std::unique_ptr<uchar[]> m_usedMap;
    zbuint16 m_nHighestIndex = 0;
    zbuint16 m_nMapLength = 0;
};

} // namespace ZB
