#include "voip/portaudiodriver.h"
#include "voip/ringer.h"
#include "support/testsupport.h"
#include "fakemixer.h"
#include "voiptestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <map>

#include <alsa/asoundlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace telarix::voip;

namespace {

// PortAudio on ALSA with one extra device of the null plugin: it takes playback and gives
// silent capture without any sound card. The configuration is read at PortAudio's first
// initialisation in the process, so every test here uses the same one.
class VoipPortAudio : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString path = s_dir->filePath("asound.conf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A second null device serves as a ring device apart from the speaker.
        file.write("pcm.telarixnull {\n    type null\n    hint { show on description \"test null device\" }\n}\n"
                   "pcm.telarixring {\n    type null\n    hint { show on description \"test ring device\" }\n}\n");
        file.close();
        qputenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + path.toUtf8());
        // Another test may have loaded ALSA's configuration already: drop it so the next
        // user reads the file list above.
        snd_config_update_free_global();
        // No JACK server here: keep its client from trying to start one.
        qputenv("JACK_NO_START_SERVER", "1");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static int nullDevice(PortAudioDriver& driver, const char* name = "telarixnull")
    {
        for (const AudioDevice& device : driver.devices())
            if (device.name == name)
                return device.id;
        return -1;
    }

    static QTemporaryDir* s_dir;
};

QTemporaryDir* VoipPortAudio::s_dir = nullptr;

SoundRecord tone()
{
    return *CRinger::BuildDualTone(941, 1477, 50, 0.2, 0.05, false);
}

} // namespace

