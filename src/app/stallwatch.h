#pragma once

// A watch on the GUI thread for the end-to-end runs: while the environment variable
// TELARIX_STALL_WATCH holds a number of milliseconds, every gap of at least that long between two
// turns of the event loop is logged as "App: GUI thread stalled <n> ms". Off by default.
//
// A stall is the GUI thread not answering while the rest of the process runs. When the whole
// process is held instead (a debugger attached to print its stacks, SIGSTOP, a machine too busy
// to run any of its threads), the watch's own thread is held too, and that time is logged as
// "App: whole process held <n> ms" and left out of the GUI thread's figure.

#include <QtGlobal>

class QObject;

void StartStallWatch(QObject* parent);

// The watch's judgement, fed with times in milliseconds of one monotonic clock: the watch
// thread wakes every tick and passes the time it woke and the time of the GUI thread's latest
// turn (a timer of the same tick on the GUI thread).
class StallJudge
{
public:
    StallJudge(qint64 tickMs, qint64 limitMs, qint64 startMs);

    struct Verdict
    {
        // A GUI-thread stall that ended at the turn just seen, or -1.
        qint64 stallMs = -1;
        // How long the watch thread itself was held before this wake-up, when at least the
        // limit, or -1.
        qint64 heldMs = -1;
    };
    Verdict Wake(qint64 nowMs, qint64 guiTurnMs);

private:
    qint64 tickMs_;
    qint64 limitMs_;
    qint64 lastWakeMs_;
    qint64 seenTurnMs_;
    // Time the watch thread was held since the GUI thread's latest seen turn.
    qint64 excusedMs_ = 0;
};
