// The capture thread object: the screen update records and their packing into KMRP packets, the
// region throttle, and - with an in-memory screen on a real capture thread and a hand-moved
// clock - the pacing of captures and the end of a presentation.

#include "capture/capturethread.h"
#include "capture/updatestream.h"
#include "core/netcontext.h"
#include "core/packetpool.h"
#include "support/testsupport.h"
#include "test_engine_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <future>
#include <thread>

using namespace ZB;
using namespace enginetest;

namespace {

class StatusSink : public CaptureEventIgnorer
{
public:
    HRESULT OnUsingDriver(bool) override
    {
        ++usingDriver;
        return S_OK;
    }
    std::atomic<int> usingDriver{0};
};

class CaptureThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *pool = new PacketAllocator(QStringLiteral("PacketAllocator"));
        pool->AddRef();
        context.SetPacketAllocator(pool);
        pool->Release();
        call = new FakeCall;
        call->AddRef();
        thread = new CaptureThread(QStringLiteral("test"));
        thread->AddRef();
        ConfigureForExactTiles(*thread);
        thread->SetClock(clock.Get());
        ASSERT_EQ(thread->SetEventSink(&status), S_OK);
        ASSERT_EQ(thread->SetNetworkContext(&context), S_OK);
        ASSERT_EQ(thread->SetCall(static_cast<INetworkCall *>(call)), S_OK);
        tiles = new TileAllocator(64, QStringLiteral("TileAllocator"));
        tiles->AddRef();
    }
    void TearDown() override
    {
        thread->Uninitialize();
        // A thread still ending its frame reads this fixture's clock: it ends before the fixture.
        EXPECT_TRUE(CaptureThread::JoinEnding(QDeadlineTimer(30000)));
        thread->Release();
        tiles->Release();
        call->Release();
    }

    // A tile of n payload bytes (byte i = (seed + i) & 0xFF).
    ITile *MakeTile(int index, zbuint32 n, bool last, int seed = 0)
    {
        ITile *tile = nullptr;
        EXPECT_EQ(tiles->Allocate(&tile), S_OK);
        tile->Reserve(std::max<zbuint32>(n, 1));
        QByteArray payload(int(n), 0);
        for (zbuint32 i = 0; i < n; ++i)
            payload[int(i)] = char((seed + int(i)) & 0xFF);
        EXPECT_EQ(tile->SetData(index, 4, payload.constData(), n, 0, last), S_OK);
        return tile;
    }
    HRESULT Pack(int index, zbuint32 n, bool last, int seed = 0)
    {
        ITile *tile = MakeTile(index, n, last, seed);
        const HRESULT hr = thread->PackTile(tile);
        tile->Release();
        return hr;
    }

    telarix::test::TempConfigHome home;
    NetworkContext context{QStringLiteral("NetworkContext")};
    FakeCall *call = nullptr;
    CaptureThread *thread = nullptr;
    TileAllocator *tiles = nullptr;
    StatusSink status;
    ManualClock clock;
};

struct PackCase
{
    const char *name;
    std::vector<std::pair<zbuint32, bool>> tiles; // payload bytes, last mark
    std::vector<std::tuple<int, int, bool>> packets; // total, flags, flushed
    int openPosition;                             // position of the packet left open (0 = none)
};

