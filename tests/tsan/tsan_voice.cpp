// The voice library under ThreadSanitizer: two libraries (IaxClient) call each other over
// loopback, each with its processing thread and an audio driver whose two "platform audio
// threads" run the shared audio path's callbacks (the byte rings, the sound slots) at the pace of
// a sound card, as PortAudio's callback threads do; the file driver's silence is replaced by a
// tone so that voice flows both ways through the codecs and the jitter buffer. The test's thread
// (the GUI thread of the product) starts and stops sounds, sends text and reads levels and
// statistics meanwhile; events arrive on whichever thread releases the library lock. Each side
// hangs up, the processing threads are stopped and started again, and a second call follows.
// The phone controller's engine (CIax, on the process-wide library with the silent file driver)
// is driven the same way from the GUI thread against such a library: its reports travel from the
// library's threads to the GUI thread as posted events, and its ringer thread runs from each
// initialisation to the next shutdown.

#include "../voip/test_iax2support.h"
#include "tsan_support.h"
#include "foundation/settings.h"
#include "voip/audiocontrol.h"
#include "voip/audiodriver.h"
#include "voip/ciax.h"
#include "voip/audiopath.h"
#include "voip/iaxclient.h"
#include "voip/sound.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

using namespace telarix::voip;
using namespace telarix::voip::test;
using telarix::tsan::Clock;

namespace {

// An audio driver around the shared audio path, with a main stream thread (captures a tone,
// plays what the path gives) and a ring stream thread, each called every 10 ms. Library-side
// operations hold the driver's lock, as the PortAudio driver's do.
class ThreadedDriver : public FileAudioDriver
{
public:
    ~ThreadedDriver() override { StopThreads(); }
    int start() override
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        if (m_running)
            return 0;
        m_running = true;
        m_stop = false;
        m_main = std::thread([this] { MainStream(); });
        m_ring = std::thread([this] { RingStream(); });
        return 0;
    }
    int stop() override
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        if (!m_running || m_path.soundsPlaying())
            return 1;
        StopThreads();
        m_path.flushRings();
        return 0;
    }
    int destroy() override
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        StopThreads();
        return 0;
    }
    int output(const int16_t* samples, int count) override
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        return m_path.output(samples, count);
    }
    int input(int16_t* buffer, int& count) override
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        return m_path.input(buffer, count);
    }
    int playSound(const SoundRecord& sound, bool ring) override
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        return m_path.playSound(sound, ring);
    }
    int stopSound(int id) override
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        return m_path.stopSound(id);
    }
    void setInputNotify(std::function<void(size_t)> notify) override { m_path.setInputNotify(std::move(notify)); }
    int isRunning() override { return m_running ? 1 : 0; }
    bool soundsPlaying() override
    {
        std::lock_guard<std::recursive_mutex> locker(m_lock);
        return m_path.soundsPlaying();
    }
    int addSound(const SoundRecord& sound, bool ring) override { return playSound(sound, ring); }
    int64_t streamPasses() const override { return passes.load(); }

    std::atomic<int> passes{0};

private:
    void StopThreads()
    {
        m_stop = true;
        if (m_main.joinable())
            m_main.join();
        if (m_ring.joinable())
            m_ring.join();
        m_running = false;
    }
    void MainStream()
    {
        int16_t in[80];
        int16_t out[80];
        for (int phase = 0; !m_stop.load(); ++passes) {
            for (int16_t& sample : in)
                sample = int16_t(6000 * std::sin(2 * M_PI * 400 * (phase++) / 8000.0));
            m_path.streamCallback(in, false, out, false, 80, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void RingStream()
    {
        int16_t out[160];
        while (!m_stop.load()) {
            m_path.ringCallback(out, true, 80);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::recursive_mutex m_lock;
    AudioPath m_path;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::thread m_main;
    std::thread m_ring;
};

struct Side
{
    Recorder recorder;
    // The driver sits behind the library's device thread, as the PortAudio driver does.
    IaxClient client{{}, [](int) -> std::unique_ptr<AudioDriver> {
                         return std::make_unique<AudioControl>(std::make_unique<ThreadedDriver>());
                     }};

    Side()
    {
        client.setEventCallback([this](const iaxc_event& e) { return recorder(e); });
        client.setPreferredSourceUdpPort(0);
        EXPECT_EQ(client.initialize(IAXC_AUDIO_FILE, 2), 0);
        EXPECT_EQ(client.startProcessingThread(), 0);
    }
    ~Side()
    {
        client.stopProcessingThread();
        client.shutdown();
    }
};

SoundRecord Tone(int repeat)
{
    SoundRecord sound;
    sound.samples.resize(800);
    for (size_t i = 0; i < sound.samples.size(); ++i)
        sound.samples[i] = int16_t(3000 * std::sin(2 * M_PI * 440 * double(i) / 8000.0));
    sound.repeat = repeat;
    return sound;
}

// One call from caller to callee: ringing with a ring sound, answer, `seconds` of voice with
// sounds, text and statistics from this thread, hang-up by the caller.
void OneCall(Side& caller, Side& callee, double seconds)
{
    const size_t callerFrom = caller.recorder.size();
    const size_t calleeFrom = callee.recorder.size();
    caller.client.call(("127.0.0.1:" + std::to_string(callee.client.boundPort()) + "/200").c_str());
    ASSERT_GE(callee.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_RINGING; }), calleeFrom), 0);
    const int ring = callee.client.playSound(Tone(-1), true);
    EXPECT_EQ(callee.client.selectCall(0), 0); // answers the ringing call
    ASSERT_GE(caller.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_COMPLETE; }), callerFrom), 0);
    callee.client.stopSound(ring);

    for (Clock clock(seconds); !clock.Over();) {
        const int beep = caller.client.playSound(Tone(2), false);
        caller.client.sendText("tsan");
        iaxc_session_stats stats{};
        stats.size = 16;
        caller.client.getNetstats(0, &stats);
        callee.client.inputLevelGet();
        callee.client.outputLevelGet();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        caller.client.stopSound(beep);
        callee.client.sendDtmf('5');
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    iaxc_session_stats stats{};
    stats.size = 16;
    ASSERT_EQ(caller.client.getNetstats(0, &stats), 0);
    EXPECT_GT(stats.framesReceived, 0) << "no voice came back";

    caller.client.dumpCall();
    EXPECT_GE(callee.recorder.waitFor(state(0, [](int s) { return s == IAXC_CALL_STATE_FREE; }), calleeFrom), 0);
    EXPECT_GE(caller.recorder.waitFor(state(0, [](int s) { return s == IAXC_CALL_STATE_FREE; }), callerFrom), 0);
}

