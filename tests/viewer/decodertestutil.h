/*
 * Builds stream records byte by byte and stores what a decoder reports back, so a test can feed in
 * the one and compare the other. DisplayFormat and TileRecord produce the bytes, with Deflate for
 * compressed payloads, and U turns them into the pointer that a decode call takes. The decoder
 * then calls the sink's handlers, which fill public fields that the test reads directly. Nothing
 * here resets those fields, so counts start at zero only in a fresh sink.
 */
#pragma once

// Shared helpers of the decoder tests: a recording draw/error sink and builders of stream records.

#include "viewer/idecoder.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <zlib.h>

namespace telarix::test {

struct RecordedTile
{
    int number = 0;
    QRect rect;
    bool last = false;
    QImage image;
    zbuint32 encodedBytes = 0;
};

class RecordingSink : public ZB::IRemoteDrawEvent, public ZB::IDecoderError
{
public:
    HRESULT OnDisplayChanged(const QSize *size, int bpp, int tilesAcross, int tilesDown, int tileWidth,
                             int tileHeight, int lastColumnWidth, int lastRowHeight) override
    {
        ++displayChanges;
        lastSize = *size;
        lastBpp = bpp;
        grid = {tilesAcross, tilesDown, tileWidth, tileHeight, lastColumnWidth, lastRowHeight};
        return S_OK;
    }
    HRESULT OnRegionChanged(const QRect *region) override
    {
        regions.append(*region);
        return S_OK;
    }
    HRESULT OnEndOfPresentation() override
    {
        ++ends;
        return S_OK;
    }
    HRESULT OnTile(int tileNumber, const QRect *rect, bool last, QImage *image, zbuint32 encodedBytes) override
    {
        // The deep copy keeps the recorded pixels independent of the decoder's image after this
        // call returns.
        tiles.append({tileNumber, *rect, last, image->copy(), encodedBytes});
        if (!canvas.isNull()) {
            for (int y = 0; y < image->height(); ++y)
                for (int x = 0; x < image->width(); ++x)
                    canvas.setPixel(rect->left() + x, rect->top() + y, image->pixel(x, y));
        }
        return S_OK;
    }
    HRESULT OnUnsupportedData() override
    {
        ++unsupported;
        return S_OK;
    }
    HRESULT OnDecodeError(const QString &text) override
    {
        decodeErrors.append(text);
        return S_OK;
    }

    int displayChanges = 0;
    QSize lastSize;
    int lastBpp = 0;
    // Empty until the first display change, then six values in the order of OnDisplayChanged's
    // arguments, from tiles across to last row height.
    QList<int> grid;
    QList<QRect> regions;
    int ends = 0;
    QList<RecordedTile> tiles;
    int unsupported = 0;
    QStringList decodeErrors;
    QImage canvas;   // when set, every delivered tile is painted into it
};

inline QByteArray Deflate(const QByteArray &raw, int level = Z_DEFAULT_COMPRESSION)
{
    // Starts as the worst-case size; compress2 replaces it with the real length, to which the
    // result is then cut.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), level);
    out.resize(int(size));
    return out;
}

// Width and height go high byte first: 1440 is 05 A0. Bytes 8 to 15 stay zero.
inline QByteArray DisplayFormat(int depth, int width, int height, int across = 32, int down = 32)
{
    QByteArray r(16, '\0');
    r[0] = 10;
    r[1] = char(depth);
    r[2] = char(width >> 8);
    r[3] = char(width);
    r[4] = char(height >> 8);
    r[5] = char(height);
    r[6] = char(across);
    r[7] = char(down);
    return r;
}

// The last-tile flag shares a 16-bit word with the number: last tile 5 gives 0x8005, sent as 80
// 05. Length also has just 16 bits, so payloads must stay within 65535 bytes.
inline QByteArray TileHeader(int type, int number, bool last, int length)
{
    QByteArray r(5, '\0');
    const int word = (last ? 0x8000 : 0) | (number & 0x7FFF);
    r[0] = char(type);
    r[1] = char(word >> 8);
    r[2] = char(word);
    r[3] = char(length >> 8);
    r[4] = char(length);
    return r;
}

inline QByteArray TileRecord(int type, int number, bool last, const QByteArray &payload)
{
    return TileHeader(type, number, last, int(payload.size())) + payload;
}

// The pointer is valid only while the byte array lives and is unchanged.
inline const uchar *U(const QByteArray &b)
{
    return reinterpret_cast<const uchar *>(b.constData());
}

} // namespace telarix::test
