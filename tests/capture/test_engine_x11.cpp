// The capture engine on the Xvfb screen with the system's grabber: the first frame after a
// start, a small drawing that must bring exactly the tiles it covers, and when the screen is
// read at all: after the X server reported a drawing, or on a poll where it reports none.

#include "capture/captureengine.h"
#include "capture/displaycontext.h"
#include "capture/ownwindows.h"
#include "platform/x11damage.h"
#include "test_engine_support.h"
#include "test_engine_x11_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <X11/Xlib.h>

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

// The colour (0xRRGGBB) of a frame of 24 or 32 bits at a point; ~0 for other depths.
unsigned long ColourAt(const DisplayContext &frame, const QPoint &at)
{
    const zbuint32 bytes = frame.GetBitsPerPixel() / 8;
    if (bytes < 3 || !frame.GetFrame())
        return ~0ul;
    const zbuint8 *p = frame.GetFrame() + zbuint64(at.y()) * frame.GetStride() + zbuint64(at.x()) * bytes;
    return (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[0];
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

// A window of the program moved while the capture waits for changes: its old place is sent green
// with the move, and once the desktop has certainly painted it again a grab comes by itself, with
// no other change, and shows the desktop there; after that the engine sleeps again.
TEST_F(X11EngineChanges, APlaceAHiddenWindowLeftIsSentAgainOnceSettledWithoutAnotherChange)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xE0E0E0;
    const Window own = XCreateWindow(display, DefaultRootWindow(display), 45 * 3, 28 * 3, 45 * 4, 28 * 4, 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                     &attributes);
    XMapRaised(display, own);
    XSync(display, False);
    struct Cleanup {
        Display *display;
        ~Cleanup()
        {
            SetOwnWindows({});
            XCloseDisplay(display);
        }
    } cleanup{display};
    SetOwnWindows({zbuint32(own)});
    config.SetHideMe(true);
    const QPoint oldPlace(45 * 4 + 10, 28 * 4 + 10);
    const QRect oldTiles(45 * 3, 28 * 3, 45 * 4, 28 * 4);

    StartAndSendTheFirstFrame();
    ASSERT_TRUE(engine->HearsChanges());
    DisplayContext *frame = nullptr;
    ASSERT_EQ(engine->GetDisplayContext(&frame), S_OK);
    ASSERT_NE(frame, nullptr);
    ASSERT_GE(frame->GetBitsPerPixel(), 24u);
    EXPECT_EQ(ColourAt(*frame, oldPlace), 0x00FF00u);
    const unsigned long desk = ColourAt(*frame, QPoint(45 * 12, 28 * 12));
    ASSERT_NE(desk, 0x00FF00u);

    // The move is reported and sent at once; the place left is still green in it.
    engine->ScheduleCapture(0);
    ASSERT_TRUE(WaitFor([&] { return engine->IsWaitingForChange(); }));
    XMoveWindow(display, own, 45 * 12, 28 * 12);
    XSync(display, False);
    ASSERT_TRUE(WaitFor([&] { return !sink.tiles.empty() && sink.tiles.back().last; }, 30000));
    EXPECT_EQ(ColourAt(*frame, oldPlace), 0x00FF00u);
    sink.tiles.clear();

    // Nothing else changes: the grab that releases the old place comes by itself.
    engine->ScheduleCapture(0);
    ASSERT_TRUE(WaitFor([&] { return !sink.tiles.empty() && sink.tiles.back().last; }, 30000))
        << "the place the window left was never sent again";
    std::set<int> sent;
    for (const HandedTile &t : sink.tiles)
        sent.insert(t.index);
    EXPECT_EQ(sent, TilesOf(oldTiles));
    EXPECT_EQ(ColourAt(*frame, oldPlace), desk);
    sink.tiles.clear();

    // Everything released: no more grabs while nothing changes.
    engine->ScheduleCapture(0);
    ASSERT_TRUE(WaitFor([&] { return engine->IsWaitingForChange(); }));
    const int grabs = engine->GetCaptureCount();
    RunEventsFor(1000);
    EXPECT_EQ(engine->GetCaptureCount(), grabs) << "the settled screen was read again";
    EXPECT_EQ(engine->GetPendingEventCount(), 0);
    EXPECT_TRUE(sink.tiles.empty());
}

} // namespace