TEST(TsanVoice, TwoLibrariesCallSoundsAndRestartOfTheProcessingThreads)
{
    Side alice;
    Side bob;
    alice.client.setCallerId("Alice", "100");
    OneCall(alice, bob, 2.0);
    // Restart of both processing threads, then a call the other way.
    for (Side* side : {&alice, &bob}) {
        EXPECT_EQ(side->client.stopProcessingThread(), 0);
        EXPECT_EQ(side->client.startProcessingThread(), 0);
    }
    OneCall(bob, alice, 1.0);
}

// What the phone engine reported, on the GUI thread.
struct EngineReports
{
    explicit EngineReports(CIax& engine)
    {
        QObject::connect(&engine, &voip::SignalVoipConnected, [this](int, bool, bool) { ++connected; });
        QObject::connect(&engine, &voip::SignalVoipDisconnected, [this](int, bool) { ++disconnected; });
        QObject::connect(&engine, &voip::SignalVoipInRinging,
                         [this](int, bool ringing, QString, QString, QString) { ringingIn += ringing ? 1 : 0; });
    }
    int connected = 0;
    int disconnected = 0;
    int ringingIn = 0;
};

// One outgoing and one incoming call of the engine against the library `peer`.
void EngineCalls(CIax& engine, EngineReports& reports, Side& peer, double seconds)
{
    const size_t peerFrom = peer.recorder.size();
    const int connected = reports.connected;
    const int disconnected = reports.disconnected;
    engine.SlotVoipDial(QString(), QStringLiteral("200"), QStringLiteral("127.0.0.1:%1").arg(peer.client.boundPort()),
                        0, eSpeedHigh, false);
    const auto runEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
    ASSERT_GE(peer.recorder.waitFor(state(0, [](int s) { return s & IAXC_CALL_STATE_RINGING; }), peerFrom, runEvents), 0);
    EXPECT_EQ(peer.client.selectCall(0), 0); // answers
    ASSERT_TRUE(telarix::tsan::SpinEvents([&] { return reports.connected > connected; }, 60));
    for (Clock clock(seconds); !clock.Over();) {
        engine.SlotVoipSendText(0, QStringLiteral("tsan"));
        engine.SlotVoipSendTone(0, ETone(1));
        telarix::tsan::RunEvents(0.1);
    }
    engine.SlotVoipHangUp(0);
    ASSERT_TRUE(telarix::tsan::SpinEvents([&] { return reports.disconnected > disconnected; }, 60));

    // The peer calls the engine; the engine answers; the peer hangs up.
    const int ringing = reports.ringingIn;
    peer.client.call(("127.0.0.1:" + std::to_string(IaxClient::process().boundPort()) + "/300").c_str());
    ASSERT_TRUE(telarix::tsan::SpinEvents([&] { return reports.ringingIn > ringing; }, 60));
    engine.SlotVoipAccept(0, eSpeedHigh, QString());
    ASSERT_TRUE(telarix::tsan::SpinEvents([&] { return reports.connected > connected + 1; }, 60));
    telarix::tsan::RunEvents(seconds / 2);
    peer.client.dumpCall();
    ASSERT_TRUE(telarix::tsan::SpinEvents([&] { return reports.disconnected > disconnected + 1; }, 60));
}

TEST(TsanVoice, PhoneEngineCallsOutAndInAndIsReinitialised)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), 0);
    CIax::SetLibraryAudioType(IAXC_AUDIO_FILE);
    {
        Side peer;
        CIax engine;
        EngineReports reports(engine);
        ASSERT_GE(engine.Initialize(), 0);
        EngineCalls(engine, reports, peer, 1.0);
        // Restart: shutdown stops the library's thread and the ringer thread, initialisation
        // brings both back.
        EXPECT_GE(engine.Shutdown(), 0);
        ASSERT_GE(engine.Initialize(), 0);
        EngineCalls(engine, reports, peer, 0.5);
        EXPECT_GE(engine.Shutdown(), 0);
    }
    SettingsClose();
}

} // namespace