TEST_F(VoipPortAudio, NullDeviceRunsTheCallbacks)
{
    PortAudioDriver driver;
    std::atomic<int> wakeUps{0};
    driver.setInputNotify([&](size_t) { ++wakeUps; });
    driver.initialize(8000); // the default device may not open; the null one below must
    const int device = nullDevice(driver);
    ASSERT_GE(device, 0);
    const AudioDevice& entry = driver.devices()[size_t(device)];
    EXPECT_EQ(entry.capabilities & (AudioDevice::Input | AudioDevice::Output | AudioDevice::Ring),
              AudioDevice::Input | AudioDevice::Output | AudioDevice::Ring);
    EXPECT_EQ(driver.outputLatency(), 200);
    EXPECT_EQ(driver.inputLatency(), 0);

    ASSERT_EQ(driver.selectDevices(device, device, device), 0);
    EXPECT_EQ(driver.isRunning(), 1);
    int in = -1, out = -1, ring = -1;
    driver.selectedDevices(&in, &out, &ring);
    EXPECT_EQ(in, device);
    EXPECT_EQ(ring, device);
    // Captured buffers wake the processing thread and arrive 160 samples at a time.
    QTRY_VERIFY_WITH_TIMEOUT(wakeUps.load() > 2, 30000);
    std::vector<int16_t> frame(160);
    int count = 0;
    QTRY_VERIFY_WITH_TIMEOUT((count = 160, driver.input(frame.data(), count), count == 160), 30000);
    // No mixer on a null device: levels are unavailable.
    EXPECT_EQ(driver.inputLevel(), -1);
    EXPECT_EQ(driver.outputLevel(), -1);

    // A playing sound keeps the streams running; once it has played, stop closes them.
    const int id = driver.playSound(tone(), false);
    EXPECT_GE(id, 1);
    EXPECT_EQ(driver.stop(), 1);
    EXPECT_EQ(driver.isRunning(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!driver.path().soundsPlaying(), 30000);
    EXPECT_EQ(driver.stop(), 0);
    EXPECT_EQ(driver.isRunning(), 0);
    EXPECT_EQ(driver.stop(), 1);
    EXPECT_EQ(driver.start(), 0);
    // An empty sound is over at once and does not hold the streams open.
    EXPECT_GE(driver.playSound(SoundRecord{{}, 0}, false), 1);
    EXPECT_EQ(driver.stop(), 0);
    EXPECT_EQ(driver.isRunning(), 0);
    EXPECT_EQ(driver.start(), 0);
    EXPECT_EQ(driver.destroy(), 0);
}

TEST_F(VoipPortAudio, FailedStartsEndInTheFatalMessage)
{
    PortAudioDriver driver;
    driver.initialize(8000);
    std::vector<std::string> fatal;
    driver.setFatalMessage([&](const char* text) { fatal.emplace_back(text); });
    const int missing = int(driver.devices().size()) + 5;
    EXPECT_EQ(driver.selectDevices(missing, missing, missing), -1);
    EXPECT_EQ(driver.failedStarts(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(driver.start(), -1);
    EXPECT_EQ(driver.failedStarts(), 6);
    EXPECT_TRUE(fatal.empty());
    EXPECT_EQ(driver.start(), -1);
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_EQ(fatal[0], "iaxclient audio: Can't open Audio Device.  Perhaps you do not have an input or output device?");
    // Selecting devices resets the count.
    const int device = nullDevice(driver);
    ASSERT_GE(device, 0);
    EXPECT_EQ(driver.selectDevices(device, device, device), 0);
    EXPECT_EQ(driver.failedStarts(), 0);
    driver.destroy();
}

namespace {

// One stream that the driver opened, as the watching opener saw it. The opener puts its own
// callback in front of the driver's: it feeds a 1000 Hz tone as captured audio, keeps the
// non-zero samples that the driver wrote for the device (left channel) and counts passes.
struct WatchedStream
{
    static constexpr int kCaptureHz = 1000;

    PaStreamCallback* callback = nullptr;
    void* user = nullptr;
    int inputDevice = -1, inputChannels = 0;
    int outputDevice = -1, outputChannels = 0;
    std::atomic<int> passes{0};
    // Set by the test: the driver's callback is no longer called.
    std::atomic<bool> stalled{false};
    std::atomic<bool> channelsDiffer{false};
    std::atomic<long> nonZero{0};
    // Set by the test to start `heard` afresh; the callback clears it once it has.
    std::atomic<bool> rearm{false};
    std::array<int16_t, 16000> heard{};
    std::atomic<int> heardCount{0};
    std::array<int16_t, 8192> captured{};
    long capturedPhase = 0;

    static int trampoline(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                          PaStreamCallbackFlags flags, void* user)
    {
        auto* self = static_cast<WatchedStream*>(user);
        if (self->stalled.load()) {
            // A device that stopped delivering without ending the stream: the driver hears
            // nothing of this stream any more.
            if (out)
                std::memset(out, 0, frames * size_t(self->outputChannels) * 2);
            self->passes.fetch_add(1);
            return paContinue;
        }
        const void* input = in;
        if (in) {
            const unsigned long n = std::min<unsigned long>(frames, self->captured.size() / 2);
            for (unsigned long i = 0; i < n; ++i, ++self->capturedPhase) {
                const auto v = int16_t(8000 * std::cos(2 * M_PI * kCaptureHz * double(self->capturedPhase) / 8000.0));
                for (int c = 0; c < self->inputChannels; ++c)
                    self->captured[i * size_t(self->inputChannels) + size_t(c)] = v;
            }
            input = self->captured.data();
        }
        const int result = self->callback(input, out, frames, time, flags, self->user);
        if (out) {
            const auto* samples = static_cast<const int16_t*>(out);
            const int step = self->outputChannels;
            int count = self->heardCount.load();
            if (self->rearm.load()) {
                // Count first: once the test sees rearm cleared, heardCount is fresh.
                self->heardCount = count = 0;
                self->rearm = false;
            }
            for (unsigned long i = 0; i < frames; ++i) {
                const int16_t left = samples[i * size_t(step)];
                if (step == 2 && samples[i * 2 + 1] != left)
                    self->channelsDiffer = true;
                if (left == 0)
                    continue;
                ++self->nonZero;
                if (count < int(self->heard.size()))
                    self->heard[size_t(count++)] = left;
            }
            self->heardCount = count;
        }
        self->passes.fetch_add(1);
        return result;
    }
};

// Which stream openings the watching opener refuses.
struct Refusals
{
    bool duplex = false;
    bool stereoOutput = false;
    int device = -1; // every opening with this device as output
};

class StreamWatch
{
public:
    PortAudioDriver::StreamOpener opener(Refusals refusals)
    {
        return [this, refusals](PaStream** stream, const PaStreamParameters* in, const PaStreamParameters* out, double rate,
                                unsigned long frames, PaStreamCallback* callback, void* user) -> PaError {
            if ((refusals.duplex && in && out) || (refusals.stereoOutput && out && out->channelCount == 2)
                || (out && out->device == refusals.device))
                return paInvalidDevice;
            auto watched = std::make_unique<WatchedStream>();
            watched->callback = callback;
            watched->user = user;
            if (in) {
                watched->inputDevice = in->device;
                watched->inputChannels = in->channelCount;
            }
            if (out) {
                watched->outputDevice = out->device;
                watched->outputChannels = out->channelCount;
            }
            const PaError error = Pa_OpenStream(stream, in, out, rate, frames, paNoFlag, &WatchedStream::trampoline, watched.get());
            if (error == paNoError)
                m_streams.push_back(std::move(watched));
            return error;
        };
    }
    // Streams opened so far, oldest first; they stay readable after the driver closed them.
    const std::deque<std::unique_ptr<WatchedStream>>& streams() const { return m_streams; }
    WatchedStream& last(size_t back = 0) { return *m_streams[m_streams.size() - 1 - back]; }

private:
    std::deque<std::unique_ptr<WatchedStream>> m_streams;
};

// 500 Hz shifted by a sixteenth of a turn, so that no sample is 0: the watch keeps only
// non-zero samples, which makes a gap where the speaker ran dry invisible.
std::vector<int16_t> speakerTone(int count)
{
    std::vector<int16_t> samples(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = int16_t(8000 * std::cos(2 * M_PI * (500.0 * i / 8000.0 + 1.0 / 32)));
    return samples;
}

struct StreamCase
{
    const char* name;
    Refusals refusals;
    bool ringDevice; // a ring device apart from the speaker
    // Expected streams in opening order: input channels (0: none), output channels (0: none),
    // and whether it is the ring stream.
    std::vector<std::array<int, 3>> streams;
};

} // namespace

// Each way the driver can end up with its streams: which ones it opens, that captured and
// decoded audio pass through the rings on them, where a ring sound plays, and that stopping
// closes them all.
TEST_F(VoipPortAudio, StreamLayouts)
{
    const std::vector<StreamCase> cases = {
        {"one duplex stream", {}, false, {{2, 2, 0}}},
        {"duplex and a ring stream", {}, true, {{2, 2, 0}, {0, 2, 1}}},
        {"split streams", {true, false, -1}, false, {{2, 0, 0}, {0, 2, 0}}},
        {"split streams and a ring stream", {true, false, -1}, true, {{2, 0, 0}, {0, 2, 0}, {0, 2, 1}}},
        {"mono duplex and a mono ring stream", {false, true, -1}, true, {{1, 1, 0}, {0, 1, 1}}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWatch watch;
        PortAudioDriver driver;
        std::atomic<int> wakeUps{0};
        driver.setInputNotify([&](size_t) { ++wakeUps; });
        driver.setStreamOpener(watch.opener(c.refusals));
        driver.initialize(8000);
        const int device = nullDevice(driver);
        const int ringDevice = c.ringDevice ? nullDevice(driver, "telarixring") : device;
        ASSERT_GE(device, 0);
        ASSERT_GE(ringDevice, 0);
        const size_t before = watch.streams().size();
        ASSERT_EQ(driver.selectDevices(device, device, ringDevice), 0);
        ASSERT_EQ(watch.streams().size() - before, c.streams.size());
        WatchedStream* input = nullptr;
        WatchedStream* output = nullptr;
        WatchedStream* ring = nullptr;
        for (size_t i = 0; i < c.streams.size(); ++i) {
            WatchedStream& s = *watch.streams()[before + i];
            const auto& [inChannels, outChannels, isRing] = c.streams[i];
            EXPECT_EQ(s.inputChannels, inChannels) << "stream " << i;
            EXPECT_EQ(s.outputChannels, outChannels) << "stream " << i;
            if (inChannels) {
                EXPECT_EQ(s.inputDevice, device);
            }
            if (outChannels)
                EXPECT_EQ(s.outputDevice, isRing ? ringDevice : device);
            if (isRing)
                ring = &s;
            else {
                if (inChannels)
                    input = &s;
                if (outChannels)
                    output = &s;
            }
        }
        ASSERT_TRUE(input && output);

        // Captured audio arrives through the input ring, 160 samples at a time, undisturbed
        // by the output side running at the same time.
        QTRY_VERIFY_WITH_TIMEOUT(wakeUps.load() > 2, 30000);
        std::vector<int16_t> frame(160);
        for (int i = 0; i < 5; ++i) {
            int count = 0;
            QTRY_VERIFY_WITH_TIMEOUT((count = 160, driver.input(frame.data(), count), count == 160), 30000);
        }
        EXPECT_GT(telarix::voip::test::relativePower(frame.data(), 160, WatchedStream::kCaptureHz), 0.9);

        // Decoded audio reaches the speaker stream, the same on both channels.
        const std::vector<int16_t> decoded = speakerTone(800);
        EXPECT_EQ(driver.output(decoded.data(), 800), 800);
        QTRY_VERIFY_WITH_TIMEOUT(output->heardCount.load() >= 800, 30000);
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), output->heard.begin()));
        EXPECT_FALSE(output->channelsDiffer.load());

        // A ring sound plays on the ring stream when there is one, else on the speaker.
        WatchedStream& ringing = ring ? *ring : *output;
        ringing.rearm = true;
        QTRY_VERIFY_WITH_TIMEOUT(!ringing.rearm.load(), 30000);
        const long speakerBefore = output->nonZero.load();
        const auto dtmf = CRinger::BuildDualTone(941, 1477, 50, 0.2, 0.05, false);
        EXPECT_GE(driver.playSound(*dtmf, true), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!driver.path().soundsPlaying(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(ringing.heardCount.load() >= 1500, 30000);
        EXPECT_GT(telarix::voip::test::relativePower(ringing.heard.data(), 1500, 941), 0.3);
        EXPECT_GT(telarix::voip::test::relativePower(ringing.heard.data(), 1500, 1477), 0.3);
        if (ring) {
            EXPECT_EQ(output->nonZero.load(), speakerBefore) << "the ring sound leaked into the speaker";
            EXPECT_FALSE(ring->channelsDiffer.load());
        }

        // Stopping closes every stream: none runs a pass after stop returned, while the
        // streams of the next start do.
        ASSERT_EQ(driver.stop(), 0);
        std::vector<int> passesAtStop;
        for (size_t i = before; i < watch.streams().size(); ++i)
            passesAtStop.push_back(watch.streams()[i]->passes.load());
        const size_t reopened = watch.streams().size();
        ASSERT_EQ(driver.start(), 0);
        ASSERT_EQ(watch.streams().size() - reopened, c.streams.size());
        for (size_t i = reopened; i < watch.streams().size(); ++i)
            QTRY_VERIFY_WITH_TIMEOUT(watch.streams()[i]->passes.load() >= 10, 30000);
        for (size_t i = 0; i < passesAtStop.size(); ++i)
            EXPECT_EQ(watch.streams()[before + i]->passes.load(), passesAtStop[i]) << "stream " << i << " still runs";
        EXPECT_EQ(driver.destroy(), 0);
    }
}

// Of two streams, either one that stalls while the other goes on stops the driver's sign of
// life, which the device watch reads; a duplex stream that stalls stops it as well.
TEST_F(VoipPortAudio, AStreamThatStallsAloneStopsTheSignOfLife)
{
    struct Case
    {
        const char* name;
        Refusals refusals;
        bool stallInput; // else the output stream stalls
    };
    const Case cases[] = {
        {"split streams, the capture stalls", {true, false, -1}, true},
        {"split streams, the playback stalls", {true, false, -1}, false},
        {"one duplex stream stalls", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWatch watch;
        PortAudioDriver driver;
        driver.setStreamOpener(watch.opener(c.refusals));
        driver.initialize(8000);
        const int device = nullDevice(driver);
        ASSERT_GE(device, 0);
        const size_t before = watch.streams().size();
        ASSERT_EQ(driver.selectDevices(device, device, device), 0);
        ASSERT_GE(watch.streams().size(), before + 1);
        WatchedStream* stalling = nullptr;
        WatchedStream* other = nullptr;
        for (size_t i = before; i < watch.streams().size(); ++i) {
            WatchedStream& s = *watch.streams()[i];
            if ((c.stallInput ? s.inputChannels : s.outputChannels) > 0 && !stalling)
                stalling = &s;
            else
                other = &s;
        }
        ASSERT_NE(stalling, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(driver.streamPasses() >= 10, 30000);

        stalling->stalled = true;
        // A stream's passes run one after another, so once the stalling stream has made two
        // more, the pass under way when the stall began has ended: counting on the other
        // stream's passes instead let a pass held up on a loaded machine count late.
        WatchedStream& clock = other ? *other : *stalling;
        const int mark = stalling->passes.load();
        QTRY_VERIFY_WITH_TIMEOUT(stalling->passes.load() >= mark + 2, 30000);
        // A pass counts once both directions have passed, so the other stream's next pass may
        // still complete one that the stalling stream began before its stall: after two more of
        // the other's, none is left to complete.
        const int settle = clock.passes.load();
        QTRY_VERIFY_WITH_TIMEOUT(clock.passes.load() >= settle + 2, 30000);
        const int64_t stalledAt = driver.streamPasses();
        const int later = clock.passes.load();
        QTRY_VERIFY_WITH_TIMEOUT(clock.passes.load() >= later + 25, 30000);
        EXPECT_EQ(driver.streamPasses(), stalledAt) << "the stalled stream still counted as alive";

        // The next start counts afresh on streams that run.
        ASSERT_EQ(driver.stop(), 0);
        ASSERT_EQ(driver.start(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(driver.streamPasses() >= 10, 30000);
        EXPECT_EQ(driver.destroy(), 0);
    }
}

// One driver's opening that does not return (a sound server that hangs) keeps no other driver
// from opening its own device.
TEST_F(VoipPortAudio, AnOpeningThatHangsDoesNotHoldUpTheNextDriver)
{
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    // Whatever fails below, the held opening is let go before the test ends.
    struct Release
    {
        std::shared_ptr<Gate> gate;
        ~Release()
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            gate->open = true;
            gate->changed.notify_all();
        }
    };
    PortAudioDriver stuck;
    stuck.setStreamOpener([gate](PaStream** stream, const PaStreamParameters* in, const PaStreamParameters* out,
                                 double rate, unsigned long frames, PaStreamCallback* callback, void* user) {
        {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->entered = true;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        }
        return Pa_OpenStream(stream, in, out, rate, frames, paNoFlag, callback, user);
    });
    stuck.prepare(8000);
    const int stuckDevice = nullDevice(stuck);
    ASSERT_GE(stuckDevice, 0);
    auto held = std::async(std::launch::async, [&] { return stuck.selectDevices(stuckDevice, stuckDevice, stuckDevice); });
    const Release release{gate};
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->entered; }));
    }

    PortAudioDriver next;
    next.prepare(8000);
    const int device = nullDevice(next);
    ASSERT_GE(device, 0);
    auto opened = std::async(std::launch::async, [&] { return next.selectDevices(device, device, device); });
    const bool answered = opened.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    bool stillHeld = false;
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        stillHeld = !gate->open;
        gate->open = true;
        gate->changed.notify_all();
    }
    EXPECT_TRUE(answered && stillHeld) << "the next driver waited for the opening that hangs";
    EXPECT_EQ(opened.get(), 0);
    EXPECT_EQ(held.get(), 0);
    EXPECT_EQ(next.destroy(), 0);
    EXPECT_EQ(stuck.destroy(), 0);
}

// A ring stream that cannot be opened leaves the ring sounds to the speaker stream.
TEST_F(VoipPortAudio, RingStreamThatFailsFallsBackToTheSpeaker)
{
    StreamWatch watch;
    PortAudioDriver driver;
    driver.initialize(8000);
    const int device = nullDevice(driver);
    const int ringDevice = nullDevice(driver, "telarixring");
    ASSERT_GE(device, 0);
    ASSERT_GE(ringDevice, 0);
    driver.stop();
    driver.setStreamOpener(watch.opener({false, false, ringDevice}));
    ASSERT_EQ(driver.selectDevices(device, device, ringDevice), 0);
    ASSERT_EQ(watch.streams().size(), 1u);
    WatchedStream& main = watch.last();
    EXPECT_EQ(main.outputDevice, device);
    const auto dtmf = CRinger::BuildDualTone(941, 1477, 50, 0.2, 0.05, false);
    EXPECT_GE(driver.playSound(*dtmf, true), 1);
    QTRY_VERIFY_WITH_TIMEOUT(main.heardCount.load() >= 1500, 30000);
    EXPECT_GT(telarix::voip::test::relativePower(main.heard.data(), 1500, 941), 0.3);
    QTRY_VERIFY_WITH_TIMEOUT(!driver.path().soundsPlaying(), 30000);
    EXPECT_EQ(driver.destroy(), 0);
}

namespace {

using telarix::voip::test::FakeMixerBackend;
using telarix::voip::test::FakeMixerState;
using Side = MixerBackend::Side;

struct MicrophoneCase
{
    const char* name;
    std::vector<std::string> sources;
    float volume;
    bool muted;
    std::vector<int> selections; // sources made current, in order
    float volumeAfter;           // on every input channel
    bool mutedAfter;
    double level;                // what the input level reads then
};

} // namespace

// The first start chooses the source called "microphone" and raises a low microphone
// level to 0.6; a later start leaves both to the user.
TEST_F(VoipPortAudio, FirstStartPicksTheMicrophoneAndRaisesALowLevel)
{
    const std::vector<MicrophoneCase> cases = {
        {"one microphone among others", {"Line", "Microphone", "Internal microphone"}, 0.45f, false, {1}, 0.6f, false, 0.6},
        {"the lowest of two ends up current", {"Line", "MICROPHONE", "CD", "microphone"}, 0.49f, false, {3, 1}, 0.6f, false, 0.6},
        {"the first source is never chosen", {"Microphone", "Line"}, 0.5f, false, {}, 0.5f, false, 0.5},
        {"no microphone, a high level", {"Line", "Aux"}, 0.8f, false, {}, 0.8f, false, 0.8},
        {"a muted microphone reads 0 and is raised", {"Line", "microphone"}, 0.7f, true, {1}, 0.6f, false, 0.6},
        {"no sources: no input level", {}, 0.1f, false, {}, 0.1f, false, -1},
    };
    for (const MicrophoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        PortAudioDriver driver;
        driver.initialize(8000);
        const int device = nullDevice(driver);
        ASSERT_GE(device, 0);
        auto state = std::make_shared<FakeMixerState>();
        state->sources = c.sources;
        state->setAll(Side::Input, c.volume, c.muted);
        std::vector<int> opened;
        driver.setMixerOpener([&](int id) {
            opened.push_back(id);
            return std::make_unique<FakeMixerBackend>(state);
        });
        ASSERT_EQ(driver.selectDevices(device, device, device), 0);
        // One duplex stream: one mixer, for the input device.
        EXPECT_EQ(opened, std::vector<int>{device});
        EXPECT_EQ(state->selections, c.selections);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_FLOAT_EQ(state->sides[Side::Input][size_t(channel)].volume, c.volumeAfter) << "channel " << channel;
            EXPECT_EQ(state->sides[Side::Input][size_t(channel)].muted, c.mutedAfter) << "channel " << channel;
        }
        EXPECT_NEAR(driver.inputLevel(), c.level, 1e-6);

        // Once only: the next start takes the mixer as the user left it.
        state->selections.clear();
        state->setAll(Side::Input, 0.2f);
        ASSERT_EQ(driver.selectDevices(device, device, device), 0);
        EXPECT_EQ(opened.size(), 2u);
        EXPECT_TRUE(state->selections.empty());
        EXPECT_FLOAT_EQ(state->sides[Side::Input][0].volume, 0.2f);
        driver.destroy();
    }
}

// Which mixer the levels go to: the input mixer for the microphone; for the speaker the
// output stream's mixer, or the input one where a single duplex stream has no other; and
// -1 for every level without a mixer.
TEST_F(VoipPortAudio, LevelsGoToTheStreamsMixers)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split streams" : "one duplex stream");
        StreamWatch watch;
        PortAudioDriver driver;
        driver.initialize(8000);
        const int device = nullDevice(driver);
        ASSERT_GE(device, 0);
        driver.stop();
        driver.setStreamOpener(watch.opener({split, false, -1}));
        std::vector<std::shared_ptr<FakeMixerState>> mixers;
        driver.setMixerOpener([&](int) {
            mixers.push_back(std::make_shared<FakeMixerState>());
            mixers.back()->setAll(Side::Input, 0.7f);
            mixers.back()->setAll(Side::Output, split && mixers.size() == 2 ? 0.25f : 0.4f);
            return std::make_unique<FakeMixerBackend>(mixers.back());
        });
        ASSERT_EQ(driver.selectDevices(device, device, device), 0);
        ASSERT_EQ(mixers.size(), split ? 2u : 1u);
        FakeMixerState& input = *mixers.front();
        FakeMixerState& output = *mixers.back();
        EXPECT_NEAR(driver.inputLevel(), 0.7, 1e-6);
        EXPECT_NEAR(driver.outputLevel(), split ? 0.25 : 0.4, 1e-6);
        EXPECT_EQ(driver.setInputLevel(0.3), 0);
        EXPECT_EQ(driver.setOutputLevel(0.9), 0);
        EXPECT_FLOAT_EQ(input.sides[Side::Input][2].volume, 0.3f);
        EXPECT_FLOAT_EQ(output.sides[Side::Output][2].volume, 0.9f);
        if (split) {
            EXPECT_FLOAT_EQ(input.sides[Side::Output][2].volume, 0.4f);
        }
        EXPECT_NEAR(driver.outputLevel(), 0.9, 1e-6);
        driver.destroy();
    }

    // A device without a mixer control.
    PortAudioDriver driver;
    driver.initialize(8000);
    const int device = nullDevice(driver);
    ASSERT_GE(device, 0);
    int asked = 0;
    driver.setMixerOpener([&](int) {
        ++asked;
        return std::unique_ptr<MixerBackend>();
    });
    ASSERT_EQ(driver.selectDevices(device, device, device), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(driver.inputLevel(), -1);
    EXPECT_EQ(driver.outputLevel(), -1);
    EXPECT_EQ(driver.setInputLevel(0.5), -1);
    EXPECT_EQ(driver.setOutputLevel(0.5), -1);
    driver.destroy();
}

