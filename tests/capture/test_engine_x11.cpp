// The capture engine on the Xvfb screen with the system's grabber: the first frame after a
// start, a small drawing that must bring exactly the tiles it covers, and when the screen is
// read at all: after the X server reported a drawing, or on a poll where it reports none.

#include "capture/captureengine.h"
#include "capture/displaycontext.h"
#include "platform/x11damage.h"
#include "test_engine_support.h"
#include "test_engine_x11_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <set>

using namespace ZB;
using namespace enginetest;
using namespace enginex11;

namespace {

TEST(X11Engine, FirstFrameSendsEveryTileAndARectangleExactlyItsTiles)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.size(), QSize(1440, 900));
    ScreenWindow window(FlatImage(screen.width(), screen.height()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    QCoreApplication::processEvents();

    CaptureConfig config;
    ConfigureForExactTiles(config);
    EngineRecorder sink;
    auto *engine = new CaptureEngine(&config, &sink);
    engine->AddRef();
    engine->SetGrabberFactory(&QuietGrabberFactory);
    ASSERT_EQ(engine->Open(0, 0, screen.width(), screen.height()), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);

    // The frame after Start: all 1024 tiles, first and last marked.
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    ASSERT_EQ(sink.tiles.size(), 1024u);
    for (size_t i = 0; i < sink.tiles.size(); ++i) {
        ASSERT_EQ(sink.tiles[i].index, int(i));
        ASSERT_EQ(sink.tiles[i].first, i == 0);
        ASSERT_EQ(sink.tiles[i].last, i == 1023);
    }

    // A 10 x 10 rectangle astride four tiles, then one in the bottom-right corner tile.
    DisplayContext grid;
    ASSERT_EQ(grid.Initialize(24, 1440, 900, 32, 32), S_OK);
    for (const QRect &mark : {QRect(130, 50, 10, 10), QRect(1430, 890, 10, 10)}) {
        SCOPED_TRACE(mark.x());
        std::set<int> expected;
        for (zbuint32 row = 0; row < 32; ++row)
            for (zbuint32 col = 0; col < 32; ++col) {
                QRect r;
                grid.GetTileRect(col, row, &r);
                if (r.intersects(mark))
                    expected.insert(int(row * 32 + col));
            }
        QImage image = window.Image();
        QPainter(&image).fillRect(mark, Qt::red);
        window.SetImage(image);

        sink.tiles.clear();
        // The X server shows the new pixels once the window's flush has been processed.
        const bool seen = WaitFor([&] {
            engine->CaptureFrame();
            return !sink.tiles.empty();
        }, 30000);
        ASSERT_TRUE(seen);
        std::set<int> got;
        for (const HandedTile &t : sink.tiles)
            got.insert(t.index);
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(sink.tiles.front().first);
        EXPECT_TRUE(sink.tiles.back().last);
    }
    engine->Stop();
    engine->Close();
    engine->Release();
}

// The tiles of the 32 x 32 grid of a 1440 x 900 screen that mark touches.
std::set<int> TilesOf(const QRect &mark)
{
    DisplayContext grid;
    grid.Initialize(24, 1440, 900, 32, 32);
    std::set<int> tiles;
    for (zbuint32 row = 0; row < 32; ++row)
        for (zbuint32 col = 0; col < 32; ++col) {
            QRect r;
            grid.GetTileRect(col, row, &r);
            if (r.intersects(mark))
                tiles.insert(int(row * 32 + col));
        }
    return tiles;
}

// Lets the event loop run a while: time for timers that should not exist to fire.
void RunEventsFor(int ms)
{
    QTimer probe;
    probe.setSingleShot(true);
    QSignalSpy fired(&probe, &QTimer::timeout);
    probe.start(ms);
    ASSERT_TRUE(fired.wait(30000));
}

class X11EngineChanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        ASSERT_EQ(screen.size(), QSize(1440, 900));
        window = std::make_unique<ScreenWindow>(FlatImage(screen.width(), screen.height()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        QCoreApplication::processEvents();
        ConfigureForExactTiles(config);
        engine = new CaptureEngine(&config, &sink);
        engine->AddRef();
        engine->SetGrabberFactory(&QuietGrabberFactory);
    }
    void TearDown() override
    {
        platform::X11DamageWatch::SetDisabledForTests(false);
        if (engine) {
            engine->Stop();
            engine->Close();
            engine->Release();
        }
        sink.ReleaseHeld();
    }
    // Opens and starts the engine, and lets its first, whole frame go out.
    void StartAndSendTheFirstFrame()
    {
        ASSERT_EQ(engine->Open(0, 0, 1440, 900), S_OK);
        ASSERT_EQ(engine->Start(), S_OK);
        engine->ScheduleCapture(0);
        ASSERT_TRUE(WaitFor([&] { return sink.tiles.size() == 1024; }));
        sink.tiles.clear();
    }
    // Draws mark on the window and waits until the engine sent tiles; the tiles it sent.
    std::set<int> DrawAndCollect(const QRect &mark)
    {
        QImage image = window->Image();
        QPainter(&image).fillRect(mark, Qt::red);
        window->SetImage(image);
        std::set<int> got;
        if (!WaitFor([&] { return !sink.tiles.empty() && sink.tiles.back().last; }, 30000))
            return got;
        for (const HandedTile &t : sink.tiles)
            got.insert(t.index);
        sink.tiles.clear();
        return got;
    }

    std::unique_ptr<ScreenWindow> window;
    CaptureConfig config;
    EngineRecorder sink;
    CaptureEngine *engine = nullptr;
};

TEST_F(X11EngineChanges, DamageReportsBringAChangeInsideOneTileAndNothingElse)
{
    StartAndSendTheFirstFrame();
    ASSERT_TRUE(engine->HearsChanges());

    // The link can take the next frame: over an untouched screen the engine waits for the X
    // server's report, with no timer set that would read the screen.
    engine->ScheduleCapture(0);
    ASSERT_TRUE(WaitFor([&] { return engine->IsWaitingForChange(); }));
    const int grabs = engine->GetCaptureCount();
    EXPECT_EQ(engine->GetPendingEventCount(), 0);
    RunEventsFor(300);
    EXPECT_EQ(engine->GetCaptureCount(), grabs) << "the untouched screen was read";
    EXPECT_TRUE(engine->IsWaitingForChange());
    EXPECT_TRUE(sink.tiles.empty());

    // Four pixels well inside one tile bring that tile, at once.
    const QRect mark(5 * 45 + 20, 5 * 28 + 12, 2, 2);
    ASSERT_EQ(TilesOf(mark).size(), 1u);
    EXPECT_EQ(DrawAndCollect(mark), TilesOf(mark));

    // Again, once the link asks: each change brings its own frame.
    engine->ScheduleCapture(0);
    const QRect second(20 * 45 + 7, 17 * 28 + 9, 3, 3);
    EXPECT_EQ(DrawAndCollect(second), TilesOf(second));
}

TEST_F(X11EngineChanges, WithoutDamageReportsTheScreenIsPolled)
{
    platform::X11DamageWatch::SetDisabledForTests(true);
    StartAndSendTheFirstFrame();
    EXPECT_FALSE(engine->HearsChanges());

    // Nothing changed: the engine looks again a poll interval later, by itself.
    engine->ScheduleCapture(0);
    ASSERT_TRUE(WaitFor([&] { return engine->GetCaptureCount() >= 3; }));
    EXPECT_FALSE(engine->IsWaitingForChange());
    EXPECT_TRUE(sink.tiles.empty());
    const QRect mark(9 * 45 + 3, 2 * 28 + 4, 5, 5);
    EXPECT_EQ(DrawAndCollect(mark), TilesOf(mark));
}

} // namespace
