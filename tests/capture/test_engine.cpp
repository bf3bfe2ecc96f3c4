// The capture engine with an in-memory screen: its scheduler under a hand-moved clock, the
// tiles each frame hands over, and a tile whose hand-over failed being sent again later.

#include "capture/captureengine.h"
#include "test_engine_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace ZB;
using namespace enginetest;

namespace {

class Engine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Screen().Reset(640, 448); // tiles of 20 x 14 pixels
        ConfigureForExactTiles(config);
        engine = new CaptureEngine(&config, &sink);
        engine->AddRef();
        engine->SetGrabberFactory(&FakeGrabber::Create);
        engine->SetClock(clock.Get());
    }
    void TearDown() override
    {
        sink.ReleaseHeld();
        engine->Release();
    }

    // Delivers posted events to the engine (not its timer), then runs one scheduler tick.
    void Tick()
    {
        QCoreApplication::sendPostedEvents(engine);
        engine->SlotTimeout();
    }
    void OpenAndStart()
    {
        ASSERT_EQ(engine->Open(0, 0, 640, 448), S_OK);
        ASSERT_EQ(engine->Start(), S_OK);
    }
    std::vector<HandedTile> TakeTiles()
    {
        std::vector<HandedTile> t;
        t.swap(sink.tiles);
        return t;
    }

    CaptureConfig config;
    EngineRecorder sink;
    ManualClock clock;
    CaptureEngine *engine = nullptr;
};

TEST_F(Engine, OpenReportsDriverAndStartsTheFiftyMsScheduler)
{
    ASSERT_EQ(engine->Open(0, 0, 640, 448), S_OK);
    EXPECT_EQ(sink.usingDriverReports, std::vector<bool>{false});
    EXPECT_EQ(engine->GetTimerInterval(), 50);
    // A second Open closes and releases the first grabber before making a new one.
    ASSERT_EQ(engine->Open(0, 0, 640, 448), S_OK);
    EXPECT_EQ(Screen().opens, 2);
    EXPECT_EQ(Screen().destroyed, 1);
    EXPECT_TRUE(SUCCEEDED(engine->Close()));
    EXPECT_EQ(Screen().destroyed, 2);
    EXPECT_EQ(engine->GetTimerInterval(), 0);
    EXPECT_EQ(engine->Close(), E_UNEXPECTED);
    EXPECT_EQ(engine->Start(), E_UNEXPECTED);
    EXPECT_EQ(engine->Pause(), E_UNEXPECTED);
}

TEST_F(Engine, FactoryFailureIsReturnedAndNoTimerRuns)
{
    engine->SetGrabberFactory(&FakeGrabber::CreateFailing);
    EXPECT_EQ(engine->Open(0, 0, 640, 448), E_FAIL);
    EXPECT_EQ(engine->GetTimerInterval(), 0);
    EXPECT_FALSE(engine->IsOpen());
}

TEST_F(Engine, ScheduledCaptureWaitsForItsTimeAndTheFirstFrameSendsEveryTile)
{
    ASSERT_EQ(engine->Open(0, 0, 640, 448), S_OK);
    CaptureEngine::PostEvent(engine, new CaptureEngine::CustomEvent(CaptureEngine::EventStart, 0, clock.now));
    ASSERT_EQ(engine->ScheduleCapture(500), S_OK);
    EXPECT_EQ(CaptureEngine::PostEvent(engine, nullptr), E_FAIL);

    Tick(); // the start, due at once
    EXPECT_TRUE(engine->IsRunning());
    for (int ms = 50; ms < 500; ms += 50) {
        clock.Advance(50);
        Tick();
        EXPECT_EQ(engine->GetCaptureCount(), 0) << "at " << ms << " ms";
    }
    clock.Advance(50);
    Tick();
    ASSERT_EQ(engine->GetCaptureCount(), 1);

    const auto tiles = TakeTiles();
    ASSERT_EQ(tiles.size(), 1024u);
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].index, int(i));
        EXPECT_TRUE(tiles[i].hasData);
        EXPECT_EQ(tiles[i].first, i == 0);
        EXPECT_EQ(tiles[i].last, i == 1023);
    }
    EXPECT_EQ(engine->GetTilesSent(), 1024);
    EXPECT_EQ(sink.displayChanges, 1);
    ASSERT_EQ(sink.regions.size(), 1u);
    EXPECT_EQ(engine->GetPendingEventCount(), 0); // tiles went out: the engine schedules nothing
}