// JACK's client library keeps a database for every user in shared memory and locks it with a
// process-shared mutex; a client process killed while it holds that lock (during its own start,
// say) leaves it held, and every later client of that user waits for it for ever. With no JACK
// server to talk to, the driver's start must not be a JACK client at all.
TEST_F(VoipPortAudio, WithoutAJackServerTheStartLeavesJacksSharedDatabaseAlone)
{
    // The database is per user: the start runs in a child process as a user of its own, whose
    // database no other process touches.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to start PortAudio as a user of its own";
    const unsigned uid = 40000 + unsigned(::getpid()) % 20000;
    if (JackServerPresent("/dev/shm", nullptr, uid))
        GTEST_SKIP() << "a JACK server runs for that user";
    const QString database = QStringLiteral("/dev/shm/jack_db-%1").arg(uid);
    QDir(database).removeRecursively();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(2);
        PortAudioDriver driver;
        driver.initialize(8000);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(QFileInfo::exists(database)) << "the start opened JACK's database";
    QDir(database).removeRecursively();
}

TEST(JackServer, IsFoundByTheSocketsItsServersLeave)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray shm = dir.path().toUtf8();
    const unsigned uid = 1234;
    auto listen = [&](const QString& name) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = dir.filePath(name).toUtf8();
        ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    };
    EXPECT_FALSE(JackServerPresent(shm.constData(), nullptr, uid));
    // A plain file under the server's name is not a server.
    QFile plain(dir.filePath(QStringLiteral("jack_default_1234_0")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(JackServerPresent(shm.constData(), nullptr, uid));
    ASSERT_TRUE(plain.remove());

    listen(QStringLiteral("jack_default_1234_0"));
    EXPECT_TRUE(JackServerPresent(shm.constData(), nullptr, uid));
    EXPECT_TRUE(JackServerPresent(shm.constData(), "default", uid));
    EXPECT_FALSE(JackServerPresent(shm.constData(), nullptr, uid + 1)) << "another user's server";
    EXPECT_FALSE(JackServerPresent(shm.constData(), "studio", uid));
    listen(QStringLiteral("jack_studio_1234_0"));
    EXPECT_TRUE(JackServerPresent(shm.constData(), "studio", uid));
    // The older server keeps a folder of its own per user and server.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("jack-77/default")));
    EXPECT_TRUE(JackServerPresent(shm.constData(), nullptr, 77));
}

// A sound server's ALSA device is known by the type of its definition (the driver opens two
// streams on it rather than one duplex stream, whose poll loop spins there); hardware and
// other plug-ins are not.
TEST(SoundServer, DevicesAreKnownByTheirAlsaType)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("asound.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pcm.telarixpulse { type pulse }\n"
               "pcm.telarixjack { type jack playback_ports { 0 none } }\n"
               "pcm.telarixplain { type null }\n"
               "pcm.telarixplug { type plug slave.pcm telarixplain }\n");
    file.close();
    const QByteArray saved = qgetenv("ALSA_CONFIG_PATH");
    qputenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + file.fileName().toUtf8());
    snd_config_update_free_global();
    const std::vector<std::pair<const char*, bool>> cases = {
        {"telarixpulse", true},  {"telarixjack", true},  {"telarixplain", false},
        {"telarixplug", false},  {"nosuchdevice", false}, {"HDA Intel PCH: ALC3246 Analog (hw:0,0)", false},
        {"", false},
    };
    for (const auto& [name, server] : cases)
        EXPECT_EQ(SoundServerDevice(name), server) << name;
    if (saved.isEmpty())
        qunsetenv("ALSA_CONFIG_PATH");
    else
        qputenv("ALSA_CONFIG_PATH", saved);
    snd_config_update_free_global();
}
