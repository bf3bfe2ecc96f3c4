#pragma once

// Warnings that a peer can cause at will (malformed packets, refused or silent callers, broken
// TLS handshakes) are summarised once they repeat, so a hostile peer cannot flood the log: the
// first few of each kind per interval are written in full, the rest are only counted, and one
// line per interval says how many were left out.
//
// One object per kind of warning, usually a function-local static next to the qCWarning it
// guards:
//     static RepeatWarning s_bad(lcZbNet, "malformed packet header");
//     if (s_bad.Admit())
//         qCWarning(lcZbNet) << ...;
//
// Threads: safe from any thread; the counters are guarded by a mutex. The summary of an interval
// is written by the first occurrence after the interval ended, or from the application's event
// loop when the interval ends, whichever comes first.

#include <QLoggingCategory>
#include <QMutex>

#include <functional>
#include <memory>

namespace ZB {

class RepeatWarning
{
public:
    // Full warnings per kind and interval. A handful tells what happens; more only repeats it.
    static constexpr int kDefaultBurst = 5;
    static constexpr qint64 kDefaultIntervalMs = 60 * 1000;

    using Category = const QLoggingCategory &(*)();
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    // what names the kind in the summary line; it must outlive the object (a string literal).
    RepeatWarning(Category category, const char *what, int burst = kDefaultBurst,
                  qint64 intervalMs = kDefaultIntervalMs);
    RepeatWarning(const RepeatWarning &) = delete;
    RepeatWarning &operator=(const RepeatWarning &) = delete;

    // True when this occurrence is to be logged in full; false when it is only counted for the
    // summary.
    bool Admit();
    // Writes the summary of what was counted, if anything, and opens a new interval.
    void Flush();

    // For tests: the clock that measures the intervals (default: the monotonic clock), and what
    // the current interval has counted so far without logging.
    void SetClock(Clock clock);
    int GetSuppressedCount();

private:
    void FlushLocked(qint64 now);
    void FlushIfDue();

    Category m_category;
    const char *m_what;
    const int m_burst;
    const qint64 m_intervalMs;

    // Ends with the object, so a summary timer still pending for it does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    QMutex m_mutex; // guards everything below
    Clock m_clock;
    bool m_started = false;
    qint64 m_intervalStart = 0;
    int m_logged = 0;
    int m_suppressed = 0;
};

} // namespace ZB
