/*
 * Prepares one tile of a frame as input for the coders. Load sets the geometry first, because the
 * stride derived there decides how many bytes to reserve, and only then copies the pixels.
 */
#include "capture/tilebuffer.h"

#include "capture/displaycontext.h"

namespace ZB {

TileBuffer::TileBuffer(zbuint32 size) : CoderBuffer(size) {}

TileBuffer::~TileBuffer() = default;

HRESULT TileBuffer::Reset()
{
    m_nLength = 0;
    return S_OK;
}

void TileBuffer::SetGeometry(zbuint32 bitsPerPixel, zbuint32 width, zbuint32 height)
{
    m_nBitsPerPixel = bitsPerPixel;
    m_nWidth = width;
    m_nHeight = height;
    // The product is formed in 64 bits before the division by 8: 64 pixels at 24 bits are 1536
    // bits, so 192 bytes.
    m_nStride = zbuint32((zbuint64(width) * bitsPerPixel) >> 3);
    m_nChecksum = 0;
}

HRESULT TileBuffer::Load(const DisplayContext *frame, zbuint32 col, zbuint32 row)
{
    if (!frame)
        return E_POINTER;
    const auto [width, height] = frame->GetTileSize(col, row);
    SetGeometry(frame->GetBitsPerPixel(), width, height);
    // Cleared before anything can fail, so a failed Load does not leave the previous tile's length
    // behind.
    m_nLength = 0;
    const zbuint64 bytes = zbuint64(m_nStride) * height;
    if (bytes == 0 || bytes > 0xFFFFFFFFull || FAILED(Reserve(zbuint32(bytes))))
        return E_OUTOFMEMORY;
    const zbuint32 copied = frame->CopyTileOut(m_pData, col, row);
    if (copied == 0)
        return E_OUTOFMEMORY;
    m_nLength = copied;
    return S_OK;
}

} // namespace ZB
