#include "app/stallwatch.h"

#include "foundation/log.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kTickMs = 10;

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The GUI thread's timer marks each turn of its event loop; a thread of the watch's own judges
// the gaps between the marks against its own wake-ups, so that time the whole process was held
// is not blamed on the GUI thread.
class StallWatch : public QObject
{
public:
    StallWatch(int limitMs, QObject* parent)
        : QObject(parent)
        , judge_(kTickMs, limitMs, NowMs())
        , guiTurnMs_(NowMs())
    {
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { guiTurnMs_.store(NowMs(), std::memory_order_relaxed); });
        timer->start(kTickMs);
        thread_ = std::thread([this] { Run(); });
    }

    ~StallWatch() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopped_.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return stop_; })) {
            // The turn first: it is then never later than the wake-up it is judged with.
            const qint64 turn = guiTurnMs_.load(std::memory_order_relaxed);
            const StallJudge::Verdict verdict = judge_.Wake(NowMs(), turn);
            if (verdict.heldMs >= 0)
                LogMessage(QStringLiteral("App: whole process held %1 ms").arg(verdict.heldMs), LogMinimum);
            if (verdict.stallMs >= 0)
                LogMessage(QStringLiteral("App: GUI thread stalled %1 ms").arg(verdict.stallMs), LogMinimum);
        }
    }

    StallJudge judge_;
    std::atomic<qint64> guiTurnMs_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

StallJudge::StallJudge(qint64 tickMs, qint64 limitMs, qint64 startMs)
    : tickMs_(tickMs)
    , limitMs_(limitMs)
    , lastWakeMs_(startMs)
    , seenTurnMs_(startMs)
{
}

StallJudge::Verdict StallJudge::Wake(qint64 nowMs, qint64 guiTurnMs)
{
    Verdict verdict;
    // A wake-up late by the limit or more: nothing of the process ran from when it was due until
    // now. Shorter delays are a busy machine's ordinary scheduling and are not told apart.
    const qint64 due = lastWakeMs_ + tickMs_;
    qint64 heldFrom = nowMs;
    if (nowMs - due >= limitMs_) {
        heldFrom = due;
        verdict.heldMs = nowMs - due;
    }
    const auto heldWithin = [&](qint64 from, qint64 to) {
        return std::max<qint64>(0, std::min(to, nowMs) - std::max(from, heldFrom));
    };
    if (guiTurnMs > seenTurnMs_) {
        const qint64 stall = guiTurnMs - seenTurnMs_ - tickMs_ - excusedMs_ - heldWithin(seenTurnMs_, guiTurnMs);
        if (stall >= limitMs_)
            verdict.stallMs = stall;
        excusedMs_ = heldWithin(guiTurnMs, nowMs);
        seenTurnMs_ = guiTurnMs;
    } else {
        excusedMs_ += nowMs - heldFrom;
    }
    lastWakeMs_ = nowMs;
    return verdict;
}

void StartStallWatch(QObject* parent)
{
    bool ok = false;
    const int limitMs = qEnvironmentVariableIntValue("TELARIX_STALL_WATCH", &ok);
    if (!ok || limitMs <= 0)
        return;
    new StallWatch(limitMs, parent);
}