TEST_F(Engine, OneChangedTileAndNothingChanged)
{
    OpenAndStart();
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    TakeTiles();

    // Pixel (45, 30) lies in column 2, row 2 -> tile 66.
    Screen().Fill(QRect(45, 30, 2, 2), 1, 2, 3);
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    auto tiles = TakeTiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].index, 66);
    EXPECT_TRUE(tiles[0].first);
    EXPECT_TRUE(tiles[0].last);

    // Nothing changed: no tile, and, the grabber reporting no changes, a look again a poll
    // interval later.
    const HRESULT hr = engine->CaptureFrame();
    EXPECT_EQ(hr, S_OK); // the last examined tile was unchanged
    EXPECT_TRUE(TakeTiles().empty());
    EXPECT_EQ(engine->GetTilesSent(), 0);
    QCoreApplication::sendPostedEvents(engine);
    const auto pending = engine->GetPendingEvents();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(int(pending.front().type()), CaptureEngine::EventCapture);
    EXPECT_EQ(pending.front().delay, CaptureEngine::kPollMs);
}

// The link may ask for frames as fast as it likes: grabs stay at least the frame-rate ceiling
// apart, and as long as the last grab's work took; on a busy machine as long again.
TEST_F(Engine, CeilingsSpaceTheGrabs)
{
    struct Case
    {
        const char *name;
        bool busy;
        int workMs;
        int gapMs; // from one grab's start to the next
    };
    const Case cases[] = {
        {"quick work", false, 5, CaptureEngine::kMinFrameMs},
        {"quick work, busy machine", true, 5, CaptureEngine::kMinFrameMs},
        {"slow work", false, 80, 80},
        {"slow work, busy machine", true, 80, 160},
    };
    OpenAndStart();
    int colour = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine->SetBusyProbe([busy = c.busy] { return busy; });
        Screen().onGrab = [this, work = c.workMs] { clock.Advance(work); };
        Screen().Fill(QRect(0, 0, 20, 14), zbuint8(colour++), 0, 0);
        const int before = engine->GetCaptureCount();
        const qint64 start = clock.now;
        engine->ScheduleCapture(0);
        Tick();
        ASSERT_EQ(engine->GetCaptureCount(), before + 1);
        ASSERT_FALSE(TakeTiles().empty());

        // The link takes the frame at once and asks for the next; the screen has changed again.
        Screen().Fill(QRect(0, 0, 20, 14), zbuint8(colour++), 0, 0);
        engine->ScheduleCapture(0);
        Tick();
        if (c.gapMs > c.workMs) {
            clock.now = start + c.gapMs - 1;
            Tick();
            EXPECT_EQ(engine->GetCaptureCount(), before + 1);
            clock.now = start + c.gapMs;
        }
        Tick();
        EXPECT_EQ(engine->GetCaptureCount(), before + 2);
        EXPECT_EQ(TakeTiles().size(), 1u);
        Screen().onGrab = nullptr;
        // The next case starts well clear of this one's ceilings.
        clock.Advance(1000);
    }
}

// What is shared is the grabbed frame, in the grabber's (device) pixels. At a desktop scale of
// 200 % Qt's logical desktop is a quarter of it; the region the viewers show is still the whole
// frame, never the logical desktop's corner of it.
TEST_F(Engine, RegionIsTheWholeFrameWhateverTheLogicalDesktop)
{
    Screen().Reset(1024, 768);
    QRect desktop;
    DisplayContext::GetDesktopRect(&desktop);
    DisplayContext::SetDesktopRect(QRect(0, 0, 512, 384));
    OpenAndStart();
    const HRESULT hr = engine->CaptureFrame();
    DisplayContext::SetDesktopRect(desktop);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(sink.lastWidth, 1024);
    ASSERT_EQ(sink.regions.size(), 1u);
    EXPECT_EQ(sink.regions[0], QRect(0, 0, 1024, 768));
    EXPECT_EQ(TakeTiles().size(), 1024u);
}

