/*
 * Clears the half-byte state, palette and index map together, and keeps the palette's error equal
 * to the coder's.
 */
#include "capture/coderqep.h"

namespace ZB {

QepCoder::QepCoder(zbuint32 size)
    : BaseCoder(size)
{
}

QepCoder::~QepCoder() = default;

HRESULT QepCoder::Reset()
{
    // m_bTrack is not reset here.
    m_bFirst = 1;
    m_bHighHalfNext = 1;
    m_lastByte = 0;
    m_palette.Reset();
    m_usedMap.reset();
    m_nHighestIndex = 0;
    m_nMapLength = 0;
    m_error = S_OK;
    m_nLength = 0;
    return S_OK;
}

void QepCoder::SetError(HRESULT code)
{
    m_error = code;
    m_palette.SetError(code);
}

} // namespace ZB
