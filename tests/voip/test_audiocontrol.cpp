// The device side of the voice library (AudioControl) on a device driver the test holds: a
// device that stops passing buffers, whose streams never finish closing, that comes back; the
// library's requests meanwhile; and the end of a library whose device never answers. The
// watchdog's clock is the test's.

#include "voip/audiocontrol.h"
#include "voip/iaxclient.h"
#include "test_iax2support.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace telarix::voip;
using telarix::voip::test::Peer;
using telarix::voip::test::Recorder;

namespace {

constexpr auto kLong = std::chrono::seconds(60);

// What the test sees of and does to its device, shared with the driver, which the control may
// keep for the rest of the process.
struct DeviceScript
{
    std::mutex mutex;
    std::condition_variable changed;
    bool none = false;      // the machine has no sound device at all
    bool works = true;      // openings succeed
    bool closeHangs = false; // closing released streams waits for `unblock`
    bool openHangs = false;  // an opening waits for `unblock`
    bool prepareHangs = false; // reading the devices waits for `unblock`
    bool soundHeld = false;  // a sound plays, and holds the streams, for as long as this is set
    std::thread::id preparedOn; // the thread of the last preparation
    bool unblock = false;
    bool running = false;
    int opensStarted = 0;
    int closesStarted = 0;
    int closesDone = 0;
    int destroys = 0;
    // Devices of each opening, in order, and whether it worked.
    std::vector<std::array<int, 4>> openings;
    std::atomic<int64_t> passes{0};
    std::atomic<bool> ended{false};

    template <typename Predicate>
    bool waitUntil(Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kLong, predicate);
    }
};

class ScriptedDevice : public FileAudioDriver
{
public:
    explicit ScriptedDevice(std::shared_ptr<DeviceScript> script) : m_script(std::move(script)) {}

    int prepare(int) override
    {
        std::unique_lock<std::mutex> lock(m_script->mutex);
        m_script->preparedOn = std::this_thread::get_id();
        if (m_script->prepareHangs)
            m_script->changed.wait(lock, [this] { return m_script->unblock; });
        if (m_script->none) {
            m_input = m_output = m_ring = -1;
            return 0;
        }
        m_input = m_output = m_ring = 0;
        m_devices = {{"card", AudioDevice::Input | AudioDevice::Output | AudioDevice::DefaultInput | AudioDevice::DefaultOutput, 0},
                     {"headset", AudioDevice::Input | AudioDevice::Output, 1},
                     {"speakers", AudioDevice::Output, 2}};
        return 0;
    }
    int initialize(int rate) override { return prepare(rate); }
    int selectDevices(int input, int output, int ring) override
    {
        m_input = input;
        m_output = output;
        m_ring = ring;
        return start();
    }
    int selectedDevices(int* input, int* output, int* ring) override
    {
        *input = m_input;
        *output = m_output;
        *ring = m_ring;
        return 0;
    }
    int start() override
    {
        std::unique_lock<std::mutex> lock(m_script->mutex);
        if (m_script->running)
            return 0;
        ++m_script->opensStarted;
        m_script->changed.notify_all();
        if (m_script->openHangs)
            m_script->changed.wait(lock, [this] { return m_script->unblock; });
        const bool works = m_script->works;
        m_script->openings.push_back({m_input, m_output, m_ring, works ? 1 : 0});
        m_script->running = works;
        m_script->ended = false;
        m_script->changed.notify_all();
        return works ? 0 : -1;
    }
    int stop() override { return releaseStreams() ? 0 : 1; }
    std::function<void()> releaseStreams() override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        if (!m_script->running)
            return {};
        m_script->running = false;
        return [script = m_script] {
            std::unique_lock<std::mutex> lock(script->mutex);
            ++script->closesStarted;
            script->changed.notify_all();
            if (script->closeHangs)
                script->changed.wait(lock, [&] { return script->unblock; });
            ++script->closesDone;
            script->changed.notify_all();
        };
    }
    bool soundsPlaying() override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        return m_script->soundHeld;
    }
    int64_t streamPasses() const override { return m_script->passes.load(); }
    bool streamStopped() override { return m_script->ended.load(); }
    int destroy() override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        ++m_script->destroys;
        m_script->changed.notify_all();
        return 0;
    }

private:
    std::shared_ptr<DeviceScript> m_script;
    int m_input = 0, m_output = 0, m_ring = 0;
};

// The notices a control gave, for the test thread to wait on.
class Notices
{
public:
    void operator()(DeviceNotice notice)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back(notice);
        m_changed.notify_all();
    }
    bool waitCount(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kLong, [&] { return m_seen.size() >= count; });
    }
    std::vector<DeviceNotice> seen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DeviceNotice> m_seen;
};

