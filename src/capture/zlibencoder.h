#pragma once

// Deflate of a tile's raw bytes: the payload of tile record type 2, and the inner stream of the
// palette codec. One tile is one complete zlib stream (RFC 1950 header and Adler-32 trailer);
// nothing carries over between tiles. Used only in the capture thread.

#include "capture/coderzlib.h"

namespace ZB {

class ZlibEncoder : public ZlibCoder
{
public:
    // Deflate settings of the stream: level 9, window bits 15, memory level 9, default strategy.
    static constexpr int kLevel = 9;
    static constexpr int kWindowBits = 15;
    static constexpr int kMemLevel = 9;

    // Reserves size bytes of output and initialises the stream once; a failed initialisation
    // records E_ABORT and every encoding then fails with E_ABORT.
    explicit ZlibEncoder(zbuint32 size = 0);
    ~ZlibEncoder() override;

    // Resets the stream when initialised; error 0; output length 0. S_OK.
    HRESULT Reset() override;

    using BaseCoder::Encode;
    // Deflates src into dst with *dstLength bytes of room; on success *dstLength is the stream's
    // length. E_INVALIDARG for a null or zero argument; E_ABORT when the stream does not complete
    // within the room (or the stream could not be initialised). The stream is ready for the next
    // tile afterwards in every case.
    HRESULT EncodeBuffer(const void *src, zbuint32 length, uchar *dst, zbuint32 *dstLength) override;

private:
    void ResetStream();

    // The stream has been used since its last reset. A reset clears zlib's hash heads (128 KiB at
    // memory level 9); a stream that is already fresh is not reset again.
    bool m_bStreamUsed = false;
};

} // namespace ZB
