/*
 * Each decode runs start to finish on the one m_stream the constructor set up, so calls on one
 * object must not overlap.
 */
#include "viewer/zlibdecoder.h"

namespace ZB {

ZlibDecoder::ZlibDecoder(zbuint32 size)
    : ZlibCoder(size)
{
    if (inflateInit2(&m_stream, 15) == Z_OK)
        m_bInitialized = true;
    else
        m_error = E_ABORT;
}

ZlibDecoder::~ZlibDecoder()
{
    if (m_bInitialized)
        inflateEnd(&m_stream);
}

HRESULT ZlibDecoder::Reset()
{
    if (m_bInitialized)
        inflateReset(&m_stream);
    m_error = S_OK;
    m_nLength = 0;
    return S_OK;
}

HRESULT ZlibDecoder::DecodeBuffer(const void *src, zbuint32 len, uchar *dst, zbuint32 *dstLen)
{
    if (!dst || !dstLen || !*dstLen || !src || !len)
        return E_INVALIDARG;
    if (!m_bInitialized)
        return E_ABORT;
    inflateReset(&m_stream);
    m_stream.next_in = static_cast<Bytef *>(const_cast<void *>(src));
    m_stream.avail_in = len;
    m_stream.next_out = dst;
    m_stream.avail_out = *dstLen;
    const int rc = inflate(&m_stream, Z_NO_FLUSH);
    // avail_out counts down the room left: 100 offered and 30 left gives 70 produced.
    const zbuint32 produced = *dstLen - m_stream.avail_out;
    inflateReset(&m_stream);
    // Z_OK also fails here: the stream's end was not reached, though dst may hold partial output;
    // *dstLen stays unchanged.
    if (rc != Z_STREAM_END)
        return E_ABORT;
    *dstLen = produced;
    return S_OK;
}

} // namespace ZB
