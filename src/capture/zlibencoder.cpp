/*
 * Compresses each input into a self-contained zlib stream with one deflate state that the
 * constructor sets up and later calls reuse. Once EncodeBuffer has started deflating, it resets
 * that state on success and failure alike, which keeps calls independent.
 */
#include "capture/zlibencoder.h"

namespace ZB {

ZlibEncoder::ZlibEncoder(zbuint32 size) : ZlibCoder(size)
{
    if (deflateInit2(&m_stream, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK)
        m_bInitialized = true;
    else
        SetError(E_ABORT);
}

ZlibEncoder::~ZlibEncoder()
{
    if (m_bInitialized)
        deflateEnd(&m_stream);
}

void ZlibEncoder::ResetStream()
{
    if (m_bInitialized && m_bStreamUsed)
        deflateReset(&m_stream);
    m_bStreamUsed = false;
}

HRESULT ZlibEncoder::Reset()
{
    ResetStream();
    m_error = S_OK;
    m_nLength = 0;
    return S_OK;
}

HRESULT ZlibEncoder::EncodeBuffer(const void *src, zbuint32 length, uchar *dst, zbuint32 *dstLength)
{
    if (!src || !length || !dst || !dstLength || !*dstLength)
        return E_INVALIDARG;
    if (!m_bInitialized)
        return E_ABORT;
    // Saved because the length is computed from it: 1000 bytes of room with 400 left over gives
    // 600. On failure *dstLength keeps the caller's value.
    const zbuint32 room = *dstLength;
    m_bStreamUsed = true;
    m_stream.next_in = static_cast<Bytef *>(const_cast<void *>(src));
    m_stream.avail_in = length;
    m_stream.next_out = dst;
    m_stream.avail_out = room;
    int rc = deflate(&m_stream, Z_NO_FLUSH);
    if (rc == Z_OK || rc == Z_STREAM_END)
        rc = deflate(&m_stream, Z_FINISH);
    // Z_FINISH reports Z_STREAM_END only once all input and the trailer are written; Z_OK or
    // Z_BUF_ERROR here means the room ran out.
    if (rc != Z_STREAM_END) {
        // A stream cut off by a full buffer must not leak its state into the next tile's stream.
        ResetStream();
        return E_ABORT;
    }
    *dstLength = room - m_stream.avail_out;
    ResetStream();
    return S_OK;
}

} // namespace ZB