// The capture thread's owner packs a frame's last tile and paces the next capture from the
// frame's count at once, possibly before CaptureFrame has returned on the capture thread.
TEST_F(Engine, FrameCountIsKnownWhenItsLastTileIsHandedOver)
{
    OpenAndStart();
    sink.watched = engine;
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    EXPECT_EQ(sink.tilesSentAtLastTile, 1024);
    Screen().Fill(QRect(0, 0, 60, 14), 9, 9, 9); // tiles 0, 1 and 2
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    EXPECT_EQ(sink.tilesSentAtLastTile, 3);
}

TEST_F(Engine, NoDirtyTileGivesSFalseAndIntervalFramesResendDirtyTiles)
{
    OpenAndStart();
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    TakeTiles();

    {
        std::lock_guard<std::mutex> lock(Screen().mutex);
        Screen().markDirty = false;
    }
    EXPECT_EQ(engine->CaptureFrame(), S_FALSE);
    EXPECT_TRUE(TakeTiles().empty());

    // Every frame an interval frame: all dirty-marked tiles go out although unchanged...
    config.SetFullFrameInterval(1);
    {
        std::lock_guard<std::mutex> lock(Screen().mutex);
        Screen().markDirty = true;
    }
    EXPECT_EQ(engine->CaptureFrame(), S_OK);
    EXPECT_EQ(TakeTiles().size(), 1024u);
    // ...and with none marked nothing is examined: E_UNEXPECTED, retried after 500 ms.
    {
        std::lock_guard<std::mutex> lock(Screen().mutex);
        Screen().markDirty = false;
    }
    EXPECT_EQ(engine->CaptureFrame(), E_UNEXPECTED);
    QCoreApplication::sendPostedEvents(engine);
    ASSERT_FALSE(engine->GetPendingEvents().empty());
    EXPECT_EQ(engine->GetPendingEvents().back().delay, 500);
}

TEST_F(Engine, FailedGrabRetriesAndStopDiscardsPendingCapture)
{
    OpenAndStart();
    {
        std::lock_guard<std::mutex> lock(Screen().mutex);
        Screen().failGrabs = 1;
    }
    EXPECT_EQ(engine->CaptureFrame(), E_FAIL);
    QCoreApplication::sendPostedEvents(engine);
    ASSERT_EQ(engine->GetPendingEventCount(), 1);

    // A stop discards the pending capture: nothing runs after it.
    CaptureEngine::PostEvent(engine, new CaptureEngine::CustomEvent(CaptureEngine::EventStop, 0, clock.now));
    Tick();
    EXPECT_EQ(engine->GetPendingEventCount(), 0);
    EXPECT_FALSE(engine->IsRunning());
    clock.Advance(1000);
    Tick();
    EXPECT_EQ(engine->GetCaptureCount(), 1);
    // Not running: a capture event fails and schedules nothing.
    EXPECT_EQ(engine->CaptureFrame(), E_UNEXPECTED);
    QCoreApplication::sendPostedEvents(engine);
    EXPECT_EQ(engine->GetPendingEventCount(), 0);
}

TEST_F(Engine, SecondStopKeepsStatistics)
{
    OpenAndStart();
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    EXPECT_GT(engine->GetTileEncodedBytes(0), 0u);
    EXPECT_EQ(engine->Stop(), S_OK);
    EXPECT_EQ(engine->GetTileEncodedBytes(0), 0u);
    // Tiles encoded after the stop (the last grabbed frame, all of it again)...
    DisplayContext *frame = nullptr;
    ASSERT_EQ(engine->GetDisplayContext(&frame), S_OK);
    engine->RequestFullFrame();
    int sent = 0;
    ASSERT_EQ(engine->EncodeFrame(frame, &sent), S_OK);
    EXPECT_EQ(sent, 1024);
    const zbuint32 bytes = engine->GetTileEncodedBytes(0);
    EXPECT_GT(bytes, 0u);
    // ...stay counted when the grabber answers a second Stop with S_FALSE.
    EXPECT_EQ(engine->Stop(), S_FALSE);
    EXPECT_EQ(engine->GetTileEncodedBytes(0), bytes);
}

