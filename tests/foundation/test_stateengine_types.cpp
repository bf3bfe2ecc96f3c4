// The types of queued signals must be known to Qt under the names the signatures use, or a
// queued call with them fails at run time.

#include "foundation/zbtypes.h"

#include <gtest/gtest.h>

#include <QAudio>
#include <QMetaType>
#include <QObject>
#include <QThread>

#include <limits>
#include <thread>

namespace {

// One registered name with what Qt must know about it. The size is in bytes, and enumeration tells
// whether Qt must see the type as an enum.
struct NameCase
{
    const char* name;
    QMetaType expected; // invalid: a type of its own, checked by flags and size only
    qsizetype size;
    bool enumeration;
};

TEST(SignalTypes, EveryNameIsRegisteredWithItsWidth)
{
    // Registration is what lets the lookups by name below succeed, so it has to come first.
    RegisterSignalTypes();
    // The fixed widths matter because a queued call copies its arguments by type: zbint8 must be
    // one byte and zbuint64 eight. zbhandle follows the platform's pointer size, so its width is
    // computed. ETerminalType is expected to be a plain int and not an enum, unlike the other
    // names beginning with E.
    const NameCase cases[] = {
        {"zbint8", QMetaType::fromType<qint8>(), 1, false},
        {"zbuint8", QMetaType::fromType<quint8>(), 1, false},
        {"zbint16", QMetaType::fromType<qint16>(), 2, false},
        {"zbuint16", QMetaType::fromType<quint16>(), 2, false},
        {"zbint32", QMetaType::fromType<qint32>(), 4, false},
        {"zbuint32", QMetaType::fromType<quint32>(), 4, false},
        {"zbint64", QMetaType::fromType<qint64>(), 8, false},
        {"zbuint64", QMetaType::fromType<quint64>(), 8, false},
        {"zbhandle", QMetaType::fromType<quintptr>(), qsizetype(sizeof(void*)), false},
        {"zbuid", QMetaType::fromType<QUuid>(), 16, false},
        {"ETerminalType", QMetaType::fromType<int>(), 4, false},
        {"ETlMouseCursor", QMetaType::fromType<ETlMouseCursor>(), 4, true},
        {"ETlMouseEvent", QMetaType::fromType<ETlMouseEvent>(), 4, true},
        {"ETlKeyEvent", QMetaType::fromType<ETlKeyEvent>(), 4, true},
        {"ETlKeyFlag", QMetaType::fromType<ETlKeyFlag>(), 4, true},
        {"EKn4Result", QMetaType::fromType<EKn4Result>(), 4, true},
        {"EPrefSpeed", QMetaType::fromType<EPrefSpeed>(), 4, true},
        {"ESpeed", QMetaType::fromType<ESpeed>(), 4, true},
        {"EHelpPanel", QMetaType(), 4, true},
        {"ETone", QMetaType(), 4, true},
        {"QAudio::State", QMetaType::fromType<QAudio::State>(), 4, true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QMetaType type = QMetaType::fromName(c.name);
        // Stops the test here, since the size and flags of an unknown type would say nothing
        // useful.
        ASSERT_TRUE(type.isValid());
        if (c.expected.isValid())
            EXPECT_EQ(type, c.expected);
        EXPECT_EQ(type.sizeOf(), c.size);
        EXPECT_EQ(bool(type.flags() & QMetaType::IsEnumeration), c.enumeration);
    }
    // A second registration changes nothing.
    RegisterSignalTypes();
    EXPECT_EQ(QMetaType::fromName("zbuint64"), QMetaType::fromType<quint64>());
}

// Receives on the GUI thread what another thread posts by name.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // The starting values differ from the ones sent below, so a slot that never ran cannot pass as
    // a correct delivery.
    zbuint64 u64 = 0;
    zbint32 i32 = 0;
    zbint8 i8 = 0;
    zbuid uid;
    int result = 0;
    QAudio::State state = QAudio::StoppedState;
    int calls = 0;
    QThread* thread = nullptr;

public Q_SLOTS:
    // The comma runs Note first and then stores the value. The slots are found by the text of
    // their signature, so each parameter type must be spelled exactly as in the matching Q_ARG.
    void SlotUint64(zbuint64 v) { Note(), u64 = v; }
    void SlotInt32(zbint32 v) { Note(), i32 = v; }
    void SlotInt8(zbint8 v) { Note(), i8 = v; }
    void SlotUid(zbuid v) { Note(), uid = v; }
    void SlotResult(EKn4Result v) { Note(), result = v; }
    void SlotState(QAudio::State v) { Note(), state = v; }

private:
    // Counts the delivery and remembers the thread it ran on; after several calls, thread holds
    // that of the last one.
    void Note()
    {
        ++calls;
        thread = QThread::currentThread();
    }
};

TEST(SignalTypes, QueuedCallsByNameCarryValuesUnchangedAcrossThreads)
{
    RegisterSignalTypes();
    Receiver receiver;
    // Sets the highest and the lowest bit. A signed type would turn it negative, and a double
    // would round 2^63 + 1 to 2^63, so either conversion on the way would show.
    const zbuint64 big = (zbuint64(1) << 63) + 1;
    // The sixteen bytes run from 01 to 10 in hexadecimal without repeats, so a swapped or lost
    // byte shows in the comparison with the RFC 4122 form.
    const zbuid uid(0x01020304u, 0x0506, 0x0708, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10);
    // Combined with &=, which does not short-circuit, so the remaining calls are still posted
    // after one fails.
    bool posted = true;
    std::thread worker([&] {
        // Q_ARG names the type as the signatures do; an unregistered name makes the call fail.
        posted &= QMetaObject::invokeMethod(&receiver, "SlotUint64", Qt::QueuedConnection, Q_ARG(zbuint64, big));
        posted &= QMetaObject::invokeMethod(&receiver, "SlotInt32", Qt::QueuedConnection,
                                            Q_ARG(zbint32, std::numeric_limits<zbint32>::min()));
        posted &= QMetaObject::invokeMethod(&receiver, "SlotInt8", Qt::QueuedConnection, Q_ARG(zbint8, -128));
        posted &= QMetaObject::invokeMethod(&receiver, "SlotUid", Qt::QueuedConnection, Q_ARG(zbuid, uid));
        posted &= QMetaObject::invokeMethod(&receiver, "SlotResult", Qt::QueuedConnection,
                                            Q_ARG(EKn4Result, static_cast<EKn4Result>(901)));
        posted &= QMetaObject::invokeMethod(&receiver, "SlotState", Qt::QueuedConnection,
                                            Q_ARG(QAudio::State, QAudio::IdleState));
    });
    // After the join the six calls are only waiting in this thread's event queue. The wait below
    // processes events until they have run, and until then the receiver's fields keep their
    // starting values.
    worker.join();
    ASSERT_TRUE(posted);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.calls, 6, 60000);
    // The calls were posted by the worker, but a queued call runs in the thread the receiver lives
    // in, which is this one.
    EXPECT_EQ(receiver.thread, QThread::currentThread());
    EXPECT_EQ(receiver.u64, big);
    EXPECT_EQ(receiver.i32, std::numeric_limits<zbint32>::min());
    EXPECT_EQ(receiver.i8, -128);
    EXPECT_EQ(receiver.uid.toRfc4122(), QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10"));
    EXPECT_EQ(receiver.result, 901);
    EXPECT_EQ(receiver.state, QAudio::IdleState);
}

} // namespace

#include "test_stateengine_types.moc"
