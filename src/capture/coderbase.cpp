/*
 * Implements a byte buffer that rounds up its allocations, and a coder base that writes its output
 * into its own such buffer. The pointer and tile or buffer overloads all end in the two-argument
 * Encode or Decode, which hands the storage to the virtual EncodeBuffer or DecodeBuffer and
 * records the bytes written as the used length. Those two never allocate, so storage must be
 * reserved first, by the constructor or Reserve.
 */
#include "capture/coderbase.h"

#include <cstdlib>
#include <cstring>

namespace ZB {

CoderMem::~CoderMem() = default;

CoderBuffer::CoderBuffer(zbuint32 size)
{
    // The result is dropped here; a failed allocation shows afterwards as a capacity of 0.
    if (size)
        CoderBuffer::Reserve(size);
}

CoderBuffer::~CoderBuffer()
{
    std::free(m_pData);
}

HRESULT CoderBuffer::Reset()
{
    m_nLength = 0;
    return S_OK;
}

// For example, 100 gives 128, while 2000 rounds to 2048 and so gives 2176. 0xFFFFFFFF rounds to
// 2^32, which no longer fits and gives 0.
zbuint32 CoderBuffer::ReservedSize(zbuint32 n)
{
    // Computed in 64 bits: a request near 4 GiB must not wrap to a small buffer.
    quint64 size = (quint64(n) + 127) / 128 * 128;
    // Sizes on a 2048 boundary get one more block, so a buffer of exactly such a size always has
    // slack for the few bytes a coder writes past its nominal output.
    if (size >= 2048 && size % 2048 == 0)
        size += 128;
    return size > 0xFFFFFFFFull ? 0 : zbuint32(size);
}

HRESULT CoderBuffer::Reserve(zbuint32 n)
{
    if (n == 0)
        return E_FAIL;
    const zbuint32 size = ReservedSize(n);
    // Without the test of size, an unrepresentable request (0) would pass as already satisfied.
    if (size && m_nCapacity >= size)
        return S_FALSE;
    // Freeing first also zeroes length and capacity, so both failure returns below leave a
    // consistent empty buffer. Pointers taken from GetData before this are dangling.
    Free();
    if (!size)
        return E_OUTOFMEMORY;
    m_pData = static_cast<uchar *>(std::malloc(size));
    if (!m_pData)
        return E_OUTOFMEMORY;
    m_nCapacity = size;
    return S_OK;
}

HRESULT CoderBuffer::Free()
{
    m_nLength = 0;
    m_nCapacity = 0;
    if (!m_pData)
        return S_FALSE;
    std::free(m_pData);
    m_pData = nullptr;
    return S_OK;
}

HRESULT CoderBuffer::Append(const void *src, zbuint32 len)
{
    // The sum is taken in 64 bits so that a large len cannot wrap past the capacity check.
    if (!src || quint64(m_nLength) + len > m_nCapacity)
        return E_FAIL;
    if (len)
        std::memcpy(m_pData + m_nLength, src, len);
    m_nLength += len;
    return S_OK;
}

HRESULT CoderBuffer::SetLength(zbuint32 length)
{
    if (length > m_nCapacity)
        return E_FAIL;
    m_nLength = length;
    return S_OK;
}

BaseCoder::BaseCoder(zbuint32 size)
    : CoderBuffer(size)
{
}

BaseCoder::~BaseCoder() = default;

HRESULT BaseCoder::Reset()
{
    m_error = S_OK;
    m_nLength = 0;
    return S_OK;
}

void BaseCoder::SetError(HRESULT code)
{
    m_error = code;
}

HRESULT BaseCoder::EncodeTile(ICoderTile *tile)
{
    ICoderBuffer *buffer = tile ? tile->GetBuffer() : nullptr;
    if (!buffer)
        return E_INVALIDARG;
    return Encode(buffer->GetData(), buffer->GetLength());
}

HRESULT BaseCoder::Encode(const void *src, zbuint32 len)
{
    if (!src || !len || !m_pData || !m_nCapacity)
        return E_INVALIDARG;
    // In: the room available; out: the bytes written, from the start of the storage.
    zbuint32 n = m_nCapacity;
    const HRESULT hr = EncodeBuffer(src, len, m_pData, &n);
    // The clamp keeps length within capacity whatever the override reports; on failure the
    // previous length stays.
    if (SUCCEEDED(hr))
        m_nLength = qMin(n, m_nCapacity);
    return hr;
}

HRESULT BaseCoder::EncodeBuffer(const void *, zbuint32, uchar *, zbuint32 *dstLen)
{
    if (dstLen)
        *dstLen = 0;
    return S_OK;
}

HRESULT BaseCoder::DecodeTile(ICoderTile *tile)
{
    ICoderBuffer *buffer = tile ? tile->GetBuffer() : nullptr;
    if (!buffer)
        return E_INVALIDARG;
    return Decode(buffer->GetData(), buffer->GetLength());
}

HRESULT BaseCoder::Decode(const void *src, zbuint32 len)
{
    if (!src || !len || !m_pData || !m_nCapacity)
        return E_INVALIDARG;
    // The decoded data must fit the capacity already reserved, as the room is not enlarged here.
    zbuint32 n = m_nCapacity;
    const HRESULT hr = DecodeBuffer(src, len, m_pData, &n);
    if (SUCCEEDED(hr))
        m_nLength = qMin(n, m_nCapacity);
    return hr;
}

HRESULT BaseCoder::DecodeBuffer(const void *, zbuint32, uchar *, zbuint32 *dstLen)
{
    if (dstLen)
        *dstLen = 0;
    return S_OK;
}

HRESULT BaseCoder::Encode(ICoderBuffer *source)
{
    if (!source)
        return E_INVALIDARG;
    return Encode(source->GetData(), source->GetLength());
}

HRESULT BaseCoder::Decode(ICoderBuffer *source)
{
    if (!source)
        return E_INVALIDARG;
    return Decode(source->GetData(), source->GetLength());
}

} // namespace ZB