TEST_F(CaptureThreadTest, PackingRules)
{
    const std::vector<PackCase> cases = {
        {"three tiles, the third does not fit", {{1000, false}, {2000, false}, {1500, true}},
         {{3036, 12, false}, {1531, 12, true}}, 0},
        {"a tile that fills a packet exactly", {{4065, false}}, {{4096, 12, false}}, 26},
        {"a last tile split over two packets", {{5000, true}}, {{4096, 4, false}, {961, 8, true}}, 0},
        {"a split tile without the last mark", {{5000, false}}, {{4096, 4, false}}, 961},
        {"a big tile after a small one", {{100, false}, {4000, true}}, {{131, 12, false}, {4031, 12, true}}, 0},
        {"an empty last tile", {{0, true}}, {{31, 12, true}}, 0},
    };
    for (const PackCase &c : cases) {
        SCOPED_TRACE(c.name);
        call->packets.clear();
        thread->ReleaseBuffers();
        std::vector<QByteArray> payloads;
        int index = 0;
        for (const auto &[bytes, last] : c.tiles) {
            EXPECT_TRUE(SUCCEEDED(Pack(index, bytes, last, index * 7)));
            ++index;
        }
        ASSERT_EQ(call->packets.size(), c.packets.size());
        for (size_t i = 0; i < c.packets.size(); ++i) {
            const SentPacket &p = call->packets[i];
            EXPECT_EQ(p.total(), std::get<0>(c.packets[i])) << "packet " << i;
            EXPECT_EQ(p.bytes.size(), std::get<0>(c.packets[i]));
            EXPECT_EQ(p.flags(), std::get<1>(c.packets[i])) << "packet " << i;
            EXPECT_EQ(p.flush, std::get<2>(c.packets[i])) << "packet " << i;
            EXPECT_LE(p.bytes.size(), 4096);
            EXPECT_EQ(p.bytes.left(4), QByteArray::fromHex("425a1000").left(3) + char(p.flags()));
            EXPECT_EQ(p.bytes.mid(22, 4), QByteArray("KMRP"));
        }
        EXPECT_EQ(thread->HasOpenPacket(), c.openPosition != 0);
        if (c.openPosition) {
            EXPECT_EQ(thread->GetPacketPosition(), c.openPosition);
        }
        for (int ch : call->channels)
            EXPECT_EQ(ch, 1);
        call->channels.clear();
    }
}

