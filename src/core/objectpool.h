#pragma once

// The bookkeeping shared by the library's object pools (packets, tiles): a first-in, first-out free
// list, the count of objects created and the ceiling on it. Objects are made by the owning
// allocator (which knows how to build one) and deleted here on Purge. What an allocator traces,
// how it allocates its buffers and what it answers through its interface stay its own.
//
// Threads: every member takes the pool lock, which is recursive, so an allocator can hold it
// around a sequence of calls (check, grow, take) and around its own buffer allocations.

#include "core/lock.h"
#include "foundation/zbtypes.h"

#include <deque>

namespace ZB {

template <typename T>
class ObjectPool
{
public:
    ObjectPool(int maximum, int purgeBatch) : m_maximum(maximum), m_purgeBatch(purgeBatch) {}
    ObjectPool(const ObjectPool &) = delete;
    ObjectPool &operator=(const ObjectPool &) = delete;
    // The owner purges in its own destructor: an object's destructor may still call back into it.
    ~ObjectPool() = default;

    SimpleLock *Lock() { return &m_lock; }

    // True when as many objects exist as the maximum allows.
    bool IsFull()
    {
        CAutoLock lock(&m_lock);
        return m_created >= m_maximum;
    }

    // Adds up to count objects from make() to the back of the free list, never beyond the
    // maximum. E_OUTOFMEMORY when count is not positive, the maximum is reached or make() gives
    // null (the objects made before it stay).
    template <typename Make>
    HRESULT Grow(int count, Make make)
    {
        CAutoLock lock(&m_lock);
        if (count <= 0 || m_created >= m_maximum)
            return E_OUTOFMEMORY;
        for (int added = 0; added < count && m_created < m_maximum; ++added) {
            T *object = make();
            if (!object)
                return E_OUTOFMEMORY;
            m_freeList.push_back(object);
            ++m_created;
        }
        return S_OK;
    }

    // The object at the front of the free list, growing by growthBatch through grow() when the
    // list is empty; null with grow()'s failure in *hr.
    template <typename GrowFn>
    T *Take(int growthBatch, GrowFn grow, HRESULT *hr)
    {
        CAutoLock lock(&m_lock);
        *hr = S_OK;
        if (m_freeList.empty()) {
            *hr = grow(growthBatch);
            if (FAILED(*hr))
                return nullptr;
        }
        T *object = m_freeList.front();
        m_freeList.pop_front();
        return object;
    }

    // Puts an object nobody holds any more at the back of the free list.
    void Return(T *object)
    {
        CAutoLock lock(&m_lock);
        m_freeList.push_back(object);
    }

    // Deletes every object on the free list; objects in use are left alone.
    void Purge()
    {
        CAutoLock lock(&m_lock);
        while (!m_freeList.empty()) {
            // Batches keep each step short; the lock is recursive and held throughout.
            for (int i = 0; i < m_purgeBatch && !m_freeList.empty(); ++i) {
                T *object = m_freeList.front();
                m_freeList.pop_front();
                delete object;
                --m_created;
            }
        }
    }

    int FreeCount()
    {
        CAutoLock lock(&m_lock);
        return int(m_freeList.size());
    }

    int CreatedCount()
    {
        CAutoLock lock(&m_lock);
        return m_created;
    }

    int Maximum() const { return m_maximum; }

private:
    // Guards m_freeList and m_created; owners also take it around their buffer (de)allocation.
    SimpleLock m_lock;
    std::deque<T *> m_freeList;
    int m_created = 0;
    const int m_maximum;
    const int m_purgeBatch;
};

} // namespace ZB
