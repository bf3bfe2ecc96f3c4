#pragma once

// Encoded tiles and their pool. The capture engine fills a tile in the capture thread and hands it
// to the capture thread object, which packs it into screen update packets in its own thread and
// drops it; the last Release puts the tile back at the end of its pool's free list with its
// buffer zeroed (capacity kept).
//
// Threads: AddRef/Release are atomic. The pool lock guards the free list, the created count and
// every allocation and release of a tile buffer. A tile's own fields are written only by the
// holder that fills it, before it hands the tile on.

#include "core/baseobject.h"
#include "core/objectpool.h"

namespace ZB {

class TileAllocator;

// One encoded tile of the screen update stream.
class ITile : public virtual IBaseObject
{
public:
    // Clears index, type, has-data, first and last. S_FALSE when the capacity already reaches
    // size; else a new zero-filled buffer of exactly size bytes, S_OK (also when that allocation
    // failed: the tile then has no buffer and SetData fails).
    virtual HRESULT Reserve(zbuint32 size) = 0;
    // S_FALSE when unchanged, else S_OK.
    virtual HRESULT SetIndex(int index) = 0;
    virtual HRESULT GetIndex(int *out) = 0;
    // S_FALSE when unchanged, else S_OK.
    virtual HRESULT SetLast(bool last) = 0;
    virtual HRESULT GetLast(bool *out) = 0;
    // Copies length bytes of payload. E_FAIL without buffer, for null data or more bytes than the
    // capacity (the tile is left unchanged).
    virtual HRESULT SetData(int index, int type, const void *data, zbuint32 length, uchar first, bool last) = 0;
    // E_FAIL when the tile has not been filled since its last Reserve. *data points into the
    // tile's own buffer, valid while the caller holds its reference. Null out-pointers are skipped.
    virtual HRESULT GetData(int *index, int *type, const void **data, zbuint32 *length, uchar *first,
                            bool *last) = 0;

protected:
    ~ITile() = default;
};

class ITileAllocator : public virtual IBaseObject
{
public:
    // Deletes every tile on the free list; tiles in use are left alone. S_OK.
    virtual HRESULT Purge() = 0;
    // *out = the tile at the front of the free list with one reference (growing by 128 tiles when
    // the list is empty); E_OUTOFMEMORY and null when the pool is at its maximum. The tile has
    // the state its last user left; Reserve clears it.
    virtual HRESULT Allocate(ITile **out) = 0;

protected:
    ~ITileAllocator() = default;
};

class Tile final : public ITile, public DebugObject
{
public:
    // Made only by the pool; starts at count 0 without a buffer.
    Tile(TileAllocator *pool, const QString &name);
    Tile(const Tile &) = delete;
    Tile &operator=(const Tile &) = delete;
    // Only the pool's Purge deletes a tile; frees the buffer under the pool lock.
    ~Tile() override;

    // IBaseObject and ITile answer the tile itself; any other ID gives E_NOINTERFACE.
    HRESULT QueryInterface(const GUID &iid, void **out) override;
    // 0 -> 1 also takes a reference on the pool.
    zbint32 AddRef() override;
    // 1 -> 0 zeroes the whole buffer, returns the tile to the back of the free list and drops the
    // pool's reference. The tile is not deleted.
    zbint32 Release() override;

    HRESULT Reserve(zbuint32 size) override;
    HRESULT SetIndex(int index) override;
    HRESULT GetIndex(int *out) override;
    HRESULT SetLast(bool last) override;
    HRESULT GetLast(bool *out) override;
    HRESULT SetData(int index, int type, const void *data, zbuint32 length, uchar first, bool last) override;
    HRESULT GetData(int *index, int *type, const void **data, zbuint32 *length, uchar *first, bool *last) override;

    // For diagnostics and tests.
    zbuint32 GetCapacity() const { return m_nCapacity; }
    const uchar *GetBuffer() const { return m_pData; }
    zbint32 GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

private:
    TileAllocator *m_pPool;
    std::atomic<zbint32> m_refCount{0};
    int m_nIndex = 0;
    int m_nType = 0;
    uchar *m_pData = nullptr;
    zbuint32 m_nLength = 0;
    zbuint32 m_nCapacity = 0;
    uchar m_first = 0;
    bool m_bLast = false;
    bool m_bHasData = false;
};

class TileAllocator : public RefCountObject, public ITileAllocator
{
public:
    static constexpr int kGrowthBatch = 128;
    static constexpr int kPurgeBatch = 128;

    // Creates the first batch (up to maximum tiles). The pool starts at count 0; its owner adds the
    // first reference. The engine gives tiles across x tiles down as maximum and "TileAllocator".
    TileAllocator(int maximum, const QString &name);
    // Purges the free list. Cannot run while a tile is out: each holds a pool reference.
    ~TileAllocator() override;

    // Answers ITileAllocator, then what RefCountObject answers.
    HRESULT QueryInterface(const GUID &iid, void **out) override;
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    HRESULT Purge() override;
    HRESULT Allocate(ITile **out) override;

    // Adds up to count tiles to the back of the free list, never beyond the maximum.
    // E_OUTOFMEMORY when count is not positive or the maximum is reached.
    HRESULT Grow(int count);
    // A zero-filled buffer, or null. Virtual so a test can make an allocation fail.
    virtual uchar *AllocBuffer(zbuint32 size);
    void FreeBuffer(uchar *buffer);
    // Puts a tile whose count dropped to 0 at the back of the free list.
    void ReturnTile(Tile *tile);

    // For diagnostics and tests.
    int GetFreeCount();
    int GetCreatedCount();
    int GetMaximum() const { return m_pool.Maximum(); }

private:
    ObjectPool<Tile> m_pool; // its lock also guards tile buffer (de)allocation
};

} // namespace ZB