// The bytes of a split record: header in the first packet, the payload continued at offset 26.
TEST_F(CaptureThreadTest, RecordBytesOfSplitTile)
{
    ASSERT_EQ(Pack(0x123, 5000, true, 3), S_OK);
    ASSERT_EQ(call->packets.size(), 2u);
    const QByteArray &a = call->packets[0].bytes;
    const QByteArray &b = call->packets[1].bytes;
    EXPECT_EQ(a.mid(26, 5), QByteArray::fromHex("0481231388"));
    QByteArray payload = a.mid(31) + b.mid(26);
    ASSERT_EQ(payload.size(), 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(zbuint8(payload[i]), zbuint8((3 + i) & 0xFF)) << i;
    EXPECT_TRUE(thread->IsFrameComplete());
}

TEST_F(CaptureThreadTest, TileWithoutDataIsDroppedButStillClosesItsFrame)
{
    ASSERT_EQ(Pack(1, 100, false), S_OK);
    ITile *empty = nullptr;
    ASSERT_EQ(tiles->Allocate(&empty), S_OK);
    empty->Reserve(16);
    empty->SetLast(true);
    EXPECT_EQ(thread->PackTile(empty), E_FAIL);
    empty->Release();
    EXPECT_TRUE(call->packets.empty());
    EXPECT_TRUE(thread->HasOpenPacket());
    EXPECT_TRUE(thread->IsFrameComplete());
    EXPECT_EQ(thread->PackTile(nullptr), E_FAIL);
}

TEST_F(CaptureThreadTest, SingleRecordPackets)
{
    DisplayContext format;
    ASSERT_EQ(format.Initialize(24, 1440, 900, 32, 32), S_OK);
    ASSERT_EQ(thread->SendDisplayFormat(&format), S_OK);
    EXPECT_EQ(thread->SendDisplayFormat(&format), S_FALSE); // once per start
    const QRect region(QPoint(10, 20), QPoint(109, 219));
    ASSERT_EQ(thread->SendRegion(&region), S_OK);
    ASSERT_EQ(thread->SendEndOfPresentation(), S_OK);
    ASSERT_EQ(call->packets.size(), 3u);

    const SentPacket &f = call->packets[0];
    EXPECT_EQ(f.bytes.size(), 42);
    EXPECT_EQ(f.flags(), 12);
    EXPECT_TRUE(f.flush);
    EXPECT_EQ(f.bytes.mid(26).toHex(), QByteArray("0a1805a003842020002c004c001c0020"));
    EXPECT_EQ(f.bytes.left(6).toHex(), QByteArray("425a100c002a"));

    const SentPacket &r = call->packets[1];
    EXPECT_EQ(r.bytes.size(), 35);
    EXPECT_TRUE(r.flush);
    EXPECT_EQ(r.bytes.mid(26).toHex(), QByteArray("0b000a0014006e00dc"));

    const SentPacket &e = call->packets[2];
    EXPECT_EQ(e.bytes.size(), 27);
    EXPECT_EQ(e.flags(), 12);
    EXPECT_FALSE(e.flush);
    EXPECT_EQ(e.bytes.mid(26).toHex(), QByteArray("0c"));
}

TEST_F(CaptureThreadTest, RegionThrottle)
{
    const QRect a(0, 0, 100, 100), b(0, 0, 200, 100), c(0, 0, 300, 100);
    ASSERT_EQ(thread->SendRegion(&a), S_OK); // forced at construction
    EXPECT_EQ(thread->SendRegion(&a), S_FALSE);
    clock.Advance(800);
    EXPECT_EQ(thread->SendRegion(&b), S_FALSE);
    clock.Advance(400); // 1200 ms after the last one sent
    EXPECT_EQ(thread->SendRegion(&b), S_OK);
    clock.Advance(5000);
    EXPECT_EQ(thread->SendRegion(&b), S_FALSE); // equal to the last sent
    EXPECT_EQ(thread->SendRegion(&c), S_OK);
    EXPECT_EQ(call->packets.size(), 3u);
}

TEST_F(CaptureThreadTest, IdleOperations)
{
    EXPECT_EQ(thread->StopCapture(), S_FALSE);
    EXPECT_EQ(thread->StopThread(), S_FALSE);
    EXPECT_TRUE(call->packets.empty());
    EXPECT_EQ(thread->SetUseDriver(thread->GetUseDriver()), S_FALSE);
    EXPECT_EQ(thread->SetUseDriver(!thread->GetUseDriver()), S_OK);
    EXPECT_EQ(thread->Restart(), S_FALSE);
    EXPECT_EQ(thread->RequestRefresh(), E_FAIL);
    EXPECT_EQ(thread->ChooseShare(0, QStringLiteral("x")), E_UNEXPECTED);
    EXPECT_EQ(thread->SetSendRate(512), S_FALSE);
    EXPECT_EQ(thread->SetSendRate(100), S_OK);
    EXPECT_EQ(thread->SetCall(static_cast<INetworkCall *>(call)), S_FALSE);
    EXPECT_EQ(thread->OnDisplayChanged(nullptr), E_POINTER);
    const QRect inverted(QPoint(10, 10), QPoint(5, 5));
    EXPECT_EQ(thread->OnRegionChanged(&inverted), E_UNEXPECTED);
    EXPECT_EQ(thread->OnTile(nullptr), E_UNEXPECTED);
    void *view = nullptr;
    ASSERT_EQ(thread->QueryInterface(IID_ICaptureEvent, &view), S_OK);
    EXPECT_EQ(view, static_cast<ICaptureEvent *>(thread));
    thread->Release();
    // Without a hub sink the status events fail.
    CaptureThread bare(QStringLiteral("bare"));
    EXPECT_EQ(bare.OnUsingDriver(true), E_UNEXPECTED);
    EXPECT_EQ(bare.StartThread(), E_FAIL);
}

// --- On a real capture thread with an in-memory screen -----------------------------------

class CaptureThreadRun : public CaptureThreadTest
{
protected:
    void SetUp() override
    {
        Screen().Reset(640, 448);
        CaptureThreadTest::SetUp();
        thread->SetGrabberFactory(&FakeGrabber::Create);
        thread->SetPacingInterval(24 * 3600 * 1000); // ticked by hand
        // A grab that overlaps the test's clock step would count that step as work, and on a
        // loaded machine the engine would then wait past what the test advances.
        thread->SetBusyProbe([] { return false; });
    }
    void TearDown() override
    {
        // A grab a failed test left waiting must not hold the join.
        Screen().HoldGrabs(false);
        CaptureThreadTest::TearDown();
    }
    CaptureEngine *Engine() { return thread->GetEngine(); }
    // Lets the engine's scheduler run n more ticks of its 50 ms timer.
    bool WaitTicks(int n)
    {
        CaptureEngine *e = Engine();
        if (!e)
            return false;
        const int target = e->GetTickCount() + n;
        return WaitFor([&] { return e->GetTickCount() >= target; });
    }
    // n frames with tiles went out since the thread started.
    bool WaitCaptures(int n)
    {
        return WaitFor([&] { return Engine() && thread->GetFramesPacked() >= n; });
    }
    int TilePackets() const
    {
        int n = 0;
        for (const SentPacket &p : call->packets)
            if (p.bytes.size() > 26 && zbuint8(p.bytes[26]) >= 2 && zbuint8(p.bytes[26]) <= 4)
                ++n;
        return n;
    }
};

TEST_F(CaptureThreadRun, PacingFromStartToStop)
{
    const qint64 start = clock.now;
    ASSERT_EQ(thread->StartCapture(), S_OK);
    QCoreApplication::sendPostedEvents(thread); // the first capture is scheduled now
    EXPECT_TRUE(thread->IsRunning());
    EXPECT_TRUE(thread->IsCapturing());
    EXPECT_EQ(status.usingDriver.load(), 1);

    // No capture before 2000 ms.
    clock.now = start + 1999;
    ASSERT_TRUE(WaitTicks(4));
    EXPECT_EQ(Engine()->GetCaptureCount(), 0);
    clock.now = start + 2000;
    ASSERT_TRUE(WaitCaptures(1)) << Engine()->GetCaptureCount() << " running " << Engine()->IsRunning() << " pending "
                                 << Engine()->GetPendingEventCount() << " packets " << call->packets.size()
                                 << " requests " << thread->GetRequestCount();

    // Display format, region, then the frame's tiles, the last packet flushed.
    ASSERT_GE(call->packets.size(), 3u);
    EXPECT_EQ(call->packets[0].bytes.size(), 42);
    EXPECT_EQ(call->packets[1].bytes.size(), 35);
    EXPECT_TRUE(call->packets.back().flush);
    EXPECT_EQ(call->packets.back().flags() & 8, 8);

    // The next frame is asked for as soon as the last one is packed and the data queue has
    // drained; the engine takes it once the frame-rate ceiling allows. The grabber reports no
    // changes, so the engine polls.
    const qint64 first = start + 2000;
    for (int t = 0; t < 12; ++t)
        Screen().Fill(QRect((t % 32) * 20, (t / 32) * 14, 20, 14), 1, 0, 0);
    clock.now = first + CaptureEngine::kMinFrameMs - 1;
    ASSERT_TRUE(WaitTicks(3));
    EXPECT_EQ(Engine()->GetCaptureCount(), 1);
    // The queue holds a packet when this frame is packed: no frame follows it.
    call->queuePackets = 1;
    clock.now = first + CaptureEngine::kMinFrameMs;
    ASSERT_TRUE(WaitCaptures(2));
    EXPECT_EQ(Engine()->GetTilesSent(), 12);
    EXPECT_TRUE(thread->IsFrameComplete());
    ASSERT_TRUE(WaitFor([&] { return Engine()->GetCaptureCount() >= 2; }));

    // Neither a packet nor more than 999 bytes may wait in the queue. The screen changes while the
    // link is busy: nothing is grabbed or queued for the pictures it cannot take.
    const size_t sentBeforeBusy = call->packets.size();
    zbuint8 shade = 2;
    for (const std::pair<int, int> &queue : {std::pair{1, 0}, std::pair{0, 1000}}) {
        for (int t = 0; t < 13; ++t)
            Screen().Fill(QRect((t % 32) * 20, (t / 32) * 14, 20, 14), shade, 0, 0);
        ++shade;
        call->queuePackets = queue.first;
        call->queueBytes = queue.second;
        clock.Advance(1000);
        thread->SlotTimeout();
        // Nothing is pending in the engine, so nothing would tick: a while of real time shows it.
        QTimer probe;
        probe.setSingleShot(true);
        QSignalSpy fired(&probe, &QTimer::timeout);
        probe.start(100);
        ASSERT_TRUE(fired.wait(30000));
        EXPECT_EQ(Engine()->GetCaptureCount(), 2);
        EXPECT_TRUE(thread->IsFrameComplete());
    }
    EXPECT_EQ(call->packets.size(), sentBeforeBusy);
    // Drained: the next frame at once, with the newest picture only.
    call->queuePackets = 0;
    call->queueBytes = 999;
    thread->SlotTimeout();
    EXPECT_FALSE(thread->IsFrameComplete());
    ASSERT_TRUE(WaitCaptures(3));
    EXPECT_EQ(Engine()->GetTilesSent(), 13);
    ASSERT_TRUE(WaitFor([&] { return Engine()->GetCaptureCount() >= 3; }));
    EXPECT_EQ(Engine()->GetCaptureCount(), 3);

    // Nothing changes: the screen is read again every poll interval, and nothing is sent.
    const size_t packetsBefore = call->packets.size();
    clock.Advance(CaptureEngine::kMinFrameMs);
    ASSERT_TRUE(WaitFor([&] { return Engine()->GetCaptureCount() >= 4; }));
    clock.Advance(CaptureEngine::kPollMs);
    ASSERT_TRUE(WaitFor([&] { return Engine()->GetCaptureCount() >= 5; }));
    EXPECT_EQ(call->packets.size(), packetsBefore);
    // A change is found by the next poll.
    Screen().Fill(QRect(0, 0, 20, 14), 9, 0, 0);
    clock.Advance(CaptureEngine::kPollMs);
    ASSERT_TRUE(WaitCaptures(4));
    EXPECT_EQ(Engine()->GetTilesSent(), 1);
    ASSERT_TRUE(WaitFor([&] { return Engine()->GetCaptureCount() >= 6; }));
    EXPECT_EQ(Engine()->GetCaptureCount(), 6);

    // Stop: exactly one EndOfPresentation after the thread ended, unflushed, 27 bytes.
    const size_t before = call->packets.size();
    ASSERT_TRUE(SUCCEEDED(thread->StopCapture()));
    EXPECT_FALSE(thread->IsRunning());
    ASSERT_EQ(call->packets.size(), before + 1);
    EXPECT_EQ(call->packets.back().bytes.toHex(), QByteArray("425a100c001b") + QByteArray(32, '0') + "4b4d52500c");
    EXPECT_FALSE(call->packets.back().flush);
    EXPECT_EQ(thread->StopCapture(), S_FALSE);
    thread->SlotTimeout();
    EXPECT_EQ(call->packets.size(), before + 1);
}

// The time a frame's queued bytes take to drain is the link's pace; the share of tiles sent again
// with each frame follows it.
TEST_F(CaptureThreadRun, LinkPaceSizesTheShareOfTilesSentAgain)
{
    const qint64 start = clock.now;
    ASSERT_EQ(thread->StartCapture(), S_OK);
    QCoreApplication::sendPostedEvents(thread);
    clock.now = start + 2000;
    ASSERT_TRUE(WaitCaptures(1));
    EXPECT_EQ(thread->GetLinkBytesPerSecond(), 0);
    EXPECT_EQ(Engine()->GetRefineBytes(), CaptureEngine::kRefineBytes);

    struct Case
    {
        const char *name;
        int queued;      // bytes still queued when the frame's last tile was packed
        qint64 drainMs;  // until the queue had drained
        qint64 pace;     // bytes a second
        zbuint32 share;
    };
    const Case cases[] = {
        {"8 Mbit/s: a tenth of a second of it", 500000, 500, 1000000, 100000},
        {"a queue too small to time changes nothing", CaptureThread::kLinkSampleBytes - 1, 5000, 1000000, 100000},
        {"2 Mbit/s: the floor", 250000, 1000, 250000, CaptureThread::kRefineFloorBytes},
        {"drained within a clock step: the whole share", 1 << 20, 0, qint64(1 << 20) * 1000,
         CaptureEngine::kRefineBytes},
        {"4 Mbit/s", 250000, 500, 500000, 50000},
    };
    int frames = 1;
    zbuint8 shade = 1;
    qint64 pace = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        call->queuePackets = 1;
        call->queueBytes = c.queued;
        Screen().Fill(QRect(0, 0, 20, 14), shade++, 0, 0);
        clock.Advance(CaptureEngine::kPollMs);
        ASSERT_TRUE(WaitCaptures(++frames));
        // Packed, still queued: nothing is known of this frame's pace yet.
        EXPECT_EQ(thread->GetLinkBytesPerSecond(), pace);
        clock.Advance(c.drainMs);
        call->queuePackets = 0;
        call->queueBytes = 0;
        thread->SlotTimeout();
        pace = c.pace;
        EXPECT_EQ(thread->GetLinkBytesPerSecond(), c.pace);
        EXPECT_EQ(Engine()->GetRefineBytes(), c.share);
    }
}

