#pragma once

// Interfaces between the screen update decoder, its owner (the render thread), its draw sink and
// its error sink. None of them is reference counted: the implementers' owners manage lifetimes.

#include "foundation/zbtypes.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace ZB {

// The decoder's operations. Called on the thread that drains the render queue.
class IDecoder
{
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Uninitialize() = 0;
    // One packet's data; flags is the packet header's flags byte (only bit 2, value 4, "a record
    // starts at the first byte", is consulted).
    virtual HRESULT Decode(const uchar *data, zbuint32 length, uchar flags) = 0;

protected:
    ~IDecoder() = default;
};

// Where the decoder reports bad streams.
class IDecoderError
{
public:
    virtual HRESULT OnUnsupportedData() = 0;
    virtual HRESULT OnDecodeError(const QString &text) = 0;

protected:
    ~IDecoderError() = default;
};

// Where decoded geometry and tiles go. Pointers are valid for the duration of the call only.
class IRemoteDrawEvent
{
public:
    virtual HRESULT OnDisplayChanged(const QSize *size, int bpp, int tilesAcross, int tilesDown, int tileWidth,
                                     int tileHeight, int lastColumnWidth, int lastRowHeight) = 0;
    virtual HRESULT OnRegionChanged(const QRect *region) = 0;
    virtual HRESULT OnEndOfPresentation() = 0;
    // image is Format_RGB32, the tile's size; rect is the tile's place on the remote screen.
    virtual HRESULT OnTile(int tileNumber, const QRect *rect, bool last, QImage *image, zbuint32 encodedBytes) = 0;

protected:
    ~IRemoteDrawEvent() = default;
};

} // namespace ZB
