/*
 * Exercises the process-wide log from the logging call to the receiver: which levels pass, when a
 * date line is written, how lines cross to the GUI thread, and what opening and closing do. A
 * LogCapture collects what arrives and leaves the log closed when it goes, while tests of the
 * signals connect to ProgramLog::Instance() directly. That instance outlives each test and
 * remembers the last date written, so a test that counts date lines calls ForgetLastDate() before
 * it logs.
 */
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/logcapture.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using telarix::test::LogCapture;

namespace {

// One row of the filter table, with kept as the expected outcome. A message passes when detailed
// is set or level is not above configured: {false, 2, 3} is dropped because 3 > 2, {false, 0,
// -1000} passes because it lies below 0, and {true, 0, 99} passes whatever its level.
struct FilterCase
{
    bool detailed;
    int configured;
    int level;
    bool kept;
};

TEST(ProgramLog, FilterKeepsLevelsUpToTheConfiguredOneOrAllWithDetailedDebugging)
{
    const FilterCase cases[] = {
        {false, 0, 0, true},   {false, 0, 1, false}, {false, 0, 99, false}, {false, 0, -1, true},
        {false, 0, -1000, true}, {false, 3, 3, true}, {false, 2, 3, false},  {false, 3, 99, false},
        {true, 0, 99, true},   {true, 0, 3, true},   {true, 0, 0, true},
    };
    for (const FilterCase& c : cases) {
        LogCapture capture(c.configured, c.detailed);
        LogMessage(QStringLiteral("probe"), c.level);
        EXPECT_EQ(capture.Has(QStringLiteral("probe")), c.kept)
            << "detailed " << c.detailed << " configured " << c.configured << " level " << c.level;
    }
}

TEST(ProgramLog, FirstLineOfARunIsPrecededByOneDateLineWithTheSameTime)
{
    LogCapture capture(LogMinimum);
    // Without this, a date written by an earlier test on the same day would suppress the date
    // line, and the count of three below would fail.
    ProgramLog::Instance()->ForgetLastDate();
    // The date is read on both sides of the logging because midnight may pass in between; the
    // logged date has to equal one of the two.
    const QString before = ProgramLog::DateStamp();
    LogMessage(QStringLiteral("first"), LogMinimum);
    LogMessage(QStringLiteral("second %1 %2"), LogMinimum);
    const QString after = ProgramLog::DateStamp();

    const QStringList lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
    const QRegularExpression dateLine(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) Date: (\\d{4}-\\d\\d-\\d\\d)$"));
    const QRegularExpressionMatch m = dateLine.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(m.captured(2) == before || m.captured(2) == after);
    // The expected time is the one captured from the date line, so both lines have to carry one
    // reading of the clock; a message stamped a second later would fail.
    EXPECT_EQ(lines[1], m.captured(1) + QStringLiteral(" first"));
    // Placeholders in a message are kept as they are.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" second %1 %2"))) << lines[2].toStdString();
    EXPECT_EQ(ProgramLog::Instance()->LastDate(), m.captured(2));
}

TEST(ProgramLog, LinesArriveOnlyThroughTheEventLoop)
{
    LogCapture capture(LogMinimum);
    capture.Clear();
    LogMessage(QStringLiteral("queued"), LogMinimum);
    // Also a line logged on the GUI thread waits until control returns to the event loop.
    EXPECT_TRUE(capture.Delivered().isEmpty());
    // Nothing in this test runs the event loop itself, so Has() must let the queued line in,
    // whereas Delivered() only looks at what has already arrived.
    EXPECT_TRUE(capture.Has(QStringLiteral("queued")));
}

TEST(ProgramLog, ClosedOrNeverOpenedLogDropsLines)
{
    {
        LogCapture capture(LogAll);
    }
    EXPECT_FALSE(ProgramLog::Instance()->IsOpen());
    QSignalSpy spy(ProgramLog::Instance(), &ProgramLog::SignalAddMessage);
    LogMessage(QStringLiteral("after close"), LogMinimum);
    // Calling AddLog() without LogMessage() shows that the closed log drops lines on this path
    // too. The spy is connected directly, so an emission from either call would be counted at
    // once, without the event loop.
    ProgramLog::Instance()->AddLog(QStringLiteral("direct after close"), LogMinimum);
    EXPECT_EQ(spy.count(), 0);
}

TEST(ProgramLog, LevelChangesTakeEffectAtTheNextLine)
{
    LogCapture capture(LogMinimum);
    LogMessage(QStringLiteral("more-1"), LogMore);
    SetLogLevel(LogMore);
    EXPECT_EQ(GetLogLevel(), LogMore);
    LogMessage(QStringLiteral("more-2"), LogMore);
    // The filter applies when a line is logged, not when it is delivered: more-2 is still queued
    // when the level drops back here, yet it has to arrive.
    SetLogLevel(LogMinimum);
    LogMessage(QStringLiteral("more-3"), LogMore);
    const QStringList messages = capture.Messages();
    EXPECT_FALSE(messages.contains(QStringLiteral("more-1")));
    EXPECT_TRUE(messages.contains(QStringLiteral("more-2")));
    EXPECT_FALSE(messages.contains(QStringLiteral("more-3")));
}

TEST(ProgramLog, OpenReadsDebugFlagAndLevelFromTheStoreOnce)
{
    telarix::test::TempConfigHome home;
    ASSERT_EQ(SettingsInit(), S_OK);
    SettingsSetValue(QStringLiteral("custom_debug"), false);
    SettingsSetValue(QStringLiteral("pref_miscLogLevel"), 2);

    LogCapture capture;
    // Without arguments, Open() takes both values from the store. At the stored level 2 a LogMost
    // line passes and a LogAll line does not, and a LogQt line needs detailed debugging.
    ProgramLog::Instance()->Open();
    EXPECT_FALSE(ProgramLog::Instance()->IsDetailedDebugging());
    EXPECT_EQ(GetLogLevel(), 2);
    LogMessage(QStringLiteral("most"), LogMost);
    LogMessage(QStringLiteral("all"), LogAll);

    // Switching detailed debugging on takes effect only when the log is opened again.
    SettingsSetValue(QStringLiteral("custom_debug"), true);
    LogMessage(QStringLiteral("qt-before"), LogQt);
    ProgramLog::Instance()->Open();
    LogMessage(QStringLiteral("qt-after"), LogQt);

    const QStringList messages = capture.Messages();
    EXPECT_TRUE(messages.contains(QStringLiteral("most")));
    EXPECT_FALSE(messages.contains(QStringLiteral("all")));
    EXPECT_FALSE(messages.contains(QStringLiteral("qt-before")));
    EXPECT_TRUE(messages.contains(QStringLiteral("qt-after")));
    // Opening reads without writing defaults back.
    SettingsRemove(QStringLiteral("custom_debug"));
    ProgramLog::Instance()->Open();
    // The default passed in is an invalid QVariant, so a valid result would mean that Open() had
    // written the removed key back.
    EXPECT_FALSE(SettingsGetValue(QStringLiteral("custom_debug"), QVariant(), false).isValid());
    SettingsClose();
}

// Eight threads log 10000 numbered lines each at once. Every line arrives, each thread's
// lines stay in order, and the date is written once (once per date should the run cross
// midnight), before any line of its date.
TEST(ProgramLog, ConcurrentLoggingKeepsOrderAndWritesOneDateLinePerDate)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 10000;
    LogCapture capture(LogMinimum);
    ProgramLog::Instance()->ForgetLastDate();