// A tile that could not be handed over with data is not remembered as sent: once the pool has
// room again, the next frame sends it although its pixels did not change since.
TEST_F(Engine, TilesLostToAnExhaustedPoolAreSentLater)
{
    OpenAndStart();
    sink.keepTiles = true; // the sink holds every tile: the pool of 1024 is used up
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    ASSERT_EQ(TakeTiles().size(), 1024u);

    Screen().Fill(QRect(0, 0, 140, 56), 9, 9, 9); // columns 0..6 of rows 0..3 change
    const HRESULT hr = engine->CaptureFrame();
    EXPECT_EQ(hr, S_OK); // the last examined tile was unchanged
    EXPECT_TRUE(TakeTiles().empty());
    EXPECT_FALSE(engine->IsTileCrcValid(0));
    EXPECT_TRUE(engine->IsTileCrcValid(1023));

    sink.keepTiles = false;
    sink.ReleaseHeld();
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    const auto tiles = TakeTiles();
    std::vector<int> numbers;
    for (const HandedTile &t : tiles)
        numbers.push_back(t.index);
    std::vector<int> expected;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 7; ++col)
            expected.push_back(row * 32 + col);
    EXPECT_EQ(numbers, expected);
    EXPECT_TRUE(tiles.front().first);
    EXPECT_TRUE(tiles.back().last);
    EXPECT_TRUE(engine->IsTileCrcValid(0));
}

TEST_F(Engine, RequestedFullFrameResendsUnchangedTiles)
{
    OpenAndStart();
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    TakeTiles();
    engine->CaptureFrame();
    EXPECT_TRUE(TakeTiles().empty());
    engine->RequestFullFrame();
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    EXPECT_EQ(TakeTiles().size(), 1024u);
    engine->CaptureFrame();
    EXPECT_TRUE(TakeTiles().empty());
}

// An unchanged frame skips the copy and checksum of tiles whose bytes equal the previous ones.
// That must never hide a tile whose checksum was forgotten: each way of forgetting below is
// followed by a frame with the very same bytes, which must send every tile again.
TEST_F(Engine, ForgottenChecksumsResendTilesWhoseBytesDidNotChange)
{
    enum Forget { FullFrameRequest, Restart, FailedHandOver };
    for (const Forget forget : {FullFrameRequest, Restart, FailedHandOver}) {
        SCOPED_TRACE(int(forget));
        Screen().Reset(640, 448);
        OpenAndStart();
        sink.keepTiles = forget == FailedHandOver; // holding every tile uses up the pool
        ASSERT_EQ(engine->CaptureFrame(), S_OK);
        ASSERT_EQ(TakeTiles().size(), 1024u);

        switch (forget) {
        case FullFrameRequest:
            EXPECT_EQ(engine->CaptureFrame(), S_OK);
            EXPECT_TRUE(TakeTiles().empty());
            engine->RequestFullFrame();
            break;
        case Restart:
            EXPECT_EQ(engine->CaptureFrame(), S_OK);
            EXPECT_TRUE(TakeTiles().empty());
            ASSERT_EQ(engine->Stop(), S_OK);
            ASSERT_EQ(engine->Start(), S_OK);
            break;
        case FailedHandOver:
            // Every tile examined again, none can be had from the pool: all checksums forgotten.
            engine->RequestFullFrame();
            engine->CaptureFrame();
            EXPECT_TRUE(TakeTiles().empty());
            for (int t = 0; t < 1024; ++t)
                ASSERT_FALSE(engine->IsTileCrcValid(t)) << t;
            sink.keepTiles = false;
            sink.ReleaseHeld();
            break;
        }

        ASSERT_EQ(engine->CaptureFrame(), S_OK);
        const auto tiles = TakeTiles();
        ASSERT_EQ(tiles.size(), 1024u);
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i].index, int(i));
            EXPECT_TRUE(tiles[i].hasData);
        }
        EXPECT_TRUE(engine->IsTileCrcValid(1023));
        // Remembered again: the next identical frame sends nothing.
        EXPECT_EQ(engine->CaptureFrame(), S_OK);
        EXPECT_TRUE(TakeTiles().empty());
        engine->Close();
    }
}

