/*
 * Forwards locking to the mutex, and lets a guard on the stack pair each lock with its unlock.
 */
#include "core/lock.h"

namespace ZB {

HRESULT SimpleLock::Lock()
{
    m_mutex.lock();
    return S_OK;
}

HRESULT SimpleLock::Unlock()
{
    m_mutex.unlock();
    return S_OK;
}

CAutoLock::CAutoLock(ILock *lock) : m_pLock(lock)
{
    if (m_pLock)
        m_pLock->Lock();
}

CAutoLock::~CAutoLock()
{
    if (m_pLock)
        m_pLock->Unlock();
}

} // namespace ZB