    // Holds the threads in a spin until they have been created, so that their logging overlaps.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &go] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kLines; ++i)
                LogMessage(QStringLiteral("T%1 %2").arg(t).arg(i), LogMinimum);
        });
    }
    go.store(true);
    for (std::thread& th : threads)
        th.join();

    const QStringList lines = capture.Lines();
    // The number expected next from each thread. After "T3 4" entry 3 is 5; if "T3 5" were lost,
    // "T3 6" would be compared with 5 and fail. Reaching kLines at the end shows that no tail is
    // missing.
    std::vector<int> next(kThreads, 0);
    QStringList dates;
    bool dateSeen = false;
    const QRegularExpression lineRe(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d T(\\d) (\\d+)$"));
    for (const QString& line : lines) {
        if (LogCapture::IsDateLine(line)) {
            dates.append(line.right(10));
            dateSeen = true;
            continue;
        }
        ASSERT_TRUE(dateSeen) << "line before any date line: " << line.toStdString();
        const QRegularExpressionMatch m = lineRe.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const int t = m.captured(1).toInt();
        ASSERT_EQ(m.captured(2).toInt(), next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines) << "thread " << t;
    ASSERT_GE(dates.size(), 1);
    EXPECT_LE(dates.size(), 2);
    EXPECT_EQ(dates.removeDuplicates(), 0) << "a date was written twice";
}

// Shut-down: the window goes away while worker threads keep logging. Once Close() returned
// nothing more is emitted, the window can be deleted at once, and late calls are harmless.
TEST(ProgramLog, CloseWhileThreadsLogStopsEmissionAndSparesTheDeletedWindow)
{
    auto* window = new QObject;
    int windowLines = 0;
    // Each line becomes an event for the main thread, which does not process events until the
    // window is gone. Deleting the window discards its pending events, so windowLines has to stay
    // 0.
    QObject::connect(ProgramLog::Instance(), &ProgramLog::SignalAddMessage, window,
                     [&windowLines](const QString&) { ++windowLines; }, Qt::QueuedConnection);
    std::atomic<long> emitted{0};
    QObject counter;
    // A direct connection counts in whichever thread emits, hence the atomic. Since emitted is
    // declared before counter, the connection ends before the variable it refers to.
    QObject::connect(ProgramLog::Instance(), &ProgramLog::SignalAddMessage, &counter,
                     [&emitted](const QString&) { emitted.fetch_add(1); }, Qt::DirectConnection);
    ProgramLog::Instance()->Open(false, LogMinimum);

    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stop, &running, t] {
            running.fetch_add(1);
            int i = 0;
            while (!stop.load())
                LogMessage(QStringLiteral("W%1 %2").arg(t).arg(i++), LogMinimum);
            for (int k = 0; k < 1000; ++k)
                LogMessage(QStringLiteral("late %1").arg(k), LogMinimum);
        });
    }
    // Close() has to meet real traffic, so wait until the four workers run and 1000 lines are out.
    // The main thread only yields here, so those emissions cannot depend on its event loop.
    while (running.load() < 4 || emitted.load() < 1000)
        std::this_thread::yield();

    ProgramLog::Instance()->Close();
    const long atClose = emitted.load();
    delete window;
    QCoreApplication::processEvents();

    // The workers are stopped only now, so they can log across both the close and the deletion;
    // each then makes 1000 more calls on the closed log.
    stop.store(true);
    for (std::thread& th : threads)
        th.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted.load(), atClose);
    EXPECT_EQ(windowLines, 0);
}

TEST(ProgramLog, RefreshSoonSignalsOnTheGuiThreadFromAnyThread)
{
    QSignalSpy spy(ProgramLog::Instance(), &ProgramLog::SignalRefreshInfo);
    Qt::HANDLE receivedOn = nullptr;
    QObject probe;
    // With a direct connection the lambda runs in the emitting thread, so the recorded id is the
    // emitter's, not merely that of the thread where probe lives.
    QObject::connect(ProgramLog::Instance(), &ProgramLog::SignalRefreshInfo, &probe,
                     [&receivedOn] { receivedOn = QThread::currentThreadId(); }, Qt::DirectConnection);

    RefreshLogWindowSoon();
    EXPECT_EQ(spy.count(), 0) << "the refresh must wait for its timer";
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(receivedOn, QThread::currentThreadId());

    std::thread worker([] { RefreshLogWindowSoon(); });
    // Joining blocks the GUI thread without running its event loop, so the refresh requested by
    // the worker can only fire during the wait below.
    worker.join();
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(receivedOn, QThread::currentThreadId());
}

TEST(ProgramLog, StampsHaveTheLineFormats)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(ProgramLog::TimeStamp()).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(ProgramLog::DateStamp()).hasMatch());
}

} // namespace