// Bytes compared with the previous frame's: a change of the very last byte of a tile is seen,
// and so is a tile changing back to content it had two frames before.
TEST_F(Engine, ChangesAtTheTileEdgeAndBackAreSent)
{
    OpenAndStart();
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    TakeTiles();
    EXPECT_EQ(engine->CaptureFrame(), S_OK);
    EXPECT_TRUE(TakeTiles().empty());

    // (59, 41) is the bottom-right pixel of tile 66 (columns 40-59, rows 28-41); red is its last byte.
    const std::vector<std::array<zbuint8, 3>> steps = {{0x40, 0x40, 0x41}, {0x40, 0x40, 0x40}, {0x40, 0x40, 0x41}};
    for (const auto &bgr : steps) {
        Screen().Fill(QRect(59, 41, 1, 1), bgr[0], bgr[1], bgr[2]);
        ASSERT_EQ(engine->CaptureFrame(), S_OK);
        const auto tiles = TakeTiles();
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].index, 66);
        EXPECT_EQ(engine->CaptureFrame(), S_OK);
        EXPECT_TRUE(TakeTiles().empty());
    }
    // The last tile's last byte, at the frame's end.
    Screen().Fill(QRect(639, 447, 1, 1), 0x40, 0x40, 0x42);
    ASSERT_EQ(engine->CaptureFrame(), S_OK);
    const auto tiles = TakeTiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].index, 1023);
}

// A frame of another shape whose tiles have the same size in bytes: a tile counts as unchanged
// exactly when its packed bytes are the same, whatever rows they came from.
TEST_F(Engine, NewFrameGeometryComparesPackedTileBytes)
{
    OpenAndStart();
    auto fill = [](DisplayContext &frame) {
        ASSERT_EQ(frame.AllocateFrame(), S_OK);
        frame.SetFrameLength(frame.GetOwnedBytes());
        for (zbuint32 t = 0; t < frame.GetTiles(); ++t)
            frame.SetTileDirty(t, true);
    };
    DisplayContext wide;
    ASSERT_EQ(wide.Initialize(24, 640, 448, 32, 32), S_OK); // tiles of 20 x 14 pixels
    fill(wide);
    for (zbuint32 i = 0; i < wide.GetOwnedBytes(); ++i)
        wide.GetFrame()[i] = zbuint8(i * 7 + i / 4096);

    DisplayContext tall;
    ASSERT_EQ(tall.Initialize(24, 448, 640, 32, 32), S_OK); // tiles of 14 x 20: 840 bytes as well
    fill(tall);
    ASSERT_EQ(tall.GetMaxTileBytes(), wide.GetMaxTileBytes());
    std::vector<zbuint8> packed(wide.GetMaxTileBytes());
    std::vector<int> expected;
    for (zbuint32 row = 0; row < 32; ++row)
        for (zbuint32 col = 0; col < 32; ++col) {
            ASSERT_EQ(wide.CopyTileOut(packed.data(), col, row), packed.size());
            const int t = int(row * 32 + col);
            if (t % 3 == 1) {
                packed[t % packed.size()] ^= 0x80;
                expected.push_back(t);
            }
            tall.CopyTileIn(packed.data(), col, row);
        }

    int sent = 0;
    ASSERT_EQ(engine->EncodeFrame(&wide, &sent), S_OK);
    EXPECT_EQ(sent, 1024);
    ASSERT_EQ(engine->EncodeFrame(&wide, &sent), S_OK);
    EXPECT_EQ(sent, 0);
    TakeTiles();
    ASSERT_EQ(engine->EncodeFrame(&tall, &sent), S_OK);
    std::vector<int> numbers;
    for (const HandedTile &h : TakeTiles())
        numbers.push_back(h.index);
    EXPECT_EQ(numbers, expected);
    // Back to the first shape: the changed tiles go out again, the others stay unchanged.
    ASSERT_EQ(engine->EncodeFrame(&wide, &sent), S_OK);
    numbers.clear();
    for (const HandedTile &h : TakeTiles())
        numbers.push_back(h.index);
    EXPECT_EQ(numbers, expected);
}

TEST_F(Engine, QueryInterfaceAnswersICapture)
{
    void *view = nullptr;
    EXPECT_EQ(engine->QueryInterface(IID_ICapture, nullptr), E_POINTER);
    ASSERT_EQ(engine->QueryInterface(IID_ICapture, &view), S_OK);
    EXPECT_EQ(view, static_cast<ICapture *>(engine));
    static_cast<ICapture *>(view)->Release();
    EXPECT_EQ(engine->QueryInterface(IID_ICaptureInternal, &view), E_NOTIMPL);
}

} // namespace