// A tile packet the call could not take makes the engine send every tile again.
TEST_F(CaptureThreadRun, LostTilePacketBringsAFullFrame)
{
    ASSERT_EQ(thread->StartCapture(), S_OK);
    QCoreApplication::sendPostedEvents(thread); // the first capture is scheduled now
    clock.Advance(2000);
    ASSERT_TRUE(WaitCaptures(1));
    const int firstFrame = TilePackets();
    ASSERT_GT(firstFrame, 0);

    // One tile changes; its packet is lost on the way.
    Screen().Fill(QRect(0, 0, 20, 14), 0x77, 0, 0);
    call->failSends = 1;
    thread->SlotTimeout();
    clock.Advance(500);
    ASSERT_TRUE(WaitCaptures(2)) << Engine()->GetCaptureCount() << " pending " << Engine()->GetPendingEventCount()
                                 << " failed " << call->failed << " complete " << thread->IsFrameComplete();
    EXPECT_EQ(call->failed, 1);

    // Nothing changed on the screen, yet the whole screen comes again.
    const size_t before = call->packets.size();
    thread->SlotTimeout();
    clock.Advance(500);
    ASSERT_TRUE(WaitCaptures(3));
    EXPECT_EQ(Engine()->GetTilesSent(), 1024);
    EXPECT_GT(call->packets.size(), before);
}

