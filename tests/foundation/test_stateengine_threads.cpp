// Writers of the state engine run on the GUI thread and on the sharing library's threads at
// once; the main window must still see every announcement, on its own thread, in the order each
// writer made its changes. This file is also built into the ThreadSanitizer check.

#include "foundation/zbstateengine.h"
#include "test_stateengine_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using telarix::test::StateRecorder;

namespace {

TEST(StateEngineThreads, AnnouncementsFromSeveralThreadsArriveOnTheGuiThreadInEachWritersOrder)
{
    ZbStateEngine engine;
    engine.Start();
    StateRecorder recorder(engine);

    constexpr int kReporters = 3;
    constexpr int kReports = 150;
    constexpr int kToggles = 40;
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;

    // Library threads: media reports and bitmaps, each numbered.
    for (int k = 0; k < kReporters; ++k) {
        threads.emplace_back([&, k] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kReports; ++i) {
                engine.SetCorruptMedia(QStringLiteral("%1:%2").arg(k).arg(i));
                if (i % 10 == 0)
                    engine.EmitLocalBitmap(QImage(k + 1, i + 1, QImage::Format_RGB32));
            }
        });
    }
    // A phone thread: the voice leg up and down.
    threads.emplace_back([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < kToggles; ++i) {
            engine.SetConnecting(ZbStateEngine::ChannelVoice, true);
            engine.SetConnection(QString(), QString(), ZbStateEngine::ChannelVoice, true, true, i % 2 == 0);
            engine.SetConnection(QString(), QString(), ZbStateEngine::ChannelVoice, false, true, false);
        }
    });
    // Readers asking meanwhile.
    threads.emplace_back([&] {
        while (!done.load()) {
            (void)engine.IsBusy();
            (void)engine.GetSessionTitle();
            (void)engine.HasDriverProblem();
            (void)engine.Event();
        }
    });
    go = true;
    // The GUI thread writes too: session titles.
    for (int i = 0; i < 60; ++i)
        engine.SetSessionTitle(QStringLiteral("t%1").arg(i));
    for (size_t i = 0; i + 1 < threads.size(); ++i)
        threads[i].join();
    done = true;
    threads.back().join();

    const QStringList events = recorder.Take();

    // Each reporter's reports in its own order, none lost.
    static const QRegularExpression report(QStringLiteral("^CorruptMedia\\((\\d+):(\\d+)\\)$"));
    std::vector<int> next(kReporters, 0);
    int bitmaps = 0;
    QStringList voice;
    QStringList titles;
    for (const QString& e : events) {
        const QRegularExpressionMatch m = report.match(e);
        if (m.hasMatch()) {
            const int k = m.captured(1).toInt();
            ASSERT_LT(k, kReporters);
            EXPECT_EQ(m.captured(2).toInt(), next[k]) << e.toStdString();
            next[k] = m.captured(2).toInt() + 1;
        } else if (e.startsWith(QStringLiteral("LocalBitmap("))) {
            ++bitmaps;
        } else if (e.startsWith(QStringLiteral("ConnectedVoip(")) || e.startsWith(QStringLiteral("ConnectedCall("))) {
            voice.append(e);
        } else if (e.startsWith(QStringLiteral("SessionTitle(t"))) {
            titles.append(e);
        }
    }
    for (int k = 0; k < kReporters; ++k)
        EXPECT_EQ(next[k], kReports) << "reporter " << k;
    EXPECT_EQ(bitmaps, kReporters * kReports / 10);

    QStringList expectedVoice;
    for (int i = 0; i < kToggles; ++i)
        expectedVoice << QStringLiteral("ConnectedVoip(1,1,%1)").arg(i % 2 == 0 ? 1 : 0) << "ConnectedCall(1)"
                      << "ConnectedVoip(0,1,0)" << "ConnectedCall(0)";
    EXPECT_EQ(voice, expectedVoice);

    QStringList expectedTitles;
    for (int i = 0; i < 60; ++i)
        expectedTitles << QStringLiteral("SessionTitle(t%1)").arg(i);
    EXPECT_EQ(titles, expectedTitles);

    EXPECT_FALSE(engine.IsBusy());
}

TEST(StateEngineThreads, StartFromSeveralThreadsGivesOneEventObject)
{
    ZbStateEngine engine;
    std::vector<ZbEvent*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            engine.Start();
            seen[i] = engine.Event();
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(engine.Event(), nullptr);
    for (ZbEvent* e : seen)
        EXPECT_EQ(e, engine.Event());
    EXPECT_EQ(engine.Event()->thread(), &engine);
}

} // namespace
