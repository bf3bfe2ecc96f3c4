#pragma once

// The tile view through which the coders read a tile of the capture side. The capture side's tile
// buffer implements it; the coder base only needs its buffer.

#include "foundation/zbtypes.h"

namespace ZB {

class ICoderBuffer;

// Not an IBaseObject: no ID, no reference count. Every value is filled in before a tile is encoded.
class ICoderTile
{
public:
    virtual int GetBitsPerPixel() = 0;          // 16, 24 or 32
    virtual int GetWidth() = 0;                 // pixels per row
    virtual int GetHeight() = 0;                // rows
    virtual int GetStride() = 0;                // bytes per row = bits per pixel x width / 8
    virtual zbuint32 GetChecksum() = 0;         // CRC-32 of the tile's pixel bytes
    virtual ICoderBuffer *GetBuffer() = 0;      // the pixels, rows top first, stride apart

protected:
    ~ICoderTile() = default;
};

} // namespace ZB
