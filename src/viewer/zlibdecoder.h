#pragma once

// The inflate side of the zlib coder: one stream (window bits 15) reset and reused for every use.

#include "capture/coderzlib.h"

namespace ZB {

class ZlibDecoder : public ZlibCoder
{
public:
    // Initialises the stream; on failure the error is E_ABORT and the coder stays uninitialised.
    explicit ZlibDecoder(zbuint32 size = 0);
    ~ZlibDecoder() override;

    // Resets the stream when initialised; error 0, used length 0; S_OK.
    HRESULT Reset() override;
    // One complete zlib stream from src/len into dst/*dstLen in one inflate call.
    // E_INVALIDARG when dst, *dstLen, src or len is 0; E_ABORT unless the stream ends within the
    // input and the room. On success *dstLen = bytes produced.
    HRESULT DecodeBuffer(const void *src, zbuint32 len, uchar *dst, zbuint32 *dstLen) override;
};

} // namespace ZB
