#pragma once

// Locks of the sharing library: every library object carries a recursive SimpleLock, and
// locked regions hold it through a CAutoLock on the stack.

#include "foundation/zbtypes.h"

#include <QRecursiveMutex>

namespace ZB {

// A lock as the library's objects see it. Not an IBaseObject interface: it has no ID and no count.
class ILock
{
public:
    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;
    virtual ~ILock() = default;
};

// One recursive mutex: the thread holding it may take it again, so a locked method may call
// another method of the same object that locks too. Both operations return S_OK.
class SimpleLock : public ILock
{
public:
    SimpleLock() = default;
    SimpleLock(const SimpleLock &) = delete;
    SimpleLock &operator=(const SimpleLock &) = delete;
    ~SimpleLock() override = default;

    HRESULT Lock() override;
    HRESULT Unlock() override;

private:
    QRecursiveMutex m_mutex;
};

// Scoped guard: locks in the constructor, unlocks in the destructor. The lock must outlive the
// guard; a null lock is ignored so a guard can be built unconditionally.
class CAutoLock
{
public:
    explicit CAutoLock(ILock *lock);
    CAutoLock(const CAutoLock &) = delete;
    CAutoLock &operator=(const CAutoLock &) = delete;
    virtual ~CAutoLock();

private:
    ILock *m_pLock;
};

} // namespace ZB
