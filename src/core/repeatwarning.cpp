/*
 * Limits a repeated warning to a burst per interval and counts the rest. Admit decides for each
 * occurrence and closes an interval that has run out; a timer on the application's thread does so
 * when no further occurrence comes. Both end in FlushLocked, which writes the count and starts
 * afresh, all under m_mutex.
 */
#include "core/repeatwarning.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <ctime>

namespace ZB {

namespace {

qint64 MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

RepeatWarning::RepeatWarning(Category category, const char *what, int burst, qint64 intervalMs)
    : m_category(category),
      m_what(what),
      m_burst(burst > 0 ? burst : 1),
      m_intervalMs(intervalMs > 0 ? intervalMs : 1),
      m_clock(&MonotonicMs)
{
}

void RepeatWarning::SetClock(Clock clock)
{
    QMutexLocker lock(&m_mutex);
    // An empty clock restores the default. Counting restarts because readings of two clocks cannot
    // be compared.
    m_clock = clock ? std::move(clock) : Clock(&MonotonicMs);
    m_started = false;
    m_logged = 0;
    m_suppressed = 0;
}

int RepeatWarning::GetSuppressedCount()
{
    QMutexLocker lock(&m_mutex);
    return m_suppressed;
}

bool RepeatWarning::Admit()
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = m_clock();
    if (!m_started) {
        m_started = true;
        m_intervalStart = now;
    } else if (now - m_intervalStart >= m_intervalMs) {
        // With the defaults, eight occurrences in the first seconds log five and count three; one
        // at 61 s reports those three, then is logged itself.
        FlushLocked(now);
    }
    if (m_logged < m_burst) {
        ++m_logged;
        return true;
    }
    // Only the first one left out arms a timer, so an interval has at most one.
    if (m_suppressed++ == 0) {
        // The first one left out: make sure its count is told even if nothing follows. Only on
        // the application's thread, whose event loop runs as long as the program does.
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread()) {
            const qint64 left = qMax<qint64>(0, m_intervalStart + m_intervalMs - now);
            const std::weak_ptr<int> alive = m_alive;
            QTimer::singleShot(std::chrono::milliseconds(left), app, [this, alive] {
                if (alive.lock())
                    FlushIfDue();
            });
        }
    }
    return false;
}

void RepeatWarning::Flush()
{
    QMutexLocker lock(&m_mutex);
    FlushLocked(m_clock());
}

void RepeatWarning::FlushIfDue()
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = m_clock();
    // An occurrence may have opened a newer interval before the timer fired; that one must not be
    // cut short.
    if (m_suppressed > 0 && now - m_intervalStart >= m_intervalMs)
        FlushLocked(now);
}

// The caller holds m_mutex, which is not recursive, so locking here would deadlock.
void RepeatWarning::FlushLocked(qint64 now)
{
    if (m_suppressed > 0) {
        // Rounded up, at least 1: 60001 ms reads as 61 s.
        const qint64 seconds = qMax<qint64>(1, (now - m_intervalStart + 999) / 1000);
        qCWarning(m_category).noquote()
            << QStringLiteral("%1 more warning(s) of \"%2\" left out in the last %3 s")
                   .arg(m_suppressed)
                   .arg(QLatin1String(m_what))
                   .arg(seconds);
    }
    m_intervalStart = now;
    m_started = true;
    m_logged = 0;
    m_suppressed = 0;
}

} // namespace ZB