// Runs `call` on a thread of its own; true when it returned within the generous limit, which
// only a call that waits for the device misses.
template <typename Call>
bool returns(Call call)
{
    auto done = std::async(std::launch::async, call);
    return done.wait_for(kLong) == std::future_status::ready;
}

struct Fixture
{
    std::shared_ptr<DeviceScript> script = std::make_shared<DeviceScript>();
    std::atomic<int64_t> now{1000};
    Notices notices;
    std::unique_ptr<AudioControl> control;

    explicit Fixture(AudioTiming timing = {10, 3000, 2000, 200, 60000})
    {
        control = std::make_unique<AudioControl>(std::make_unique<ScriptedDevice>(script), [this] { return now.load(); },
                                                 timing);
        control->setDeviceNotice([this](DeviceNotice n) { notices(n); });
    }
    // Moves the watchdog's clock and waits until the control has looked at everything as it is
    // then (one look begun afterwards, and finished).
    void advance(int64_t ms)
    {
        now += ms;
        const uint64_t ticket = control->poke();
        EXPECT_TRUE(QTest::qWaitFor([&] { return control->looked(ticket); }, 60000));
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(script->mutex);
        script->unblock = true;
        script->changed.notify_all();
    }
};

} // namespace

TEST(AudioControl, ALostDeviceIsToldOnceAndOpenedAgainWhileItsCloseHangs)
{
    Fixture f;
    ASSERT_EQ(f.control->initialize(8000), 0);
    ASSERT_EQ(f.control->devices().size(), 3u);
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running; }));
    // The user's choice: the headset.
    ASSERT_EQ(f.control->selectDevices(1, 1, 2), 0);
    EXPECT_EQ(f.control->selectDevices(1, 7, 2), -1) << "a device the list does not offer";
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running && f.script->openings.back()[0] == 1; }));
    // Buffers pass: a quiet stretch shorter than the limit after each is no loss.
    for (int i = 0; i < 3; ++i) {
        f.script->passes += 5;
        f.advance(2500);
    }
    EXPECT_TRUE(f.notices.seen().empty());

    // The sound server dies: no buffer passes any more, closing the streams never returns, and
    // the device cannot be opened.
    int closed = 0;
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        f.script->closeHangs = true;
        f.script->works = false;
        closed = f.script->closesDone;
    }
    f.advance(3000);
    ASSERT_TRUE(f.notices.waitCount(1));
    EXPECT_EQ(f.notices.seen(), std::vector<DeviceNotice>{DeviceNotice::Lost});
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->closesStarted == closed + 1; }));
    EXPECT_EQ(f.script->closesDone, closed);

    // Meanwhile every request of the library is answered at once.
    EXPECT_TRUE(returns([&] {
        EXPECT_EQ(f.control->isRunning(), 1);
        int in = -1, out = -1, ring = -1;
        f.control->selectedDevices(&in, &out, &ring);
        EXPECT_EQ(in, 1);
        EXPECT_EQ(ring, 2);
        EXPECT_EQ(f.control->start(), 0);
    })) << "a request of the library waited for the device";

    // Each retry tries the chosen devices, then the default ones; none works yet.
    f.advance(0);
    size_t before = 0;
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        before = f.script->openings.size();
    }
    f.advance(2000);
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->openings.size() >= before + 2; }));
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        EXPECT_EQ(f.script->openings[before], (std::array<int, 4>{1, 1, 2, 0}));
        EXPECT_EQ(f.script->openings[before + 1], (std::array<int, 4>{0, 0, 0, 0}));
        f.script->works = true;
    }
    // The pause after a failed retry is twice the one before.
    f.advance(4000);
    ASSERT_TRUE(f.notices.waitCount(2));
    EXPECT_EQ(f.notices.seen(), (std::vector<DeviceNotice>{DeviceNotice::Lost, DeviceNotice::Restored}));
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        EXPECT_EQ(f.script->openings.back(), (std::array<int, 4>{1, 1, 2, 1})) << "back on the chosen devices";
    }
    EXPECT_TRUE(f.control->streamsOpen());
    EXPECT_EQ(f.control->closesPending(), 1);

    // A stream that ends by itself is lost at once, without waiting for the limit; a loss that
    // follows the restore is told again, once.
    f.script->ended = true;
    f.control->poke();
    ASSERT_TRUE(f.notices.waitCount(3));
    EXPECT_EQ(f.notices.seen().back(), DeviceNotice::Lost);

    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        f.script->unblock = true;
        f.script->changed.notify_all();
    }
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->closesDone == f.script->closesStarted; }));
    QTRY_VERIFY_WITH_TIMEOUT(f.control->closesPending() == 0, 60000);
    ASSERT_TRUE(returns([&] { f.control->destroy(); }));
    EXPECT_EQ(f.script->destroys, 1);
    EXPECT_EQ(f.notices.seen().size(), 3u);
}

