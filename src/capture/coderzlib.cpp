/*
 * Sets up a z_stream that allocates through malloc and free.
 */
#include "capture/coderzlib.h"

#include <cstdlib>
#include <cstring>

namespace ZB {

ZlibCoder::ZlibCoder(zbuint32 size)
    : BaseCoder(size)
{
    std::memset(&m_stream, 0, sizeof(m_stream));
    m_stream.zalloc = &ZlibCoder::ZlibAlloc;
    m_stream.zfree = &ZlibCoder::ZlibFree;
    m_stream.opaque = this;
}

ZlibCoder::~ZlibCoder() = default;

// Does not touch m_stream, so the compression state carries on.
HRESULT ZlibCoder::Reset()
{
    m_error = S_OK;
    m_nLength = 0;
    return S_OK;
}

voidpf ZlibCoder::ZlibAlloc(voidpf, uInt items, uInt size)
{
    // Dividing finds a product that would wrap before it is computed; size 0 skips the division.
    if (size && items > SIZE_MAX / size)
        return nullptr;
    return std::malloc(size_t(items) * size);
}

void ZlibCoder::ZlibFree(voidpf, voidpf address)
{
    std::free(address);
}

} // namespace ZB
