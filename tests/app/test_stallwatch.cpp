// The GUI thread's stall watch: a stall is the GUI thread not answering while the rest of the
// process runs; time the whole process was held (a debugger printing its stacks, SIGSTOP) is
// told apart and never reported as the GUI thread's.

#include "app/stallwatch.h"
#include "foundation/log.h"
#include "program_support.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace programtest;

constexpr qint64 kTick = 10;
constexpr qint64 kLimit = 50;

// One wake-up of the watch thread: when it woke, and the GUI thread's latest turn by then.
struct Wake
{
    qint64 now;
    qint64 turn;
};

// The watch thread waking on time from `from` to `to`, the GUI thread turning `lag` before each
// wake-up, or not after `silentFrom`.
void OnTime(std::vector<Wake>& wakes, qint64 from, qint64 to, qint64 silentFrom = 1 << 30, qint64 lag = 3)
{
    for (qint64 now = from; now <= to; now += kTick)
        wakes.push_back({now, std::min(now - lag, silentFrom)});
}

struct Case
{
    const char* name;
    std::vector<Wake> wakes;
    bool stall;
    bool held;
};

TEST(StallJudge, BlamesTheGuiThreadOnlyForTimeTheRestOfTheProcessRan)
{
    std::vector<Case> cases;
    {
        Case c{"steady turns", {}, false, false};
        OnTime(c.wakes, 10, 2000);
        cases.push_back(c);
    }
    {
        // The GUI thread busy for half a second while the watch thread keeps waking.
        Case c{"GUI thread blocked", {}, true, false};
        OnTime(c.wakes, 10, 100);
        OnTime(c.wakes, 110, 600, 97);
        OnTime(c.wakes, 610, 700);
        cases.push_back(c);
    }
    for (const bool guiFirst : {false, true}) {
        // Both threads held for 1.5 s; after it either may run first.
        Case c{guiFirst ? "whole process held, GUI thread resumed first" : "whole process held, watch resumed first",
               {}, false, true};
        OnTime(c.wakes, 10, 100);
        c.wakes.push_back({1600, guiFirst ? 1598 : 97});
        OnTime(c.wakes, 1610, 1700);
        cases.push_back(c);
    }
    {
        // A real stall of 400 ms, then the whole process held for 1.5 s before the GUI thread turns.
        Case c{"GUI thread blocked, then the whole process held", {}, true, true};
        OnTime(c.wakes, 10, 100);
        OnTime(c.wakes, 110, 500, 97);
        c.wakes.push_back({2000, 97});
        OnTime(c.wakes, 2010, 2100);
        cases.push_back(c);
    }
    {
        // A busy machine delays each of the watch's wake-ups a little: neither is reported.
        Case c{"short scheduling delays", {}, false, false};
        for (qint64 now = 10; now <= 2000; now += kTick + 25)
            c.wakes.push_back({now, now - 20});
        cases.push_back(c);
    }

    for (const Case& c : cases) {
        StallJudge judge(kTick, kLimit, 0);
        bool stall = false, held = false;
        for (const Wake& wake : c.wakes) {
            const StallJudge::Verdict verdict = judge.Wake(wake.now, wake.turn);
            stall = stall || verdict.stallMs >= 0;
            held = held || verdict.heldMs >= 0;
        }
        EXPECT_EQ(c.stall, stall) << c.name;
        EXPECT_EQ(c.held, held) << c.name;
    }
}

// The watch running in this process: a GUI thread that does not turn is still reported.
TEST(StallWatch, ReportsAGuiThreadThatDoesNotTurn)
{
    QStringList lines;
    ProgramLog::Instance()->Open(false, LogMinimum);
    const QMetaObject::Connection collect =
        QObject::connect(ProgramLog::Instance(), &ProgramLog::SignalAddMessage, ProgramLog::Instance(),
                         [&lines](const QString& line) { lines << line; });
    qputenv("TELARIX_STALL_WATCH", "50");
    auto owner = std::make_unique<QObject>();
    StartStallWatch(owner.get());
    qunsetenv("TELARIX_STALL_WATCH");
    QTest::qWait(100);
    // The GUI thread held by work of its own, the watch's thread free to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    QTRY_VERIFY_WITH_TIMEOUT(lines.join(QLatin1Char('\n')).contains(QLatin1String("App: GUI thread stalled")), kLongWaitMs);
    owner.reset();
    ProgramLog::Instance()->Close();
    QObject::disconnect(collect);
}

// The program stopped from outside, as a debugger that prints its stacks stops it: the time is
// told as the whole process held, not as a GUI-thread stall.
TEST(StallWatch, TheProgramStoppedFromOutsideIsNoGuiThreadStall)
{
    Desktop desktop;
    Program program(desktop, {});
    QProcessEnvironment env = desktop.Environment();
    env.insert(QStringLiteral("TELARIX_STALL_WATCH"), QStringLiteral("50"));
    program.SetEnvironment(env);
    program.Start();
    ASSERT_TRUE(program.WaitFor(QStringLiteral("App: running"))) << qPrintable(program.Errors());
    const qsizetype before = program.Errors().size();
    constexpr int kHeldMs = 1500;
    program.Signal(SIGSTOP);
    QTest::qWait(kHeldMs);
    program.Signal(SIGCONT);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("App: whole process held"))) << qPrintable(program.Errors());
    // The program's own stalls may come and go on a busy machine; none of them is the hold,
    // which the program measured itself: no stall holds what it told as held.
    const QString after = program.Errors().mid(before);
    const QRegularExpressionMatch held =
        QRegularExpression(QStringLiteral("App: whole process held (\\d+) ms")).match(after);
    ASSERT_TRUE(held.hasMatch()) << qPrintable(after);
    QRegularExpressionMatchIterator stalls =
        QRegularExpression(QStringLiteral("App: GUI thread stalled (\\d+) ms")).globalMatch(after);
    while (stalls.hasNext())
        EXPECT_LT(stalls.next().captured(1).toInt(), held.captured(1).toInt()) << qPrintable(after);
    TerminateAndExpectCleanExit(program);
}

} // namespace
