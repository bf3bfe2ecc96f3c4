#pragma once

// Helpers of the ThreadSanitizer scenarios: each scenario runs its real work for a stretch of
// wall-clock time (not a count of rounds), keeping the GUI thread's events going meanwhile.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace telarix::tsan {

// A stretch of work of `seconds`.
class Clock
{
public:
    explicit Clock(double seconds) : m_deadline(qint64(seconds * 1000)) {}
    bool Over() const { return m_deadline.hasExpired(); }

private:
    QDeadlineTimer m_deadline;
};

// Runs the calling thread's events until `done` holds or `seconds` have passed; the result of
// `done` at the end.
inline bool SpinEvents(const std::function<bool()>& done, double seconds)
{
    const Clock clock(seconds);
    while (!done() && !clock.Over()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Runs the calling thread's events for `seconds`.
inline void RunEvents(double seconds)
{
    SpinEvents([] { return false; }, seconds);
}

} // namespace telarix::tsan