TEST_F(CaptureThreadRun, StartWhileCapturingPausesAndResumes)
{
    ASSERT_EQ(thread->StartCapture(), S_OK);
    QCoreApplication::sendPostedEvents(thread); // the first capture is scheduled now
    clock.Advance(2000);
    ASSERT_TRUE(WaitCaptures(1));
    // The link's request for the next frame, and the engine's answer to wait for its earliest
    // moment, are both made before the pause, which then drops them; otherwise they could reach
    // the engine after the resume and bring a frame before its delay.
    ASSERT_TRUE(WaitFor([&] { return !thread->IsFrameComplete(); }));
    ASSERT_TRUE(WaitTicks(2));
    EXPECT_EQ(thread->StartCapture(), S_FALSE);
    QCoreApplication::sendPostedEvents(thread);
    const qint64 resumed = clock.now;
    ASSERT_TRUE(WaitTicks(4));
    clock.now = resumed + 1999;
    ASSERT_TRUE(WaitTicks(3));
    EXPECT_EQ(Engine()->GetCaptureCount(), 1);
    clock.now = resumed + 2000;
    ASSERT_TRUE(WaitCaptures(2));
    EXPECT_EQ(Engine()->GetTilesSent(), 1024); // a resume starts with a full frame
}

TEST_F(CaptureThreadRun, FailedOpenDoesNotHangTheStarter)
{
    thread->SetGrabberFactory(&FakeGrabber::CreateFailing);
    EXPECT_EQ(thread->StartThread(), E_FAIL);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(thread->StartCapture(), E_FAIL);
    EXPECT_FALSE(thread->IsCapturing());
}

