#pragma once

// Growable byte buffers and the common base of every tile coder (zlib, JPEG and QEP, both
// directions). Every screen-pipeline buffer is sized by CoderBuffer::ReservedSize so that repeated
// requests for slightly different sizes do not reallocate.
//
// Names used by the capture side map onto these operations as follows:
//   SetStatus -> SetError, EncodeRaw -> EncodeBuffer, DecodeRaw -> DecodeBuffer,
//   Encode(ICoderBuffer*) / Decode(ICoderBuffer*) -> the overloads below.
//
// Threads: none of these classes locks; each object is used by one thread at a time.

#include "capture/codertile.h"
#include "core/hresult.h"
#include "foundation/zbtypes.h"

#include <QtGlobal>

namespace ZB {

// Root of the coder classes.
class CoderMem
{
public:
    CoderMem() = default;
    virtual ~CoderMem();
};

// Read-only view of a coder buffer.
class ICoderBuffer
{
public:
    virtual uchar *GetData() = 0;          // the storage, null when none
    virtual zbuint32 GetLength() = 0;      // bytes in use
    virtual zbuint32 GetCapacity() = 0;    // bytes allocated

protected:
    ~ICoderBuffer() = default;
};

// A malloc-backed byte buffer that only grows. Invariant: length <= capacity, and capacity is 0
// exactly when the storage is null.
class CoderBuffer : public CoderMem, public ICoderBuffer
{
public:
    // Reserves size bytes by the rounding rule; 0 reserves nothing. A failed allocation leaves the
    // buffer without storage.
    explicit CoderBuffer(zbuint32 size = 0);
    CoderBuffer(const CoderBuffer &) = delete;
    CoderBuffer &operator=(const CoderBuffer &) = delete;
    ~CoderBuffer() override;

    // Used length 0; S_OK.
    virtual HRESULT Reset();
    // E_FAIL for 0. S_FALSE when the capacity already reaches ReservedSize(n) (contents kept).
    // Otherwise the old storage is freed (contents lost, length 0) and ReservedSize(n) bytes are
    // allocated: S_OK, or E_OUTOFMEMORY leaving no storage.
    virtual HRESULT Reserve(zbuint32 n);
    // Frees the storage; S_OK, or S_FALSE when there was none.
    virtual HRESULT Free();
    // Copies len bytes after the used ones. E_FAIL for a null source or when they do not fit
    // (nothing is copied then).
    virtual HRESULT Append(const void *src, zbuint32 len);
    uchar *GetData() override { return m_pData; }
    zbuint32 GetLength() override { return m_nLength; }
    zbuint32 GetCapacity() override { return m_nCapacity; }

    // Sets the used length; E_FAIL when it exceeds the capacity.
    HRESULT SetLength(zbuint32 length);

    // The size a request of n bytes reserves: n rounded up to a multiple of 128, plus 128 more
    // when that is 2048 or more and a multiple of 2048. 0 when the result does not fit 32 bits.
    static zbuint32 ReservedSize(zbuint32 n);

protected:
    uchar *m_pData = nullptr;
    zbuint32 m_nLength = 0;
    zbuint32 m_nCapacity = 0;
};

// Base of every coder. The coder's own buffer is its output (encoders) or working output
// (decoders).
class BaseCoder : public CoderBuffer
{
public:
    explicit BaseCoder(zbuint32 size = 0);
    ~BaseCoder() override;

    // Error 0 and used length 0; S_OK.
    HRESULT Reset() override;

    // Stores code as the coder's last error.
    virtual void SetError(HRESULT code);
    // E_INVALIDARG for a null tile or a tile without buffer; otherwise Encode/Decode over the
    // tile buffer's data and used length.
    virtual HRESULT EncodeTile(ICoderTile *tile);
    // E_INVALIDARG when src, len, the storage or the capacity is 0. Otherwise EncodeBuffer into
    // the own storage with the capacity as room; on success the used length is the bytes written.
    virtual HRESULT Encode(const void *src, zbuint32 len);
    // src/len in, dst with *dstLen bytes of room; on success *dstLen = bytes written. The base
    // produces nothing: *dstLen = 0, S_OK.
    virtual HRESULT EncodeBuffer(const void *src, zbuint32 len, uchar *dst, zbuint32 *dstLen);
    virtual HRESULT DecodeTile(ICoderTile *tile);
    virtual HRESULT Decode(const void *src, zbuint32 len);
    virtual HRESULT DecodeBuffer(const void *src, zbuint32 len, uchar *dst, zbuint32 *dstLen);

    // Encode/Decode over another buffer's data and used length; E_INVALIDARG for null. (A derived
    // class that overrides Encode(const void*, uint) must say `using BaseCoder::Encode;` to keep
    // these visible.)
    HRESULT Encode(ICoderBuffer *source);
    HRESULT Decode(ICoderBuffer *source);

    HRESULT GetError() const { return m_error; }
    bool IsInitialized() const { return m_bInitialized; }

protected:
    bool m_bInitialized = false;
    HRESULT m_error = S_OK;
};

} // namespace ZB
