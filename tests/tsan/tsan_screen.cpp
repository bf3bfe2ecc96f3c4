// The screen-sharing pipeline under ThreadSanitizer, with the code's real threads on both sides:
// the capture thread grabs an in-memory screen (the grabber seam the capture tests use; X11 is not
// loaded in this build) that a painter thread keeps changing, encodes it and hands its tiles to
// the owner (GUI) thread, which paces it and packs the tiles into packets. A "network" thread
// takes those packets, as the call's sender would, and queues them into the viewer's render
// thread, which the GUI thread drains and decodes. Meanwhile the GUI thread restarts the capture,
// stops and starts it, asks for refreshes, changes the send rate and stops and starts the render
// thread; the call's queue grows with the packets not yet taken, which is the back-pressure the
// pacing waits for.

#include "../capture/test_engine_support.h"
#include "capture/capturethread.h"
#include "core/netcontext.h"
#include "core/packetpool.h"
#include "presentation/renderthread.h"
#include "tsan_support.h"
#include "viewer/idecoder.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

using namespace ZB;
using namespace enginetest;
using telarix::tsan::Clock;

namespace {

// The call: every packet the capture side sends goes to the network thread's queue.
class QueueingCall : public FakeCall
{
public:
    HRESULT SendPacket(int, IPacket *packet) override
    {
        packet->AddRef();
        {
            std::lock_guard<std::mutex> locker(lock);
            queue.push_back(packet);
        }
        wake.notify_all();
        ++sent;
        return S_OK;
    }
    HRESULT GetDataQueue(int *packets, int *bytes) override
    {
        std::lock_guard<std::mutex> locker(lock);
        *packets = int(queue.size());
        *bytes = int(queue.size()) * 4096;
        return S_OK;
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<IPacket *> queue;
    bool stop = false;
    std::atomic<int> sent{0};
};

// The viewer's sinks; called on the GUI thread only.
class CountingDraw : public IRemoteDrawEvent, public IDecoderError
{
public:
    HRESULT OnDisplayChanged(const QSize *, int, int, int, int, int, int, int) override
    {
        ++displays;
        return S_OK;
    }
    HRESULT OnRegionChanged(const QRect *) override { return S_OK; }
    HRESULT OnEndOfPresentation() override { return S_OK; }
    HRESULT OnTile(int, const QRect *, bool, QImage *, zbuint32) override
    {
        ++tiles;
        return S_OK;
    }
    HRESULT OnUnsupportedData() override { return S_OK; }
    HRESULT OnDecodeError(const QString &) override
    {
        ++errors;
        return S_OK;
    }
    int displays = 0;
    int tiles = 0;
    int errors = 0;
};

// A clock that runs five times faster than the wall clock, so the pacing's waits pass quickly
// while the engine's timers stay real.
CaptureThread::Clock FastClock()
{
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return 1700000000000 + 5 * std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    };
}

TEST(TsanScreen, CaptureToRenderWithRestartsStopsAndBackPressure)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    Screen().Reset(320, 224);

    NetworkContext context{QStringLiteral("NetworkContext")};
    auto *pool = new PacketAllocator(QStringLiteral("PacketAllocator"));
    pool->AddRef();
    context.SetPacketAllocator(pool);
    pool->Release();
    auto *call = new QueueingCall;
    call->AddRef();
    CaptureEventIgnorer status;

    CountingDraw draw;
    RenderThread render(QStringLiteral("render"));
    ASSERT_EQ(render.SetSinks(&draw, &draw), S_OK);
    ASSERT_EQ(render.Start(), S_OK);

    // The network thread: hands every sent packet to the render thread, a little at a time.
    std::thread network([call, &render] {
        std::unique_lock<std::mutex> locker(call->lock);
        for (;;) {
            call->wake.wait(locker, [call] { return call->stop || !call->queue.empty(); });
            if (call->queue.empty())
                return;
            IPacket *packet = call->queue.front();
            call->queue.pop_front();
            locker.unlock();
            render.QueuePacket(packet);
            packet->Release();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            locker.lock();
        }
    });
    // The painter: the screen changes all the time, so every frame has tiles to send.
    std::atomic<bool> painting{true};
    std::thread painter([&painting] {
        for (int n = 0; painting.load(); ++n) {
            Screen().Fill(QRect((n * 16) % 304, (n * 8) % 208, 16, 16), zbuint8(n), zbuint8(n * 3), zbuint8(n * 7));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    auto *capture = new CaptureThread(QStringLiteral("capture"));
    capture->AddRef();
    ConfigureForExactTiles(*capture);
    capture->SetGrabberFactory(&FakeGrabber::Create);
    capture->SetClock(FastClock());
    capture->SetPacingInterval(100);
    capture->SetRestartDelay(20);
    ASSERT_EQ(capture->SetEventSink(&status), S_OK);
    ASSERT_EQ(capture->SetNetworkContext(&context), S_OK);
    ASSERT_EQ(capture->SetCall(static_cast<INetworkCall *>(call)), S_OK);

    ASSERT_EQ(capture->StartCapture(), S_OK);
    telarix::tsan::RunEvents(1.5);
    EXPECT_GT(call->sent.load(), 0) << "the capture sent nothing";

    // Restart (the thread goes down and comes back capturing), refreshes and rate changes.
    for (Clock clock(1.5); !clock.Over();) {
        EXPECT_TRUE(SUCCEEDED(capture->Restart()));
        telarix::tsan::RunEvents(0.3);
        capture->RequestRefresh();
        capture->SetSendRate(256);
        telarix::tsan::RunEvents(0.2);
        capture->SetSendRate(512);
    }
    // Stop and start again, while the render thread is stopped and started too.
    EXPECT_TRUE(SUCCEEDED(capture->StopCapture()));
    EXPECT_EQ(render.Stop(), S_OK);
    EXPECT_EQ(render.Start(), S_OK);
    EXPECT_EQ(capture->StartCapture(), S_OK);
    telarix::tsan::RunEvents(1.0);
    EXPECT_EQ(render.Stop(), S_OK);
    telarix::tsan::RunEvents(0.2); // packets drained without a decoder are released
    EXPECT_EQ(render.Start(), S_OK);
    telarix::tsan::RunEvents(0.5);

    // Shutdown in the hub's order: capture, then the network thread, then the render thread.
    EXPECT_TRUE(SUCCEEDED(capture->StopCapture()));
    capture->Uninitialize();
    EXPECT_TRUE(CaptureThread::JoinEnding(QDeadlineTimer(30000)));
    {
        std::lock_guard<std::mutex> locker(call->lock);
        call->stop = true;
    }
    call->wake.notify_all();
    network.join();
    painting = false;
    painter.join();
    telarix::tsan::RunEvents(0.2);
    EXPECT_EQ(render.Stop(), S_OK);
    EXPECT_GT(draw.tiles, 0) << "decoded nothing; errors " << draw.errors;
    capture->Release();
    call->Release();
}

} // namespace
