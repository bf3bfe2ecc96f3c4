// A screen share end to end: the capture thread grabs the Xvfb screen and sends it through a
// direct call over loopback to a viewer that decodes the stream with the viewer's decoder. The
// rebuilt screen must equal the X server's, the packets must follow the packing rules, and the
// stop must send one EndOfPresentation.

#include "../core/test_call_support.h"
#include "capture/capturethread.h"
#include "test_engine_support.h"
#include "test_engine_x11_support.h"
#include "viewer/fullframezipdecoder.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <map>

using namespace ZB;
using namespace ZB::calltest;
using namespace enginex11;

namespace {

using Hub = CaptureEventIgnorer;

// The viewer's end: decodes every KMRP packet as it arrives.
class Viewer : public IRemoteDrawEvent, public IDecoderError
{
public:
    Viewer() : decoder(this, this, QStringLiteral("viewer")) {}
    HRESULT OnDisplayChanged(const QSize *size, int bpp, int, int, int, int, int, int) override
    {
        ++formats;
        this->size = *size;
        depth = bpp;
        return S_OK;
    }
    HRESULT OnRegionChanged(const QRect *) override
    {
        ++regions;
        return S_OK;
    }
    HRESULT OnEndOfPresentation() override
    {
        ++ends;
        return S_OK;
    }
    HRESULT OnTile(int, const QRect *, bool last, QImage *, zbuint32) override
    {
        ++tiles;
        if (last)
            ++frames;
        return S_OK;
    }
    HRESULT OnUnsupportedData() override
    {
        ++errors;
        return S_OK;
    }
    HRESULT OnDecodeError(const QString &) override
    {
        ++errors;
        return S_OK;
    }

    // Feeds the packets received since the last call; checks the packing rules on the way.
    void Feed(const std::vector<ReceivedPacket> &packets)
    {
        for (; fed < packets.size(); ++fed) {
            const QByteArray &p = packets[fed].bytes;
            ASSERT_GE(p.size(), 27);
            ASSERT_LE(p.size(), 4096);
            ASSERT_EQ(p.mid(22, 4), QByteArray("KMRP"));
            const int flags = zbuint8(p[3]);
            ASSERT_EQ(flags & ~12, 0);
            const auto *data = reinterpret_cast<const uchar *>(p.constData()) + 26;
            const int length = p.size() - 26;
            CheckPacking(data, length, flags);
            records.push_back(data[0]);
            decoder.Decode(data, zbuint32(length), uchar(flags));
        }
    }

    // An independent walk over the records: flag 4 exactly when a record header starts the
    // data, flag 8 exactly when the data ends at a record end.
    void CheckPacking(const uchar *data, int length, int flags)
    {
        int pos = 0;
        if (remaining > 0) {
            EXPECT_EQ(flags & 4, 0) << "continuation marked as a record start";
            const int n = std::min(remaining, length);
            remaining -= n;
            pos = n;
        } else {
            EXPECT_EQ(flags & 4, 4) << "record start not marked";
        }
        if (pos < length && (data[pos] == 10 || data[pos] == 11 || data[pos] == 12)) {
            EXPECT_EQ(flags, 12);
            EXPECT_EQ(length, data[pos] == 10 ? 16 : data[pos] == 11 ? 9 : 1);
            if (data[pos] == 12)
                ++endRecords;
            return;
        }
        while (pos < length) {
            ASSERT_LE(pos + 5, length) << "tile header cut";
            ASSERT_GE(data[pos], 2);
            ASSERT_LE(data[pos], 4);
            ++tileTypes[data[pos]];
            lastTypes[((data[pos + 1] << 8) | data[pos + 2]) & 0x7FFF] = data[pos];
            const int n = (data[pos + 3] << 8) | data[pos + 4];
            pos += 5;
            const int here = std::min(n, length - pos);
            pos += here;
            remaining = n - here;
        }
        EXPECT_EQ((flags & 8) != 0, remaining == 0);
    }