// A device that cannot be opened when it is wanted is told at once and tried again (the chosen
// devices, then the default ones) for as long as it is wanted, with no limit on the attempts;
// once it opens its return is told. Once nothing wants it, the failure is forgotten: the next
// request that opens it at once hears of no loss, and of the return only, which the library
// drops unless a call heard of the loss.
TEST(AudioControl, ADeviceThatCannotBeOpenedIsTriedAgainWhileWanted)
{
    Fixture f;
    f.script->works = false;
    ASSERT_EQ(f.control->initialize(8000), 0);
    ASSERT_TRUE(f.notices.waitCount(1));
    EXPECT_EQ(f.notices.seen(), std::vector<DeviceNotice>{DeviceNotice::StartFailed});
    ASSERT_EQ(f.control->selectDevices(1, 1, 2), 0);
    // Many more attempts than any former limit, none told again (each step is past the longest
    // pause between attempts).
    for (int i = 0; i < 12; ++i)
        f.advance(30000);
    size_t tries = 0;
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        tries = f.script->openings.size();
        ASSERT_GE(tries, 12u);
        EXPECT_EQ(f.script->openings.back(), (std::array<int, 4>{0, 0, 0, 0})) << "the default devices after the chosen";
        EXPECT_EQ(f.script->openings[tries - 2], (std::array<int, 4>{1, 1, 2, 0}));
        f.script->works = true;
    }
    f.advance(30000);
    ASSERT_TRUE(f.notices.waitCount(2));
    EXPECT_EQ(f.notices.seen(), (std::vector<DeviceNotice>{DeviceNotice::StartFailed, DeviceNotice::Restored}));
    EXPECT_TRUE(f.control->streamsOpen());

    // Failing again, then wanted no more: the next request that opens it hears of no loss.
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        f.script->works = false;
    }
    f.script->ended = true;
    f.control->poke();
    ASSERT_TRUE(f.notices.waitCount(3));
    EXPECT_EQ(f.notices.seen().back(), DeviceNotice::Lost);
    ASSERT_EQ(f.control->stop(), 0);
    f.advance(0);
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        f.script->works = true;
    }
    ASSERT_EQ(f.control->start(), 0);
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running; }));
    f.advance(2000);
    EXPECT_EQ(f.notices.seen(), (std::vector<DeviceNotice>{DeviceNotice::StartFailed, DeviceNotice::Restored,
                                                           DeviceNotice::Lost, DeviceNotice::Restored}))
        << "a loss told again, or the return of the one told missing";
    EXPECT_FALSE(f.control->failing());
    ASSERT_TRUE(returns([&] { f.control->destroy(); }));
}

// A ring whose device cannot be opened ends as its call is answered, and the call, told of the
// failure through failing(), asks for the device again: whether the device thread saw the
// streams unwanted between the two requests or took the call for a new request only, the
// opening that works once the server is back tells the return, which the call was owed.
TEST(AudioControl, AFailureReadByTheNextRequestIsFollowedByItsReturn)
{
    for (const bool threadSawTheStop : {true, false}) {
        SCOPED_TRACE(threadSawTheStop ? "the thread saw the streams unwanted" : "stopped and started again at once");
        Fixture f;
        f.script->works = false;
        ASSERT_EQ(f.control->initialize(8000), 0);
        ASSERT_TRUE(f.notices.waitCount(1));
        ASSERT_TRUE(f.control->failing()) << "the call would not hear of the failure";
        ASSERT_EQ(f.control->stop(), 0);
        if (threadSawTheStop)
            f.advance(0);
        {
            std::lock_guard<std::mutex> lock(f.script->mutex);
            f.script->works = true;
        }
        ASSERT_EQ(f.control->start(), 0);
        f.advance(0);
        ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running; }));
        ASSERT_TRUE(f.notices.waitCount(2)) << "the return was never told";
        EXPECT_EQ(f.notices.seen(), (std::vector<DeviceNotice>{DeviceNotice::StartFailed, DeviceNotice::Restored}));
        EXPECT_FALSE(f.control->failing());
        ASSERT_TRUE(returns([&] { f.control->destroy(); }));
    }
}