TEST_F(CaptureThreadRun, RestartSendsEndAndComesBackWithANewFormat)
{
    thread->SetRestartDelay(1);
    ASSERT_EQ(thread->StartCapture(), S_OK);
    QCoreApplication::sendPostedEvents(thread); // the first capture is scheduled now
    clock.Advance(2000);
    ASSERT_TRUE(WaitCaptures(1));
    const size_t before = call->packets.size();
    ASSERT_EQ(thread->Restart(), S_OK);
    ASSERT_EQ(call->packets.size(), before + 1);
    EXPECT_EQ(call->packets.back().bytes.size(), 27);
    ASSERT_TRUE(WaitFor([&] { return thread->IsRunning() && thread->IsCapturing() && Engine(); }));
    QCoreApplication::sendPostedEvents(thread);
    clock.Advance(2000);
    ASSERT_TRUE(WaitCaptures(1));
    EXPECT_EQ(call->packets[before + 1].bytes.size(), 42); // a new DisplayFormat
}

// Restart, SetUseDriver and a screen change stop the thread and bring it back from a timer. A
// stop in between is the last word: a capturing thread does not come back.
TEST_F(CaptureThreadRun, StopDuringAPendingRestartIsNotUndone)
{
    using Trigger = std::function<HRESULT(CaptureThread *)>;
    const std::pair<const char *, Trigger> triggers[] = {
        {"Restart", [](CaptureThread *t) { return t->Restart(); }},
        {"SetUseDriver", [](CaptureThread *t) { return t->SetUseDriver(!t->GetUseDriver()); }},
        {"ScreenChanged",
         [](CaptureThread *t) {
             QRect shared;
             DisplayContext::GetDesktopRect(&shared);
             return t->ScreenChanged(shared.adjusted(0, 0, 16, 0));
         }},
    };
    thread->SetRestartDelay(1);
    for (const auto &[name, trigger] : triggers) {
        for (const bool capturing : {true, false}) {
            SCOPED_TRACE(std::string(name) + (capturing ? " while capturing" : " while idle"));
            // The thread the last round stopped has ended, so that this one starts at once.
            ASSERT_TRUE(WaitFor([&] { return !thread->IsFinishing(); }));
            ASSERT_EQ(capturing ? thread->StartCapture() : thread->StartThread(), S_OK);
            QCoreApplication::sendPostedEvents(thread);
            ASSERT_EQ(trigger(thread), S_OK);
            ASSERT_FALSE(thread->IsRunning());
            const size_t stopped = call->packets.size();

            // Capturing: the stop cancels the coming back. Idle: there is no capture to stop, and
            // the thread comes back as the restart asked.
            EXPECT_EQ(thread->StopCapture(), capturing ? S_OK : S_FALSE);
            EXPECT_EQ(thread->IsRestartPending(), !capturing);
            // A timer started after the restart's, with a longer delay, fires after it would have.
            QTimer probe;
            probe.setSingleShot(true);
            QSignalSpy fired(&probe, &QTimer::timeout);
            probe.start(20);
            ASSERT_TRUE(fired.wait(30000));
            if (capturing) {
                EXPECT_FALSE(thread->IsRunning());
                EXPECT_FALSE(thread->IsCapturing());
                EXPECT_EQ(call->packets.size(), stopped) << "nothing sent after the stop";
            } else {
                ASSERT_TRUE(WaitFor([&] { return thread->IsRunning(); }));
                EXPECT_FALSE(thread->IsCapturing());
                ASSERT_EQ(thread->StopThread(), S_FALSE);
            }
            EXPECT_FALSE(thread->IsRestartPending());
        }
    }
}

