// Qt's hand-overs between threads as ThreadSanitizer should see them. Qt's library is not
// instrumented, so the locks that order a posted event, a queued call and a thread's end are
// invisible, and everything our code wrote before handing over would look unsynchronised on the
// other side. The definitions below take the place of Qt's exported functions for calls from the
// checked code, tell TSan about the hand-over and call Qt's own function for the work:
// - an event posted with QCoreApplication::postEvent is released under its own address and
//   acquired where Qt delivers it (the EventNotifyCallback, which runs in the receiving thread);
// - a signal emitted or a call invoked from our code may become a queued call that Qt posts
//   internally; those release one shared clock that every delivery of a queued call acquires
//   (coarser than Qt's per-thread queue, so it can only hide, never invent, a race between two
//   threads that both emit and receive queued calls);
// - a QThread started from our code releases its own address when it finishes (the finished
//   signal comes from the ending thread), and QThread::wait acquires it once the thread is done.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

char g_queuedCalls;

template <typename Fn>
Fn Real(const char *symbol)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

bool OnDelivery(void **data)
{
    auto *event = static_cast<QEvent *>(data[1]);
    if (event) {
        __tsan_acquire(event);
        if (event->type() == QEvent::MetaCall)
            __tsan_acquire(&g_queuedCalls);
    }
    return false; // Qt delivers the event as usual
}

// Registered before main runs: the callback list is Qt's own static data.
const bool g_registered = QInternal::registerCallback(QInternal::EventNotifyCallback, &OnDelivery);

} // namespace

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    using Fn = void (*)(QObject *, QEvent *, int);
    static const Fn real = Real<Fn>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(event);
    real(receiver, event, priority);
}

void QMetaObject::activate(QObject *sender, const QMetaObject *meta, int localSignalIndex, void **argv)
{
    using Fn = void (*)(QObject *, const QMetaObject *, int, void **);
    static const Fn real = Real<Fn>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&g_queuedCalls);
    real(sender, meta, localSignalIndex, argv);
}

void QMetaObject::activate(QObject *sender, int signalOffset, int localSignalIndex, void **argv)
{
    using Fn = void (*)(QObject *, int, int, void **);
    static const Fn real = Real<Fn>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    __tsan_release(&g_queuedCalls);
    real(sender, signalOffset, localSignalIndex, argv);
}

void QMetaObject::activate(QObject *sender, int signalIndex, void **argv)
{
    using Fn = void (*)(QObject *, int, void **);
    static const Fn real = Real<Fn>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    __tsan_release(&g_queuedCalls);
    real(sender, signalIndex, argv);
}

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    using Fn = bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *);
    static const Fn real = Real<Fn>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    __tsan_release(&g_queuedCalls);
    return real(object, slot, type, ret);
}

bool QMetaObject::invokeMethod(QObject *obj, const char *member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
                               QGenericArgument val3, QGenericArgument val4, QGenericArgument val5,
                               QGenericArgument val6, QGenericArgument val7, QGenericArgument val8,
                               QGenericArgument val9)
{
    using Fn = bool (*)(QObject *, const char *, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument);
    static const Fn real = Real<Fn>("_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    __tsan_release(&g_queuedCalls);
    return real(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
}

void QThread::start(Priority priority)
{
    using Fn = void (*)(QThread *, Priority);
    static const Fn real = Real<Fn>("_ZN7QThread5startENS_8PriorityE");
    // Connected once per thread object; the ending thread runs it just before it is done.
    if (!property("tsanFinishRelease").toBool()) {
        setProperty("tsanFinishRelease", true);
        connect(this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
    }
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Fn = bool (*)(QThread *, QDeadlineTimer);
    static const Fn real = Real<Fn>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool done = real(this, deadline);
    if (done)
        __tsan_acquire(this);
    return done;
}
