/*
 * Lends out reusable payload holders whose buffers survive from one use to the next. Allocate
 * takes a tile from the pool and adds its first reference, which in turn takes one on the pool.
 * The holder calls Reserve before SetData, since SetData copies only into a buffer that already
 * exists, and GetData then exposes that buffer by pointer. The last Release wipes the payload and
 * gives the tile back. Buffer allocation and the free list share the pool's lock; a tile's own
 * fields have none.
 */
#include "capture/tile.h"

#include "core/trace.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ZB {

Tile::Tile(TileAllocator *pool, const QString &name) : DebugObject(name), m_pPool(pool) {}

Tile::~Tile()
{
    if (m_pData) {
        m_pPool->FreeBuffer(m_pData);
        m_pData = nullptr;
    }
}

HRESULT Tile::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IBaseObject || iid == IID_ITile) {
        *out = static_cast<ITile *>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

zbint32 Tile::AddRef()
{
    const zbint32 count = m_refCount.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Only the first reference touches the pool, so three references on one tile count as one on
    // the pool. That one keeps the pool alive even if its owner lets go while the tile is out.
    if (count == 1)
        m_pPool->AddRef();
    return count;
}

zbint32 Tile::Release()
{
    // The acquire-release order makes writes by other holders visible before the last one wipes
    // the buffer.
    const zbint32 count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        // Payloads are screen contents: nothing of them stays in a pooled tile.
        if (m_pData)
            std::memset(m_pData, 0, m_nCapacity);
        // Read before the tile goes back: from then on another thread may take or purge it, so its
        // members must not be read again. The count returned below is a local for the same reason.
        TileAllocator *pool = m_pPool;
        pool->ReturnTile(this);
        // May delete the pool and, through its purge, this tile: touch nothing after it.
        pool->Release();
    }
    return count;
}

HRESULT Tile::Reserve(zbuint32 size)
{
    m_nIndex = 0;
    m_nType = 0;
    // Old payload bytes may stay in a kept buffer, but clearing this makes GetData refuse until
    // SetData succeeds.
    m_bHasData = false;
    m_first = 0;
    m_bLast = false;
    // Capacity does not shrink: after Reserve(4000), Reserve(1000) keeps the 4000-byte buffer and
    // returns S_FALSE.
    if (m_nCapacity >= size)
        return S_FALSE;
    if (m_pData) {
        m_pPool->FreeBuffer(m_pData);
        m_pData = nullptr;
    }
    m_nLength = 0;
    m_nCapacity = size;
    m_pData = m_pPool->AllocBuffer(size);
    return S_OK;
}

HRESULT Tile::SetIndex(int index)
{
    if (m_nIndex == index)
        return S_FALSE;
    m_nIndex = index;
    return S_OK;
}

HRESULT Tile::GetIndex(int *out)
{
    if (out)
        *out = m_nIndex;
    return S_OK;
}

HRESULT Tile::SetLast(bool last)
{
    if (m_bLast == last)
        return S_FALSE;
    m_bLast = last;
    return S_OK;
}

HRESULT Tile::GetLast(bool *out)
{
    if (out)
        *out = m_bLast;
    return S_OK;
}

HRESULT Tile::SetData(int index, int type, const void *data, zbuint32 length, uchar first, bool last)
{
    // All checks come before the first write. A length of 0 with non-null data passes and marks
    // the tile as filled with an empty payload.
    if (!m_pData || m_nCapacity == 0 || !data || length > m_nCapacity)
        return E_FAIL;
    std::memcpy(m_pData, data, length);
    m_nLength = length;
    m_nIndex = index;
    m_nType = type;
    m_first = first;
    m_bLast = last;
    m_bHasData = true;
    return S_OK;
}

HRESULT Tile::GetData(int *index, int *type, const void **data, zbuint32 *length, uchar *first, bool *last)
{
    if (!m_bHasData)
        return E_FAIL;
    if (index)
        *index = m_nIndex;
    if (type)
        *type = m_nType;
    if (data)
        *data = m_pData;
    if (length)
        *length = m_nLength;
    if (first)
        *first = m_first;
    if (last)
        *last = m_bLast;
    return S_OK;
}

TileAllocator::TileAllocator(int maximum, const QString &name)
    : RefCountObject(name), m_pool(maximum, kPurgeBatch)
{
    // New tiles only store the pool pointer and start at count 0, so creating them here adds no
    // reference to the pool.
    Grow(kGrowthBatch);
}

TileAllocator::~TileAllocator()
{
    // Must run in the destructor body, while m_pool and its lock still exist: a deleted tile that
    // has a buffer calls back into FreeBuffer.
    Purge();
}

HRESULT TileAllocator::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_ITileAllocator)
        return AnswerInterface(static_cast<ITileAllocator *>(this), out);
    return RefCountObject::QueryInterface(iid, out);
}

HRESULT TileAllocator::Grow(int count)
{
    CAutoLock lock(m_pool.Lock());
    if (ZBTraceSettings::Instance().IsOn(2))
        ZBTrace(2, QStringLiteral("Have %1 objects; adding %2 more")
                       .arg(m_pool.CreatedCount())
                       .arg(count));
    return m_pool.Grow(count,
                       [this] { return new (std::nothrow) Tile(this, QStringLiteral("Tile")); });
}

HRESULT TileAllocator::Allocate(ITile **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    HRESULT hr = S_OK;
    Tile *tile = m_pool.Take(kGrowthBatch, [this](int count) { return Grow(count); }, &hr);
    if (!tile)
        return hr;
    *out = tile;
    // The first reference has to go through AddRef, because its step from 0 to 1 also takes the
    // pool reference that Release later drops.
    tile->AddRef();
    return S_OK;
}

HRESULT TileAllocator::Purge()
{
    m_pool.Purge();
    return S_OK;
}

uchar *TileAllocator::AllocBuffer(zbuint32 size)
{
    CAutoLock lock(m_pool.Lock());
    // Size 0 gives null explicitly, as the result of calloc for zero bytes depends on the C
    // library.
    return size ? static_cast<uchar *>(std::calloc(size, 1)) : nullptr;
}

void TileAllocator::FreeBuffer(uchar *buffer)
{
    CAutoLock lock(m_pool.Lock());
    std::free(buffer);
}

void TileAllocator::ReturnTile(Tile *tile)
{
    m_pool.Return(tile);
}

int TileAllocator::GetFreeCount()
{
    return m_pool.FreeCount();
}

int TileAllocator::GetCreatedCount()
{
    return m_pool.CreatedCount();
}

} // namespace ZB
