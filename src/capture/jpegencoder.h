#pragma once

// JPEG compression of a tile over libjpeg (62 API): the payload of tile record type 3, one
// complete baseline stream of a 3-component RGB image with the library's defaults at the asked
// quality. libjpeg's fatal errors jump back here (never into the caller, never exit()); the
// encoding then answers E_ABORT and the next tile compresses normally. Used only in the capture
// thread.

#include "capture/coderbase.h"
#include "capture/coderjpeg.h"

namespace ZB {

class JpegEncoder : public JpegCoder
{
public:
    // Reserves size bytes of output and creates the compression object.
    explicit JpegEncoder(zbuint32 size = 0);
    ~JpegEncoder() override;

    // Output length 0, row buffer length 0, JPEG status 0, error 0. S_OK.
    HRESULT Reset() override;

    // Compresses a block of pixels into dst (*length bytes of room in; the stream's length out on
    // success). Samples: 32 and 24 bits are bytes blue, green, red (then one unused byte); a
    // 16-bit pixel is a big-endian word with blue in bits 10-14, green 5-9, red 0-4, each widened
    // by a shift. E_INVALIDARG for a null or zero argument (output length stays 0); E_NOTIMPL for
    // another depth; E_ABORT when the stream outgrows the room or libjpeg fails; E_OUTOFMEMORY
    // when the row buffer cannot be had.
    virtual HRESULT EncodeImage(const uchar *pixels, int bitsPerPixel, int width, int height, int stride,
                                uchar *dst, zbuint32 *length, int quality);
    // EncodeImage of the tile's pixels into the own buffer; on success the output length is the
    // stream's length. E_INVALIDARG for a null tile or an own buffer without bytes.
    virtual HRESULT EncodeTile(ICoderTile *tile, int quality);
    using BaseCoder::EncodeTile;
    // Colour at full resolution instead of the defaults' halved one, and the more exact float
    // transform: larger, sharper on text and edges; a stream any baseline decoder reads.
    void SetFullChroma(bool full) { m_bFullChroma = full; }

private:
    struct Destination
    {
        jpeg_destination_mgr pub; // first: libjpeg hands this pointer to the hooks
        JpegEncoder *self;
        uchar *start;
        zbuint32 capacity;
    };

    static void InitDestination(j_compress_ptr info);
    static boolean EmptyOutputBuffer(j_compress_ptr info);
    static void TermDestination(j_compress_ptr info);
    static Destination *DestinationOf(j_compress_ptr info);

    // The libjpeg calls, guarded by setjmp; no object with a destructor lives in it.
    HRESULT Compress(const uchar *pixels, int bitsPerPixel, int width, int height, int stride, int quality);
    void ConvertRow(const uchar *src, int bitsPerPixel, int width);

    zbuint32 m_nOutputLength = 0;
    CoderBuffer m_rowBuffer{0};
    jpeg_compress_struct m_cinfo;
    Destination m_dest;
    bool m_bCompressorReady = false;
    bool m_bFullChroma = false;
};

} // namespace ZB
