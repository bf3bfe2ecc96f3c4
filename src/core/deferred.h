#pragma once

// A member-function call with a list of arguments, made once from the event loop after a delay.
//
//     new ZB::DeferredSignal(500, engine, &Engine::SlotToneTimeout, {tone, 1, true});
//
// The object arms a single-shot timer in the creating thread (which needs a running event loop),
// calls receiver->*member(args) when it fires, and then deletes itself; the creator keeps no
// pointer to it. A receiver destroyed before the timer fires is not called.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <type_traits>

namespace ZB {

class DeferredSignal : public QObject
{
    Q_OBJECT

public:
    // receiver may be null and member may be null: nothing is called then, and the object still
    // deletes itself. The argument list is copied. The member's result is ignored.
    template<class Receiver, class R, class Ret>
    DeferredSignal(int ms, Receiver *receiver, Ret (R::*member)(const QList<QVariant> &),
                   const QList<QVariant> &args)
        : QObject(nullptr), m_receiver(receiver), m_args(args)
    {
        static_assert(std::is_base_of_v<QObject, Receiver>, "the receiver is a QObject");
        static_assert(std::is_base_of_v<R, Receiver>, "the member belongs to the receiver");
        if (receiver && member) {
            m_invoke = [member](QObject *target, const QList<QVariant> &list) {
                (static_cast<Receiver *>(target)->*member)(list);
            };
        }
        Arm(ms);
    }

    const QList<QVariant> &GetArguments() const { return m_args; }

private Q_SLOTS:
    void SlotDeferred();

private:
    void Arm(int ms);

    QPointer<QObject> m_receiver;
    std::function<void(QObject *, const QList<QVariant> &)> m_invoke;
    const QList<QVariant> m_args;
};

} // namespace ZB