// A ring whose device cannot be opened ends as its call is answered, and the call asks for the
// device again before the device thread has looked: the call is told that the device cannot be
// opened, as the ring was (the thread kept the ring's failure, and the call heard nothing). The
// new request may be a start or a choice of devices (the phone turns the ringer's device on and
// off), either of which turns the streams on.
TEST(AudioControl, ANewRequestIsToldOfAFailureThatTheRequestBeforeItWasToldOf)
{
    const struct
    {
        const char* name;
        bool selects;
    } cases[] = {{"a start", false}, {"a choice of devices", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.script->works = false;
        ASSERT_EQ(f.control->initialize(8000), 0);
        ASSERT_TRUE(f.notices.waitCount(1));
        for (int round = 2; round <= 4; ++round) {
            ASSERT_EQ(f.control->stop(), 0);
            ASSERT_EQ(c.selects ? f.control->selectDevices(0, 0, 0) : f.control->start(), 0);
            f.advance(2000);
            ASSERT_TRUE(f.notices.waitCount(size_t(round))) << "request " << round << " was not told";
            EXPECT_EQ(f.notices.seen().back(), DeviceNotice::StartFailed);
        }
        ASSERT_TRUE(returns([&] { f.control->destroy(); }));
    }
}

// A call ends and the next request begins while the device thread is in a device call (opening
// the devices the user chose): the thread never sees the streams unwanted. The new request gets
// streams of its own, not those of the request that ended, which may belong to a sound server
// that died under them.
TEST(AudioControl, ANewRequestOpensItsOwnStreamsThoughTheThreadMissedTheEndOfTheOneBefore)
{
    Fixture f;
    ASSERT_EQ(f.control->initialize(8000), 0);
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running; }));
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        f.script->openHangs = true;
    }
    ASSERT_EQ(f.control->selectDevices(1, 1, 1), 0);
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->opensStarted == 2; }));
    ASSERT_EQ(f.control->stop(), 0);
    ASSERT_EQ(f.control->start(), 0);
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        f.script->unblock = true;
        f.script->changed.notify_all();
    }
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->openings.size() >= 2; }));
    f.advance(0);
    std::lock_guard<std::mutex> lock(f.script->mutex);
    EXPECT_EQ(f.script->openings.size(), 3u) << "the new request kept the streams of the one before";
    EXPECT_EQ(f.script->closesStarted, 2);
    EXPECT_TRUE(f.script->running);
}

// A device thread left behind by destroy returns from its device call after its owner is gone:
// nothing it does then reaches the owner (AddressSanitizer reports any call into the freed
// owner). The opening fails, which the owner would be told, and the driver logs and may give
// its fatal message.
TEST(AudioControl, AThreadLeftBehindNeverCallsItsOwner)
{
    struct Owner
    {
        std::atomic<int> noticed{0};
        std::atomic<int> fatal{0};
        std::atomic<int> notified{0};
        VoiceLog log;
    };
    auto owner = std::make_unique<Owner>();
    auto script = std::make_shared<DeviceScript>();
    script->openHangs = true;
    script->works = false;
    auto control = std::make_unique<AudioControl>(std::make_unique<ScriptedDevice>(script), nullptr,
                                                  AudioTiming{10, 3000, 2000, 200, 300});
    Owner* o = owner.get();
    control->setDeviceNotice([o](DeviceNotice) { ++o->noticed; });
    control->setFatalMessage([o](const char*) { ++o->fatal; });
    control->setInputNotify([o](size_t) { ++o->notified; });
    o->log.info = [](const char*) {};
    control->setLog(&o->log);
    ASSERT_EQ(control->initialize(8000), 0);
    ASSERT_TRUE(script->waitUntil([&] { return script->opensStarted == 1; }));
    ASSERT_TRUE(returns([&] { control->destroy(); })) << "destroy waited for the device";
    control.reset();
    owner.reset();
    {
        std::lock_guard<std::mutex> lock(script->mutex);
        script->unblock = true;
        script->changed.notify_all();
    }
    // The thread ends the driver once its opening has returned and failed.
    EXPECT_TRUE(script->waitUntil([&] { return script->destroys == 1; }));
}

// A machine without sound devices: the library starts all the same and tries no stream; what
// wants sound is told at once, and a device that appears meanwhile is found, told, and used,
// without a new start.
TEST(AudioControl, ADeviceThatAppearsLaterIsUsedWithoutANewStart)
{
    Fixture f;
    f.script->none = true;
    ASSERT_EQ(f.control->initialize(8000), 0);
    EXPECT_TRUE(f.control->devices().empty());
    ASSERT_TRUE(f.notices.waitCount(1));
    EXPECT_EQ(f.notices.seen(), std::vector<DeviceNotice>{DeviceNotice::StartFailed});
    EXPECT_EQ(f.control->selectDevices(0, 0, 0), -1) << "a device the list does not offer";
    f.advance(2000);
    EXPECT_EQ(f.notices.seen().size(), 1u);
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        EXPECT_EQ(f.script->opensStarted, 0);
        f.script->none = false;
    }
    // The pause after a failed retry is twice the one before.
    f.advance(4000);
    ASSERT_TRUE(f.notices.waitCount(3));
    EXPECT_EQ(f.notices.seen(), (std::vector<DeviceNotice>{DeviceNotice::StartFailed, DeviceNotice::DevicesChanged,
                                                           DeviceNotice::Restored}));
    EXPECT_EQ(f.control->devices().size(), 3u);
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running; }));
    EXPECT_EQ(f.control->selectDevices(1, 1, 2), 0);
    ASSERT_TRUE(returns([&] { f.control->destroy(); }));
}

