// QWaitCondition::wait as ThreadSanitizer should see it. Qt's library is not instrumented, so the
// unlock and relock of the caller's QMutex inside wait() are invisible, while the inline lock and
// unlock of QMutex in our own code are annotated (qtsan_impl.h). Without this, a thread that locks
// the mutex while another waits looks like a double lock, and what the waiter wrote before waiting
// looks unsynchronised. These definitions in the executable take the place of Qt's for calls from
// the checked code: they tell TSan about the unlock and relock and then call Qt's own wait.

#include <QDeadlineTimer>
#include <QMutex>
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
