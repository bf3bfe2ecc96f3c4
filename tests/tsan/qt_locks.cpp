// Qt's locks as ThreadSanitizer should see them. Qt's library is not instrumented: QMutex's inline
// lock and unlock in our own code are annotated (qtsan_impl.h), but what happens inside the
// library is invisible:
// - QWaitCondition::wait unlocks and relocks the caller's QMutex. Without the annotation a thread
//   that locks the mutex while another waits looks like a double lock, and what the waiter wrote
//   before waiting looks unsynchronised.
// - QRecursiveMutex locks and unlocks out of line, so every region it guards (the sharing
//   library's SimpleLock) would look unguarded.
// These definitions in the executable take the place of Qt's for calls from the checked code:
// they tell TSan about the lock operations and call Qt's own functions for the work.

#include <QDeadlineTimer>
#include <QMutex>
#include <QRecursiveMutex>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

template <typename Fn>
Fn Real(const char *symbol)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

void Unlocking(QMutex *mutex)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

void Relocked(QMutex *mutex)
{
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
}

} // namespace

bool QWaitCondition::wait(QMutex *lockedMutex, QDeadlineTimer deadline)
{
    using Fn = bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer);
    static const Fn real = Real<Fn>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    Unlocking(lockedMutex);
    const bool woken = real(this, lockedMutex, deadline);
    Relocked(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex *lockedMutex, unsigned long time)
{
    using Fn = bool (*)(QWaitCondition *, QMutex *, unsigned long);
    static const Fn real = Real<Fn>("_ZN14QWaitCondition4waitEP6QMutexm");
    Unlocking(lockedMutex);
    const bool woken = real(this, lockedMutex, time);
    Relocked(lockedMutex);
    return woken;
}

bool QRecursiveMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    using Fn = bool (*)(QRecursiveMutex *, int);
    static const Fn real = Real<Fn>("_ZN15QRecursiveMutex7tryLockEi");
    const unsigned flags = __tsan_mutex_write_reentrant | (timeout < 0 ? 0u : unsigned(__tsan_mutex_try_lock));
    __tsan_mutex_pre_lock(this, flags);
    const bool locked = real(this, timeout);
    __tsan_mutex_post_lock(this, locked ? flags : flags | __tsan_mutex_try_lock_failed, 0);
    return locked;
}

void QRecursiveMutex::unlock() noexcept
{
    using Fn = void (*)(QRecursiveMutex *);
    static const Fn real = Real<Fn>("_ZN15QRecursiveMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, __tsan_mutex_write_reentrant);
    real(this);
    __tsan_mutex_post_unlock(this, __tsan_mutex_write_reentrant);
}