// The driver's devices are read on the device thread, never on the library's caller, and a
// reading that hangs (a sound server's plug-in that does not answer) holds up the start only
// for a bounded time; the list that comes later is told, and the streams start.
TEST(AudioControl, DevicesAreReadOnTheDeviceThreadAndALateListIsTold)
{
    Fixture f({10, 3000, 2000, 200, 60000, 100});
    f.script->prepareHangs = true;
    ASSERT_TRUE(returns([&] { EXPECT_EQ(f.control->initialize(8000), 0); })) << "the start waited for the device";
    EXPECT_TRUE(f.control->devices().empty());
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        EXPECT_NE(f.script->preparedOn, std::this_thread::get_id());
        f.script->unblock = true;
        f.script->changed.notify_all();
    }
    ASSERT_TRUE(f.notices.waitCount(1));
    EXPECT_EQ(f.notices.seen(), std::vector<DeviceNotice>{DeviceNotice::DevicesChanged});
    EXPECT_EQ(f.control->devices().size(), 3u);
    ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running; }));
    ASSERT_TRUE(returns([&] { f.control->destroy(); }));
}

// The end of the library is bounded whatever the device does: an opening that never returns
// is left behind, and so is a driver whose streams never closed (it is not ended, which would
// wait for them once more).
TEST(AudioControl, TheEndDoesNotWaitForADeviceThatNeverAnswers)
{
    for (const bool openHangs : {true, false}) {
        SCOPED_TRACE(openHangs ? "an opening hangs" : "a close hangs");
        Fixture f({10, 3000, 2000, 200, 300});
        f.script->openHangs = openHangs;
        f.script->closeHangs = !openHangs;
        ASSERT_EQ(f.control->initialize(8000), 0);
        if (openHangs)
            ASSERT_TRUE(f.script->waitUntil([&] { return f.script->opensStarted == 1; }));
        else
            ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running; }));
        ASSERT_TRUE(returns([&] { f.control->destroy(); })) << "destroy waited for the device";
        if (!openHangs) {
            EXPECT_TRUE(f.script->waitUntil([&] { return f.script->closesStarted == 1; }));
            EXPECT_EQ(f.script->destroys, 0) << "the driver was ended while its streams were still closing";
        }
        f.control.reset();
        // The device answers at last: whatever was left behind finishes on its own.
        {
            std::lock_guard<std::mutex> lock(f.script->mutex);
            f.script->unblock = true;
            f.script->changed.notify_all();
        }
        if (openHangs)
            EXPECT_TRUE(f.script->waitUntil([&] { return f.script->destroys == 1; }));
        else
            EXPECT_TRUE(f.script->waitUntil([&] { return f.script->closesDone == 1; }));
    }
}

// The library over a device whose streams never finish closing: the hang-up ends the call at
// once, the next call is placed and answered, and stopping the library does not wait either.
TEST(AudioControl, HangingUpDoesNotWaitForTheDevice)
{
    auto script = std::make_shared<DeviceScript>();
    script->closeHangs = true;
    Recorder recorder;
    IaxClient client({}, [&](int) {
        return std::make_unique<AudioControl>(std::make_unique<ScriptedDevice>(script), nullptr,
                                              AudioTiming{10, 3000, 2000, 200, 300});
    });
    client.setEventCallback([&recorder](const iaxc_event& e) { return recorder(e); });
    client.setPreferredSourceUdpPort(-1);
    ASSERT_EQ(client.initialize(1, 1), 0);
    ASSERT_EQ(client.startProcessingThread(), 0);
    Peer peer({"--mode", "answer"});
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const size_t mark = recorder.size();
        int closes = 0;
        {
            std::lock_guard<std::mutex> lock(script->mutex);
            closes = script->closesStarted;
        }
        client.call(("127.0.0.1:" + std::to_string(peer.port) + "/100").c_str());
        ASSERT_GE(recorder.waitFor(telarix::voip::test::state(0, [](int s) { return (s & IAXC_CALL_STATE_COMPLETE) != 0; }),
                                   mark),
                  0);
        ASSERT_TRUE(script->waitUntil([&] { return script->running; }));
        const size_t before = recorder.size();
        ASSERT_TRUE(returns([&] { client.dumpCall(); })) << "the hang-up waited for the device";
        EXPECT_GE(recorder.waitFor(telarix::voip::test::state(0, [](int s) { return s == 0; }), before), 0);
        EXPECT_FALSE(peer.waitLine("RX HANGUP").isEmpty());
        // With no call, the processing thread asks for the streams to stop: their close hangs.
        ASSERT_TRUE(script->waitUntil([&] { return script->closesStarted > closes; }));
    }
    EXPECT_EQ(script->closesDone, 0);
    ASSERT_TRUE(returns([&] {
        client.stopProcessingThread();
        client.shutdown();
    })) << "the end of the library waited for the device";
    std::lock_guard<std::mutex> lock(script->mutex);
    script->unblock = true;
    script->changed.notify_all();
}

