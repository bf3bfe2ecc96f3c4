// The capture engine on the Xvfb screen with the system's grabber: the first frame after a
// start, and a small drawing that must bring exactly the tiles it covers.

#include "capture/captureengine.h"
#include "capture/displaycontext.h"
#include "test_engine_support.h"
#include "test_engine_x11_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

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

} // namespace