// Pausing or stopping asks the capture thread to end and returns at once: the frame it is in the
// middle of ends on the thread's own time, and none of it is sent after the end of the
// presentation. Sharing again meanwhile starts once the old thread has ended.
TEST_F(CaptureThreadRun, StopReturnsWhileTheFrameIsStillBeingGrabbed)
{
    ASSERT_EQ(thread->StartCapture(), S_OK);
    QCoreApplication::sendPostedEvents(thread); // the first capture is scheduled now
    Screen().HoldGrabs(true);
    clock.Advance(2000);
    ASSERT_TRUE(WaitFor([] { return Screen().Grabbing(); }));

    QSignalSpy stopped(thread, &CaptureThread::SignalStopped);
    EXPECT_EQ(thread->StopCapture(), S_FALSE);
    EXPECT_TRUE(Screen().Grabbing()) << "the stop waited for the frame";
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_TRUE(thread->IsFinishing());
    // The end of the presentation went at once.
    ASSERT_EQ(call->packets.size(), 1u);
    EXPECT_EQ(call->packets.back().bytes.toHex(), QByteArray("425a100c001b") + QByteArray(32, '0') + "4b4d52500c");

    ASSERT_EQ(thread->StartCapture(), S_OK);
    EXPECT_TRUE(thread->IsCapturing());
    EXPECT_TRUE(thread->IsStartQueued());
    EXPECT_FALSE(thread->IsRunning());

    Screen().HoldGrabs(false);
    ASSERT_TRUE(stopped.wait(30000) || stopped.count() == 1);
    ASSERT_TRUE(WaitFor([&] { return thread->IsRunning() && Engine(); }));
    EXPECT_FALSE(thread->IsStartQueued());
    EXPECT_TRUE(thread->IsCapturing());
    QCoreApplication::sendPostedEvents(thread);
    clock.Advance(2000);
    ASSERT_TRUE(WaitCaptures(1));
    // After the end, one display format and one region: the new start's. The stopped frame,
    // whose grab had begun under the first start, sent neither.
    int formats = 0;
    int regions = 0;
    for (const SentPacket &p : call->packets) {
        formats += p.bytes.size() == 42 && zbuint8(p.bytes[26]) == 0x0a;
        regions += p.bytes.size() == 35 && zbuint8(p.bytes[26]) == 0x0b;
    }
    EXPECT_EQ(formats, 1);
    EXPECT_EQ(regions, 1);
    ASSERT_GT(call->packets.size(), 3u);
    EXPECT_EQ(call->packets[1].bytes.size(), 42);
}