// A call whose device cannot be opened hears of it as of a device lost during the call, and of
// its return once it opens; neither reaches the call as a text.
TEST(AudioControl, ACallWhoseDeviceCannotBeOpenedHearsOfALossAndTheReturn)
{
    auto script = std::make_shared<DeviceScript>();
    script->works = false;
    Recorder recorder;
    IaxClient client({}, [&](int) {
        return std::make_unique<AudioControl>(std::make_unique<ScriptedDevice>(script), nullptr,
                                              AudioTiming{10, 3000, 50, 200, 300, 3000, 4000, 1000});
    });
    client.setEventCallback([&recorder](const iaxc_event& e) { return recorder(e); });
    client.setPreferredSourceUdpPort(-1);
    ASSERT_EQ(client.initialize(1, 1), 0);
    ASSERT_EQ(client.startProcessingThread(), 0);
    Peer peer({"--mode", "answer"});
    auto audio = [](int lost) {
        return [lost](const iaxc_event& e) { return e.type == IAXC_EVENT_AUDIO_STATE && e.ev.audio.lost == lost; };
    };
    const size_t mark = recorder.size();
    client.call(("127.0.0.1:" + std::to_string(peer.port) + "/100").c_str());
    ASSERT_GE(recorder.waitFor(telarix::voip::test::state(0, [](int s) { return (s & IAXC_CALL_STATE_COMPLETE) != 0; }),
                               mark),
              0);
    const int lost = recorder.waitFor(audio(1), mark);
    ASSERT_GE(lost, 0) << "the call was not told that its device is missing";
    {
        std::lock_guard<std::mutex> lock(script->mutex);
        script->works = true;
        script->changed.notify_all();
    }
    EXPECT_GE(recorder.waitFor(audio(0), size_t(lost)), 0) << "the return of the device was not told";
    for (const iaxc_event& e : recorder.events()) {
        if (e.type == IAXC_EVENT_TEXT)
            EXPECT_EQ(std::string(e.ev.text.message).find("audio"), std::string::npos) << e.ev.text.message;
    }
    int losses = 0;
    for (const iaxc_event& e : recorder.events())
        losses += e.type == IAXC_EVENT_AUDIO_STATE && e.ev.audio.lost == 1 ? 1 : 0;
    EXPECT_EQ(losses, 1) << "told more than once";
    client.dumpCall();
    client.stopProcessingThread();
    client.shutdown();
}

namespace {

// A device that has failed, and whose return comes the moment after the library has read that
// it fails, before the library has told the call: as the device thread's opening that works
// would, it stops failing and tells the return.
class ReturningDevice : public FileAudioDriver
{
public:
    void setDeviceNotice(std::function<void(DeviceNotice)> notice) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notice = std::move(notice);
    }
    bool failing() override
    {
        std::function<void(DeviceNotice)> notice;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_failing)
                return false;
            m_failing = false;
            notice = m_notice;
        }
        if (notice)
            notice(DeviceNotice::Restored);
        return true;
    }

private:
    std::mutex m_mutex;
    std::function<void(DeviceNotice)> m_notice;
    bool m_failing = true;
};

} // namespace

// A return that comes between the library's reading of the failure and its telling the call is
// not lost: the call hears of the loss and then of the return, and ends hearing the device works.
TEST(AudioControl, AReturnBetweenReadingTheFailureAndTellingTheCallIsTold)
{
    Recorder recorder;
    IaxClient client({}, [](int) { return std::make_unique<ReturningDevice>(); });
    client.setEventCallback([&recorder](const iaxc_event& e) { return recorder(e); });
    client.setPreferredSourceUdpPort(-1);
    ASSERT_EQ(client.initialize(IAXC_AUDIO_FILE, 1), 0);
    ASSERT_EQ(client.startProcessingThread(), 0);
    Peer peer({"--mode", "answer"});
    auto audio = [](int lost) {
        return [lost](const iaxc_event& e) { return e.type == IAXC_EVENT_AUDIO_STATE && e.ev.audio.lost == lost; };
    };
    const size_t mark = recorder.size();
    client.call(("127.0.0.1:" + std::to_string(peer.port) + "/100").c_str());
    const int lost = recorder.waitFor(audio(1), mark);
    ASSERT_GE(lost, 0) << "the call was not told of the failure it read";
    EXPECT_GE(recorder.waitFor(audio(0), size_t(lost)), 0) << "the return was dropped";
    std::vector<int> told;
    for (const iaxc_event& e : recorder.events())
        if (e.type == IAXC_EVENT_AUDIO_STATE)
            told.push_back(e.ev.audio.lost);
    EXPECT_EQ(told, (std::vector<int>{1, 0}));
    client.dumpCall();
    client.stopProcessingThread();
    client.shutdown();
}

