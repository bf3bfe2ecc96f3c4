// Library thread base, deferred calls, small utilities and the trace facility.

#include "core/deferred.h"
#include "core/thread.h"
#include "core/trace.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace ZB;

namespace {

// Runs the event loop until pred holds or timeoutMs passes.
bool waitFor(const std::function<bool()> &pred, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Runs fn on a detached thread and waits up to timeoutMs for its result. On a time-out the
// thread is abandoned (the caller then leaks what it uses) so a hang fails the test instead of
// blocking it.
std::optional<HRESULT> runBounded(std::function<HRESULT()> fn, int timeoutMs = 10000)
{
    auto result = std::make_shared<std::promise<HRESULT>>();
    std::future<HRESULT> future = result->get_future();
    std::thread([fn = std::move(fn), result] { result->set_value(fn()); }).detach();
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

class HookThread : public Thread
{
public:
    explicit HookThread(HRESULT startResult = S_FALSE) : Thread(QStringLiteral("HookThread")), startResult(startResult) {}
    ~HookThread() override { Stop(); }

    HRESULT OnThreadStart() override
    {
        ++starts;
        startThread = QThread::currentThread();
        if (SUCCEEDED(startResult)) {
            // Queued on this thread's event loop: runs only if the loop really runs.
            QTimer::singleShot(0, [this] { loopRan = true; });
        }
        return startResult;
    }
    HRESULT OnThreadStop() override
    {
        ++stops;
        stopThread = QThread::currentThread();
        return S_FALSE;
    }
    HRESULT OnCustomEvent(int type) override
    {
        lastEventType = type;
        eventThread = QThread::currentThread();
        return S_OK;
    }

    HRESULT startResult;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<bool> loopRan{false};
    std::atomic<QThread *> startThread{nullptr};
    std::atomic<QThread *> stopThread{nullptr};
    std::atomic<int> lastEventType{0};
    std::atomic<QThread *> eventThread{nullptr};
};

class Receiver : public QObject
{
public:
    int Handle(const QList<QVariant> &args)
    {
        ++calls;
        received = args;
        return 0;
    }
    int calls = 0;
    QList<QVariant> received;
};

} // namespace

TEST(LibraryThread, StartStopAndHooks)
{
    RefPtr<HookThread> thread(new HookThread);
    EXPECT_EQ(thread->Stop(), S_FALSE); // never started

    ASSERT_EQ(thread->Start(), S_OK);
    // Start returns only after the start hook ran, in the new thread.
    EXPECT_EQ(thread->starts.load(), 1);
    EXPECT_NE(thread->startThread.load(), QThread::currentThread());
    EXPECT_EQ(thread->startThread.load(), static_cast<QThread *>(thread.get()));
    EXPECT_TRUE(thread->IsRunning());
    EXPECT_EQ(thread->Start(), S_FALSE);
    EXPECT_EQ(thread->starts.load(), 1);

    // The base start hook's S_FALSE counts as success: the event loop runs.
    EXPECT_TRUE(waitFor([&] { return thread->loopRan.load(); }));
    EXPECT_EQ(thread->stops.load(), 0);

    EXPECT_EQ(thread->Stop(), S_OK);
    EXPECT_TRUE(thread->isFinished());
    EXPECT_EQ(thread->stops.load(), 1);
    EXPECT_EQ(thread->stopThread.load(), static_cast<QThread *>(thread.get()));
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(thread->Stop(), S_FALSE);

    // It may be started again.
    EXPECT_EQ(thread->Start(), S_OK);
    EXPECT_EQ(thread->starts.load(), 2);
}

TEST(LibraryThread, FailingStartHookDoesNotHangStart)
{
    RefPtr<HookThread> thread(new HookThread(E_UNEXPECTED));
    const std::optional<HRESULT> started = runBounded([t = thread.get()] { return t->Start(); });
    if (!started) {
        (void)thread.detach(); // still in use by the stuck Start
        FAIL() << "Start did not return";
    }
    EXPECT_EQ(*started, E_UNEXPECTED);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_TRUE(thread->isFinished());
    EXPECT_EQ(thread->stops.load(), 1); // the stop hook still ran
    EXPECT_FALSE(thread->loopRan.load());
    EXPECT_EQ(thread->Stop(), S_FALSE);

    thread->startResult = S_OK;
    EXPECT_EQ(thread->Start(), S_OK);
    EXPECT_EQ(thread->Stop(), S_OK);
}

TEST(LibraryThread, PostedEventsReachTheHookInTheOwningThread)
{
    RefPtr<HookThread> thread(new HookThread);
    ASSERT_EQ(thread->Start(), S_OK);
    const int type = QEvent::User + 7;
    QCoreApplication::postEvent(thread.get(), new QEvent(QEvent::Type(type)));
    EXPECT_TRUE(waitFor([&] { return thread->lastEventType.load() == type; }));
    EXPECT_EQ(thread->eventThread.load(), QThread::currentThread());
}

TEST(LibraryThread, DestructorStopsARunningThread)
{
    auto *thread = new Thread(QStringLiteral("plain"));
    thread->AddRef();
    ASSERT_EQ(thread->Start(), S_OK);
    EXPECT_TRUE(thread->isRunning());
    // The last release destroys it, which ends the event loop and waits for the thread.
    const std::optional<HRESULT> remaining = runBounded([thread] { return HRESULT(thread->Release()); });
    ASSERT_TRUE(remaining.has_value()) << "destroying a running thread did not finish";
    EXPECT_EQ(*remaining, 0);
}

TEST(DeferredSignal, FiresOnceFromTheEventLoopWithItsArguments)
{
    Receiver receiver;
    QList<QVariant> args{QStringLiteral("tone"), 3, true};
    QPointer<DeferredSignal> deferred = new DeferredSignal(0, &receiver, &Receiver::Handle, args);
    args.clear(); // the object keeps its own copy
    // Not during construction, even with a delay of 0.
    EXPECT_EQ(receiver.calls, 0);
    ASSERT_TRUE(waitFor([&] { return receiver.calls == 1; }));
    EXPECT_EQ(receiver.received, (QList<QVariant>{QStringLiteral("tone"), 3, true}));
    // It deletes itself afterwards and never fires again.
    EXPECT_TRUE(waitFor([&] { return deferred.isNull(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.calls, 1);
}

TEST(DeferredSignal, NullOrVanishedReceiverCallsNothing)
{
    int (Receiver::*none)(const QList<QVariant> &) = nullptr;
    Receiver receiver;
    QPointer<DeferredSignal> noMember = new DeferredSignal(0, &receiver, none, {});
    QPointer<DeferredSignal> noReceiver =
        new DeferredSignal(0, static_cast<Receiver *>(nullptr), &Receiver::Handle, {});
    auto *shortLived = new Receiver;
    QPointer<DeferredSignal> vanished = new DeferredSignal(0, shortLived, &Receiver::Handle, {1});
    delete shortLived;
    EXPECT_TRUE(waitFor([&] { return noMember.isNull() && noReceiver.isNull() && vanished.isNull(); }));
    EXPECT_EQ(receiver.calls, 0);
}

TEST(Utilities, FourCCToString)
{
    struct Row
    {
        zbuint32 code;
        QString text;
    };
    const Row rows[] = {
        {0x4B4D5250u, QStringLiteral("'PRMK'")}, // least significant byte first
        {0x0000000Au, QStringLiteral("0x a 0 0 0")},
        {0x41424344u, QStringLiteral("'DCBA'")},
        {0x414243E9u, QStringLiteral("'\u00e9CBA'")}, // Latin-1 0xE9 is printable
        {0x7F414243u, QStringLiteral("0x4342417f")}, // DEL is not printable
        {0x20202020u, QStringLiteral("'    '")},
        {0xFF00A010u, QStringLiteral("0x10a0 0ff")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(FourCCToString(row.code), row.text) << std::hex << row.code;
}

TEST(Utilities, ZBSleepBlocksAtLeastThatLong)
{
    QElapsedTimer timer;
    timer.start();
    ZBSleep(20);
    EXPECT_GE(timer.elapsed(), 20);
    ZBSleep(0);
    ZBSleep(-5);
}

TEST(TraceFacility, InitialStateAndConfiguration)
{
    ZBTraceHelper &trace = ZBTraceSettings::Instance();
    EXPECT_EQ(&trace, &ZBTraceSettings::Instance());
    EXPECT_FALSE(trace.IsEnabled());
    EXPECT_FALSE(trace.IsOn(2));
    EXPECT_FALSE(trace.IsOn(4));
    EXPECT_EQ(trace.GetLevelMask(), 28);
    EXPECT_EQ(trace.GetOutput(), 0);
    EXPECT_EQ(trace.GetHelperName(), QStringLiteral("Default"));
    EXPECT_EQ(trace.PrintBanner(), E_FAIL);
    EXPECT_EQ(trace.Trace(QString(), QString()), E_FAIL);

    // A separate helper, so the process-wide object stays off for every other test.
    ZBTraceHelper local;
    EXPECT_EQ(local.Configure(QStringLiteral("core"), true, 28), S_OK);
    EXPECT_TRUE(local.IsOn(4));
    EXPECT_TRUE(local.IsOn(16));
    EXPECT_FALSE(local.IsOn(2));
    EXPECT_EQ(local.GetName(), QStringLiteral("core"));

    ZBTraceHelper copy;
    EXPECT_EQ(copy.SetOutput(0), E_FAIL);
    EXPECT_EQ(local.SetOutput(3), S_OK);
    EXPECT_EQ(copy.Assign(copy), S_FALSE);
    EXPECT_EQ(copy.Apply(local), S_OK);
    EXPECT_EQ(copy.GetOutput(), 3);
    EXPECT_TRUE(copy.IsOn(8));
    EXPECT_EQ(copy.CopyFrom(copy), S_FALSE);

    ZBTraceHelper off;
    EXPECT_EQ(copy.ConfigureFrom(off), E_FAIL); // disabled now: no banner
    EXPECT_FALSE(copy.IsEnabled());
    EXPECT_EQ(copy.GetName(), QString());
}