// The library's end does not wait for a stopped thread that still ends its frame: the window of
// a program quitting while presenting stays responsive. The object lives on until its thread has
// ended and was joined, a stop of a start that waited for it leaves nothing to start, and nothing
// reaches the call or the hub's sink after the end.
TEST_F(CaptureThreadRun, UninitializeReturnsWhileTheThreadStillEndsItsFrame)
{
    ASSERT_EQ(thread->StartCapture(), S_OK);
    QCoreApplication::sendPostedEvents(thread);
    Screen().HoldGrabs(true);
    clock.Advance(2000);
    ASSERT_TRUE(WaitFor([] { return Screen().Grabbing(); }));
    thread->StopCapture();
    ASSERT_EQ(thread->StartCapture(), S_OK);
    EXPECT_EQ(thread->StopCapture(), S_OK);
    EXPECT_FALSE(thread->IsStartQueued());
    EXPECT_FALSE(thread->IsCapturing());
    const size_t stopped = call->packets.size();
    const int driverReports = status.usingDriver.load();

    // Should the end wait for the grab after all, the grab is let go from elsewhere, so that the
    // test fails rather than hangs.
    std::promise<void> returned;
    std::thread unblock([done = returned.get_future()] {
        done.wait_for(std::chrono::seconds(30));
        Screen().HoldGrabs(false);
    });
    QSignalSpy joined(thread, &CaptureThread::SignalStopped);
    const zbint32 references = thread->GetRefCount();
    thread->Uninitialize();
    const bool grabbingAfter = Screen().Grabbing();
    returned.set_value();
    unblock.join();
    EXPECT_TRUE(grabbingAfter) << "Uninitialize waited for the frame";
    // The owner's reference may go at once: the object holds one of its own meanwhile.
    EXPECT_EQ(thread->GetRefCount(), references + 1);
    EXPECT_EQ(CaptureThread::EndingCount(), 1);
    EXPECT_EQ(joined.count(), 0);

    // The thread ends, is joined from the event loop and lets its object go.
    ASSERT_TRUE(WaitFor([&] { return CaptureThread::EndingCount() == 0; }));
    EXPECT_EQ(joined.count(), 1);
    EXPECT_FALSE(thread->IsFinishing());
    EXPECT_FALSE(thread->isRunning());
    EXPECT_EQ(thread->GetEngine(), nullptr);
    EXPECT_EQ(thread->GetRefCount(), references);
    EXPECT_EQ(call->packets.size(), stopped);
    EXPECT_EQ(status.usingDriver.load(), driverReports);
}

// The end of the application joins what is still ending, within its bound: a grab that never
// returns leaves the thread there, reported, and a grab that does lets everything go.
TEST_F(CaptureThreadRun, JoinEndingWaitsNoLongerThanItsDeadline)
{
    ASSERT_EQ(thread->StartCapture(), S_OK);
    QCoreApplication::sendPostedEvents(thread);
    Screen().HoldGrabs(true);
    clock.Advance(2000);
    ASSERT_TRUE(WaitFor([] { return Screen().Grabbing(); }));
    const zbint32 references = thread->GetRefCount();
    thread->Uninitialize();
    ASSERT_EQ(CaptureThread::EndingCount(), 1);

    EXPECT_FALSE(CaptureThread::JoinEnding(QDeadlineTimer(0)));
    EXPECT_EQ(CaptureThread::EndingCount(), 1);
    EXPECT_TRUE(Screen().Grabbing());

    Screen().HoldGrabs(false);
    EXPECT_TRUE(CaptureThread::JoinEnding(QDeadlineTimer(30000)));
    EXPECT_EQ(CaptureThread::EndingCount(), 0);
    EXPECT_TRUE(thread->isFinished());
    EXPECT_EQ(thread->GetRefCount(), references);
    // The thread's own end, still queued, finds nothing left to do.
    QCoreApplication::sendPostedEvents(thread);
    QCoreApplication::processEvents();
    EXPECT_EQ(thread->GetRefCount(), references);
}

} // namespace