// An opening that does not return (a sound server that stopped without going away) is told as a
// loss once it has taken longer than the limit, by a watchdog the hang does not hold; when it
// returns and works, the return is told, and when it returns failing, the device is tried again
// and its return told once it opens. An opening that returns in time is no news.
TEST(AudioControl, AnOpeningThatHangsIsToldWhileItHangsAndItsReturnAfterIt)
{
    const struct
    {
        const char* name;
        int64_t hangMs;  // on the watchdog's clock
        bool worksAfter; // the opening that hung returns working
        std::vector<DeviceNotice> told;
    } cases[] = {
        {"returns in time", 3000, true, {}},
        {"hangs, then works", 4000, true, {DeviceNotice::Lost, DeviceNotice::Restored}},
        {"hangs, then fails and works later", 60000, false, {DeviceNotice::Lost, DeviceNotice::Restored}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_EQ(f.control->initialize(8000), 0);
        ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running; }));
        ASSERT_EQ(f.control->stop(), 0);
        f.advance(0);
        {
            std::lock_guard<std::mutex> lock(f.script->mutex);
            f.script->openHangs = true;
            f.script->works = c.worksAfter;
        }
        // A call asks for the device; its opening hangs.
        ASSERT_EQ(f.control->start(), 0);
        ASSERT_TRUE(f.script->waitUntil([&] { return f.script->opensStarted == 2; }));
        ASSERT_TRUE(f.control->deviceCallUnderWay());
        f.now += c.hangMs;
        f.control->poke();
        if (!c.told.empty()) {
            ASSERT_TRUE(f.notices.waitCount(1)) << "the hang was not told while it lasts";
            EXPECT_EQ(f.notices.seen().front(), DeviceNotice::Lost);
            EXPECT_TRUE(f.control->failing());
            EXPECT_TRUE(f.control->deviceCallUnderWay());
        }
        const uint64_t calls = f.control->deviceCalls();
        f.release();
        if (!c.worksAfter) {
            // The failed opening is told no second time; the retry opens the device.
            ASSERT_TRUE(f.script->waitUntil([&] { return f.script->openings.size() == 2; }));
            f.advance(0);
            EXPECT_EQ(f.notices.seen().size(), 1u);
            std::lock_guard<std::mutex> lock(f.script->mutex);
            f.script->works = true;
        }
        f.advance(c.worksAfter ? 0 : 2000);
        ASSERT_TRUE(f.script->waitUntil([&] { return f.script->running; }));
        f.advance(0);
        EXPECT_EQ(f.notices.seen(), c.told);
        EXPECT_FALSE(f.control->failing());
        EXPECT_GE(f.control->deviceCalls(), calls);
        ASSERT_TRUE(returns([&] { f.control->destroy(); }));
    }
}

// The device thread sleeps while nothing is due: with no device wanted, and with a wanted device
// whose next attempt is far off, it makes no look at all while a control with open streams, on
// the same one-millisecond tick, makes hundreds. Attempts to open a device that does not work
// come further and further apart, up to the longest pause, and a device that works again is
// used within that pause.
TEST(AudioControl, TheDeviceThreadSleepsWhileNothingIsDueAndItsRetriesBackOff)
{
    const AudioTiming fast{1, 3000, 2000, 200, 60000, 3000, 4000, 16000};
    Fixture ticking(fast);
    ASSERT_EQ(ticking.control->initialize(8000), 0);
    ASSERT_TRUE(ticking.script->waitUntil([&] { return ticking.script->running; }));

    Fixture unwanted(fast);
    ASSERT_EQ(unwanted.control->initialize(8000), 0);
    ASSERT_TRUE(unwanted.script->waitUntil([&] { return unwanted.script->running; }));
    ASSERT_EQ(unwanted.control->stop(), 0);
    unwanted.advance(0);
    ASSERT_FALSE(unwanted.control->streamsOpen());

    Fixture retrying({1, 3000, 600000, 200, 60000});
    retrying.script->works = false;
    ASSERT_EQ(retrying.control->initialize(8000), 0);
    ASSERT_TRUE(retrying.notices.waitCount(1));
    retrying.advance(0);

    const uint64_t unwantedLooks = unwanted.control->looks();
    const uint64_t retryingLooks = retrying.control->looks();
    const uint64_t tickingLooks = ticking.control->looks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticking.control->looks() >= tickingLooks + 300; }, 120000));
    EXPECT_EQ(unwanted.control->looks(), unwantedLooks) << "woke with no device wanted";
    EXPECT_EQ(retrying.control->looks(), retryingLooks) << "woke before its next attempt was due";

    // Back-off: a device that never opens, over two minutes of the watchdog's clock in steps of
    // a second, is tried at 2, 6, 14, 30, 46, ... s (pauses 2, 4, 8, 16, 16 s), not every 2 s.
    Fixture f(fast);
    f.script->works = false;
    ASSERT_EQ(f.control->initialize(8000), 0);
    ASSERT_TRUE(f.notices.waitCount(1));
    for (int second = 0; second < 120; ++second)
        f.advance(1000);
    {
        std::lock_guard<std::mutex> lock(f.script->mutex);
        // The first opening, then one each at 2, 6, 14, 30, 46, 62, 78, 94, 110 s.
        EXPECT_EQ(f.script->openings.size(), 10u);
        f.script->works = true;
    }
    f.advance(16000);
    ASSERT_TRUE(f.notices.waitCount(2));
    EXPECT_EQ(f.notices.seen(), (std::vector<DeviceNotice>{DeviceNotice::StartFailed, DeviceNotice::Restored}));
    for (Fixture* each : {&ticking, &unwanted, &retrying, &f})
        ASSERT_TRUE(returns([&] { each->control->destroy(); }));
}