    FullFrameZipDecoder decoder;
    size_t fed = 0;
    int remaining = 0;
    int formats = 0, regions = 0, ends = 0, tiles = 0, frames = 0, errors = 0, endRecords = 0;
    int tileTypes[5] = {};
    std::map<int, int> lastTypes; // tile number -> type of the last record for it
    QSize size;
    int depth = 0;
    std::vector<int> records;
};

// The decoder's 24-bit frame as an RGB32 image.
QImage ViewerImage(const FullFrameZipDecoder &decoder)
{
    const int w = decoder.GetFrameWidth(), h = decoder.GetFrameHeight();
    QImage image(w, h, QImage::Format_RGB32);
    const uchar *frame = decoder.GetFrame();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uchar *p = frame + (size_t(y) * size_t(w) + size_t(x)) * 3;
            line[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    return image;
}

class X11CaptureThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen = QGuiApplication::primaryScreen()->geometry();
        listener.reset(new Listener(QStringLiteral("Listener")));
        ASSERT_EQ(listener->SetNetworkContext(&viewerSide.context), S_OK);
        ASSERT_EQ(RefCountObject::AdviseSink(static_cast<IListener *>(listener.get()),
                                             static_cast<IListenerEvents *>(events.get()), IID_IListenerEvents,
                                             &cookie),
                  S_OK);
        ASSERT_TRUE(SUCCEEDED(listener->Listen(0)));
        out = std::make_unique<TestCall>(presenterSide, QStringLiteral("127.0.0.1"), listener->GetListeningPort(),
                                         false);
        ASSERT_TRUE(SUCCEEDED(out->call->Connect()));
        ASSERT_TRUE(WaitUntil([&] { return !events->incoming.empty(); }));
        INetworkCall *accepted = nullptr;
        ASSERT_TRUE(SUCCEEDED(listener->AcceptCall(&accepted)));
        in = std::make_unique<TestCall>(accepted);
        ASSERT_TRUE(WaitUntil([&] { return out->State() == CallEstablished && in->State() == CallEstablished; }));

        thread = new CaptureThread(QStringLiteral("x11"));
        thread->AddRef();
        enginetest::ConfigureForExactTiles(*thread);
        thread->SetGrabberFactory(&QuietGrabberFactory);
        thread->SetClock(clock.Get());
        ASSERT_EQ(thread->SetEventSink(&hub), S_OK);
        ASSERT_EQ(thread->SetNetworkContext(&presenterSide.context), S_OK);
        ASSERT_EQ(thread->SetCall(static_cast<INetworkCall *>(out->call.get())), S_OK);
    }
    void TearDown() override
    {
        if (thread) {
            thread->Uninitialize();
            // A thread still ending its frame reads this fixture's clock: it ends before the fixture.
            EXPECT_TRUE(CaptureThread::JoinEnding(QDeadlineTimer(30000)));
            thread->Release();
        }
        in.reset();
        out.reset();
        listener->StopListening();
        RefCountObject::UnadviseSink(static_cast<IListener *>(listener.get()), IID_IListenerEvents, &cookie);
        RunFor(50);
    }

    std::vector<ReceivedPacket> Received() const { return in->recorder->PacketsOf(1, 16); }

    // Starts sharing and waits until the viewer has decoded one whole frame.
    void ShareOneFrame()
    {
        ASSERT_EQ(thread->StartCapture(), S_OK);
        QCoreApplication::sendPostedEvents(thread);
        clock.Advance(2000);
        ASSERT_TRUE(WaitUntil([&] {
            viewer.Feed(Received());
            return viewer.frames >= 1;
        }, 60000));
        EXPECT_EQ(viewer.errors, 0);
        EXPECT_EQ(viewer.formats, 1);
        EXPECT_EQ(viewer.tiles, 1024);
        EXPECT_EQ(viewer.size, screen.size());
        EXPECT_EQ(viewer.depth, 24);
    }

    TestSettings settings;
    TestContext viewerSide{QStringLiteral("Viewer")};
    TestContext presenterSide{QStringLiteral("Presenter")};
    RefPtr<Listener> listener;
    RefPtr<CallRecorder> events{new CallRecorder};
    zbuint32 cookie = 0;
    std::unique_ptr<TestCall> out;
    std::unique_ptr<TestCall> in;
    CaptureThread *thread = nullptr;
    Hub hub;
    enginetest::ManualClock clock;
    Viewer viewer;
    QRect screen;
};

