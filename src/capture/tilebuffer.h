#pragma once

// The tile being encoded: its pixel bytes (rows top first, stride apart) and its geometry, read by
// the coders through ICoderTile. Used only in the capture thread.

#include "capture/coderbase.h"
#include "capture/codertile.h"

namespace ZB {

class DisplayContext;

class TileBuffer : public CoderBuffer, public ICoderTile
{
public:
    explicit TileBuffer(zbuint32 size = 0);
    ~TileBuffer() override;

    // Used length 0; S_OK.
    HRESULT Reset() override;

    int GetBitsPerPixel() override { return int(m_nBitsPerPixel); }
    int GetWidth() override { return int(m_nWidth); }
    int GetHeight() override { return int(m_nHeight); }
    int GetStride() override { return int(m_nStride); }
    zbuint32 GetChecksum() override { return m_nChecksum; }
    ICoderBuffer *GetBuffer() override { return this; }

    // Sets the geometry; stride = width x bits per pixel / 8; checksum 0.
    void SetGeometry(zbuint32 bitsPerPixel, zbuint32 width, zbuint32 height);
    void SetChecksum(zbuint32 checksum) { m_nChecksum = checksum; }

    // Loads tile (col, row) of frame: geometry from the frame, stride x height bytes reserved and
    // copied out, used length set, checksum 0. E_OUTOFMEMORY when the buffer cannot be had or the
    // frame holds no pixels (the copy yields 0 bytes); E_POINTER for a null frame.
    HRESULT Load(const DisplayContext *frame, zbuint32 col, zbuint32 row);

private:
    zbuint32 m_nBitsPerPixel = 0;
    zbuint32 m_nWidth = 0;
    zbuint32 m_nHeight = 0;
    zbuint32 m_nStride = 0;
    zbuint32 m_nChecksum = 0;
};

} // namespace ZB