// A call whose sound device hangs in its opening (a sound server stopped before the call) is told
// that it has no sound while the opening hangs, though the device thread never returns to say so,
// and that it has sound again once the opening returns. A call that ends while the device still
// hangs, with a sound (its hang-up) keeping the device wanted, hears nothing of the device after
// its end.
TEST(AudioControl, ACallIsToldOfADeviceThatHangsAndNothingOutlivesTheCall)
{
    auto script = std::make_shared<DeviceScript>();
    script->openHangs = true;
    std::atomic<AudioControl*> control{nullptr};
    Recorder recorder;
    IaxClient client({}, [&](int) {
        auto made = std::make_unique<AudioControl>(std::make_unique<ScriptedDevice>(script), nullptr,
                                                   AudioTiming{10, 3000, 50, 200, 300, 3000, 100, 1000});
        control = made.get();
        return made;
    });
    client.setEventCallback([&recorder](const iaxc_event& e) { return recorder(e); });
    client.setPreferredSourceUdpPort(-1);
    ASSERT_EQ(client.initialize(1, 1), 0);
    ASSERT_EQ(client.startProcessingThread(), 0);
    Peer peer({"--mode", "answer"});
    auto audio = [](int lost) {
        return [lost](const iaxc_event& e) { return e.type == IAXC_EVENT_AUDIO_STATE && e.ev.audio.lost == lost; };
    };
    auto release = [&] {
        std::lock_guard<std::mutex> lock(script->mutex);
        script->unblock = true;
        script->changed.notify_all();
    };
    auto hangAgain = [&] {
        std::lock_guard<std::mutex> lock(script->mutex);
        script->unblock = false;
        script->running = false;
    };
    for (const bool endsWhileHung : {false, true}) {
        SCOPED_TRACE(endsWhileHung ? "the call ends while the device hangs" : "the device returns during the call");
        const size_t mark = recorder.size();
        client.call(("127.0.0.1:" + std::to_string(peer.port) + "/100").c_str());
        ASSERT_GE(recorder.waitFor(telarix::voip::test::state(0, [](int s) { return (s & IAXC_CALL_STATE_COMPLETE) != 0; }),
                                   mark),
                  0);
        const int lost = recorder.waitFor(audio(1), mark);
        ASSERT_GE(lost, 0) << "the call was not told that its device hangs";
        // In the second round the device was lost while running: the loss may be told before the
        // retry's opening, which then hangs, has begun.
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.load()->deviceCallUnderWay(); }, 60000));
        if (!endsWhileHung) {
            release();
            EXPECT_GE(recorder.waitFor(audio(0), size_t(lost)), 0) << "the return of the device was not told";
            ASSERT_TRUE(script->waitUntil([&] { return script->running; }));
            const size_t before = recorder.size();
            client.dumpCall();
            ASSERT_GE(recorder.waitFor(telarix::voip::test::state(0, [](int s) { return s == 0; }), before), 0);
            // The device thread has seen the end (no device call of its own under way).
            ASSERT_TRUE(QTest::qWaitFor([&] { return control.load()->looked(control.load()->poke()); }, 60000));
            hangAgain();
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(script->mutex);
            script->soundHeld = true;
        }
        const size_t before = recorder.size();
        client.dumpCall();
        ASSERT_GE(recorder.waitFor(telarix::voip::test::state(0, [](int s) { return s == 0; }), before), 0);
        EXPECT_FALSE(peer.waitLine("RX HANGUP").isEmpty());
        release();
        ASSERT_TRUE(script->waitUntil([&] { return script->running; }));
        const uint64_t ticket = control.load()->poke();
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.load()->looked(ticket); }, 60000));
        const std::vector<iaxc_event> events = recorder.events();
        for (size_t i = before; i < events.size(); ++i)
            EXPECT_FALSE(audio(0)(events[i])) << "the device's return was told after the call had ended";
    }
    client.stopProcessingThread();
    client.shutdown();
}