TEST_F(X11CaptureThread, FlatScreenArrivesExactlyAndStopEndsThePresentation)
{
    ScreenWindow window(FlatImage(screen.width(), screen.height()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    ASSERT_TRUE(WaitUntil([&] { return GrabScreen().pixel(150, 100) == window.Image().pixel(150, 100); }));

    ShareOneFrame();
    EXPECT_EQ(viewer.tileTypes[4], 1024) << "flat content goes as QEP";
    const QImage shown = ViewerImage(viewer.decoder);
    const QImage real = GrabScreen();
    ASSERT_EQ(shown.size(), real.size());
    EXPECT_TRUE(shown == real) << "PSNR " << Psnr(shown, real);

    // A change reaches the viewer as a frame of the changed tiles only.
    QImage changed = window.Image();
    QPainter(&changed).fillRect(QRect(300, 300, 50, 20), QColor(0x99, 0x11, 0x55));
    window.SetImage(changed);
    ASSERT_TRUE(WaitUntil([&] { return GrabScreen().pixel(310, 310) == changed.pixel(310, 310); }));
    const int tilesBefore = viewer.tiles;
    ASSERT_TRUE(WaitUntil([&] {
        thread->SlotTimeout(); // the pacing tick, from the test
        clock.Advance(500);
        viewer.Feed(Received());
        return viewer.frames >= 2;
    }, 30000));
    EXPECT_LT(viewer.tiles - tilesBefore, 20);
    EXPECT_TRUE(ViewerImage(viewer.decoder) == GrabScreen());

    ASSERT_TRUE(SUCCEEDED(thread->StopCapture()));
    ASSERT_TRUE(WaitUntil([&] {
        viewer.Feed(Received());
        return viewer.ends >= 1;
    }));
    RunFor(200);
    viewer.Feed(Received());
    EXPECT_EQ(viewer.ends, 1);
    EXPECT_EQ(viewer.endRecords, 1);
    EXPECT_EQ(Received().back().bytes.size(), 27);
}

TEST_F(X11CaptureThread, PhotographicScreenArrivesCloseEnough)
{
    // Without the palette codec, deep frames go as JPEG within the tile budget.
    thread->SetUseQep(false);
    thread->SetQuality(8);
    ScreenWindow window(PhotoImage(screen.width(), screen.height()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    ASSERT_TRUE(WaitUntil([&] { return GrabScreen().pixel(700, 400) == window.Image().pixel(700, 400); }));

    ShareOneFrame();
    const QImage shown = ViewerImage(viewer.decoder);
    const double psnr = Psnr(shown, GrabScreen());
    EXPECT_GT(psnr, 30.0);
    EXPECT_GT(viewer.tileTypes[3], 900) << "many-coloured tiles go as JPEG";
    std::printf("photo: %d QEP, %d JPEG, %d zlib tiles, PSNR %.1f dB\n", viewer.tileTypes[4], viewer.tileTypes[3],
                viewer.tileTypes[2], psnr);
    thread->StopCapture();
}

// A photograph with text over it goes lossy first; once the screen stays still, the tiles sent
// as JPEG are sent again, exactly where the tile's byte budget allows it (here everywhere), and
// the viewer's picture ends pixel-exact.
TEST_F(X11CaptureThread, PhotographWithTextSettlesSharp)
{
    thread->SetUseQep(false);
    thread->SetQuality(8);
    QImage picture = PhotoImage(screen.width(), screen.height());
    {
        QPainter painter(&picture);
        QFont font = painter.font();
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int y = 60; y < screen.height(); y += 90)
            painter.drawText(40, y, QStringLiteral("Quarterly figures: 12.5% up, 3 of 4 regions"));
    }
    ScreenWindow window(picture);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    ASSERT_TRUE(WaitUntil([&] { return GrabScreen().pixel(700, 400) == window.Image().pixel(700, 400); }));

    ShareOneFrame();
    const QImage real = GrabScreen();
    const double first = Psnr(ViewerImage(viewer.decoder), real);
    const int jpegFirst = viewer.tileTypes[3];
    ASSERT_GT(jpegFirst, 500) << "the photograph went lossy";

    // Still screen: the settle time passes on the test's clock, and the link takes each frame.
    ASSERT_TRUE(WaitUntil([&] {
        clock.Advance(CaptureEngine::kMinFrameMs + CaptureEngine::kSettleMs);
        viewer.Feed(Received());
        CaptureEngine *engine = thread->GetEngine();
        // Nothing left to sharpen, the link asked for the next frame and found nothing to send,
        // and the viewer decoded every frame.
        return engine && engine->GetTilesToRefine() == 0 && engine->IsWaitingForChange()
               && viewer.frames == thread->GetFramesPacked();
    }, 60000));
    const QImage settled = ViewerImage(viewer.decoder);
    const double sharp = Psnr(settled, real);
    const int exact = viewer.tileTypes[2];
    std::printf("settled: %.1f dB -> %.1f dB, %d tiles sent again exactly, %d as better JPEG\n", first, sharp, exact,
                viewer.tileTypes[3] - jpegFirst);
    EXPECT_EQ(viewer.errors, 0);
    EXPECT_GT(sharp, first + 3.0);
    EXPECT_GT(exact, 0);
    // Smooth pictures fit the budget exactly: the whole screen ends pixel-exact.
    EXPECT_TRUE(settled == real) << sharp << " dB";
    // The tiles that went exactly are pixel-exact on the viewer.
    int exactTilesChecked = 0;
    DisplayContext grid;
    ASSERT_EQ(grid.Initialize(24, zbuint32(screen.width()), zbuint32(screen.height()), 32, 32), S_OK);
    for (const auto &[index, type] : viewer.lastTypes) {
        if (type != 2)
            continue;
        QRect r;
        grid.GetTileRect(zbuint32(index % 32), zbuint32(index / 32), &r);
        EXPECT_TRUE(settled.copy(r) == real.copy(r)) << "tile " << index;
        ++exactTilesChecked;
    }
    EXPECT_EQ(exactTilesChecked, int(std::count_if(viewer.lastTypes.begin(), viewer.lastTypes.end(),
                                                   [](const auto &e) { return e.second == 2; })));
    thread->StopCapture();
}

} // namespace
