// The voice library's audio functions: before initialisation, over the silent file driver, and
// over the PortAudio driver on ALSA's null plugin (no sound card needed) with a mixer back end
// the test holds.

#include "voip/iaxclient.h"
#include "voip/portaudiodriver.h"
#include "voip/ringer.h"
#include "fakemixer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <memory>
#include <string>

using namespace telarix::voip;
using telarix::voip::test::FakeMixerBackend;
using telarix::voip::test::FakeMixerState;

namespace {

// The same null-plugin devices as the driver's own tests: a speaker-and-microphone device and
// a second one for the ring.
class Iax2Audio : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, so the ALSA configuration is in place before any
    // driver in these tests looks for devices. The environment it sets is process-wide and is not
    // restored afterwards.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString path = s_dir->filePath("asound.conf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pcm.telarixnull {\n    type null\n    hint { show on description \"test null device\" }\n}\n"
                   "pcm.telarixring {\n    type null\n    hint { show on description \"test ring device\" }\n}\n");
        file.close();
        // A colon-separated list: the system file comes first so ALSA's standard definitions stay
        // available, and the test's file then adds the two null devices to them.
        qputenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + path.toUtf8());
        // ALSA caches its parsed global configuration. Dropping the cache makes the next use parse
        // again with the new path, even if something in this process has already touched ALSA.
        snd_config_update_free_global();
        // Keeps the JACK client library from launching a server when PortAudio probes its host
        // APIs.
        qputenv("JACK_NO_START_SERVER", "1");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // ALSA_CONFIG_PATH points into this directory, so it has to live until the last test of the
    // suite is done.
    static QTemporaryDir* s_dir;
};

QTemporaryDir* Iax2Audio::s_dir = nullptr;

// Returns the device's devID, not its position in the array; the first match wins and -1 means no
// such name.
int deviceNamed(const iaxc_audio_device* devices, int count, const char* name)
{
    for (int i = 0; i < count; ++i)
        if (std::string(devices[i].name) == name)
            return devices[i].devID;
    return -1;
}

// A PortAudio driver that starts on the null device (the machine's default devices may not
// open here) and reads its levels from a fake mixer.
class NullDeviceDriver : public PortAudioDriver
{
public:
    explicit NullDeviceDriver(std::shared_ptr<FakeMixerState> mixer)
    {
        // The opener keeps its own reference to the state, and each back end it makes shares that
        // state. Levels set through the driver and levels set by the test therefore meet in one
        // place.
        setMixerOpener([mixer](int) { return std::make_unique<FakeMixerBackend>(mixer); });
    }
    // The base class's result is ignored on purpose, and success depends only on selecting the
    // null device. Without telarixnull in the device list this gives -1, and the tests stop at
    // their initialize() assertion.
    int initialize(int rate) override
    {
        PortAudioDriver::initialize(rate);
        int device = -1;
        for (const AudioDevice& d : devices())
            if (d.name == "telarixnull")
                device = d.id;
        return device < 0 ? -1 : selectDevices(device, device, device);
    }
};

} // namespace

TEST(Iax2AudioApi, BeforeInitialisationNothingAnswers)
{
    // The process-wide library, never initialised in this binary.
    iaxc_audio_device* devices = nullptr;
    // A value that is neither the error code nor a plausible count, so any write by the failing
    // call would show.
    int count = -7;
    EXPECT_EQ(iaxc_audio_devices_get(&devices, &count, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(count, -7) << "nothing written";
    EXPECT_EQ(iaxc_audio_devices_set(0, 0, 0), -1);
    EXPECT_EQ(iaxc_input_level_get(), 0.0);
    EXPECT_EQ(iaxc_output_level_get(), 0.0);
    EXPECT_EQ(iaxc_input_level_set(0.5), -1);
    EXPECT_EQ(iaxc_output_level_set(0.5), -1);
    EXPECT_EQ(iaxc_get_input_latency(), -1);
    EXPECT_EQ(iaxc_set_input_latency(40), -1);
    EXPECT_EQ(iaxc_get_output_latency(), -1);
    EXPECT_EQ(iaxc_set_output_latency(40), -1);
    EXPECT_EQ(iaxc_mic_boost_set(1), -1);
    short samples[4] = {1, 2, 3, 4};
    iaxc_sound sound {samples, 4, 0, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(iaxc_play_sound(&sound, 0), -1);
    EXPECT_EQ(iaxc_stop_sound(1), -1);
    // Stored for the next initialisation; nothing to check but that they are taken.
    iaxc_set_filters(27);
    iaxc_set_silence_threshold(-99);
    iaxc_set_audio_output(0);
}

TEST(Iax2AudioApi, FileDriverHasNoDevicesLevelsOrLatencies)
{
    IaxClient client;
    client.setPreferredSourceUdpPort(0);
    ASSERT_EQ(client.initialize(IAXC_AUDIO_FILE, 1), 0);
    // A deliberately wrong non-null pointer, never dereferenced: only a call that really writes
    // null can satisfy the check below. The -1 starting values do the same for the zeros.
    iaxc_audio_device* devices = reinterpret_cast<iaxc_audio_device*>(&client);
    int count = -1, input = -1, output = -1, ring = -1;
    EXPECT_EQ(client.audioDevicesGet(&devices, &count, &input, &output, &ring), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(devices, nullptr);
    EXPECT_EQ(input, 0);
    EXPECT_EQ(output, 0);
    EXPECT_EQ(ring, 0);
    EXPECT_EQ(client.audioDevicesSet(1, 1, 1), 0);
    EXPECT_EQ(client.inputLevelGet(), -1.0);
    EXPECT_EQ(client.outputLevelGet(), -1.0);
    EXPECT_EQ(client.inputLevelSet(0.5), -1);
    EXPECT_EQ(client.outputLevelSet(0.5), -1);
    EXPECT_EQ(client.inputLatency(), -1);
    EXPECT_EQ(client.setOutputLatency(100), -1);
    EXPECT_EQ(client.micBoostSet(1), -1);
    SoundRecord sound;
    sound.samples.assign(160, 1000);
    // The file driver accepts a sound but hands out 0, whereas the device driver's ids are checked
    // to start at 1.
    EXPECT_EQ(client.playSound(sound, false), 0);
    EXPECT_EQ(client.stopSound(0), 0);
    client.processOnce();
    client.shutdown();
    EXPECT_EQ(client.audioDevicesGet(&devices, &count, &input, &output, &ring), -1) << "after shutdown";
}

TEST_F(Iax2Audio, DevicesLevelsAndLatenciesReachTheDeviceDriver)
{
    auto mixer = std::make_shared<FakeMixerState>();
    // Input and output get different levels so that mixing up the two sides would fail the checks.
    // They are set before the client starts because the start itself may raise the input level.
    mixer->setAll(FakeMixerState::Side::Input, 0.45f);
    mixer->setAll(FakeMixerState::Side::Output, 0.8f);
    NullDeviceDriver* driver = nullptr;
    // The client takes ownership of the driver; the raw pointer is only a view for the test and
    // must not be used once the client has released it.
    IaxClient client({}, [&](int) {
        auto d = std::make_unique<NullDeviceDriver>(mixer);
        driver = d.get();
        return d;
    });
    client.setPreferredSourceUdpPort(0);
    ASSERT_EQ(client.initialize(1, 1), 0);
    ASSERT_NE(driver, nullptr);

    iaxc_audio_device* devices = nullptr;
    int count = 0, input = -1, output = -1, ring = -1;
    ASSERT_EQ(client.audioDevicesGet(&devices, &count, &input, &output, &ring), 0);
    ASSERT_EQ(count, int(driver->devices().size()));
    const int null = deviceNamed(devices, count, "telarixnull");
    const int second = deviceNamed(devices, count, "telarixring");
    ASSERT_GE(null, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(input, null);
    EXPECT_EQ(output, null);
    EXPECT_EQ(ring, null);
    for (int i = 0; i < count; ++i) {
        if (devices[i].devID == null) {
            // Masked to these three bits so that other capability flags cannot affect the result.
            EXPECT_EQ(devices[i].capabilities & (IAXC_AD_INPUT | IAXC_AD_OUTPUT | IAXC_AD_RING),
                      IAXC_AD_INPUT | IAXC_AD_OUTPUT | IAXC_AD_RING);
        }
    }

    // Levels come from the mixer; the first start raised nothing (0.45 < 0.5 is raised to
    // 0.6 once per process, which the driver's own tests cover).
    const double in = client.inputLevelGet();
    // The outcome depends on whether an earlier test in this process already started a driver: 0.6
    // on the first start, 0.45 later. The tolerance absorbs the float-to-double difference.
    EXPECT_TRUE(std::abs(in - 0.45) < 1e-6 || std::abs(in - 0.6) < 1e-6) << in;
    EXPECT_NEAR(client.outputLevelGet(), 0.8, 1e-6);
    EXPECT_EQ(client.inputLevelSet(0.3), 0);
    EXPECT_EQ(client.outputLevelSet(0.9), 0);
    EXPECT_NEAR(client.inputLevelGet(), 0.3, 1e-6);
    EXPECT_NEAR(client.outputLevelGet(), 0.9, 1e-6);

    EXPECT_EQ(client.inputLatency(), 0);
    EXPECT_EQ(client.outputLatency(), 200);
    EXPECT_EQ(client.setInputLatency(60), 0);
    EXPECT_EQ(client.setOutputLatency(120), 0);
    EXPECT_EQ(client.inputLatency(), 60);
    EXPECT_EQ(client.outputLatency(), 120);
    EXPECT_EQ(client.micBoostSet(1), -1) << "the device driver has no boost";

    // Selecting devices restarts the streams on them.
    ASSERT_EQ(client.audioDevicesSet(null, null, second), 0);
    // Checked before any processOnce(): with no call selected and no sound playing, a pass would
    // stop the streams again.
    EXPECT_EQ(driver->isRunning(), 1);
    ASSERT_EQ(client.audioDevicesGet(&devices, &count, &input, &output, &ring), 0);
    EXPECT_EQ(input, null);
    EXPECT_EQ(output, null);
    EXPECT_EQ(ring, second);
    client.shutdown();
}

TEST_F(Iax2Audio, SoundKeepsAudioRunningUntilItIsStopped)
{
    auto mixer = std::make_shared<FakeMixerState>();
    NullDeviceDriver* driver = nullptr;
    IaxClient client({}, [&](int) {
        auto d = std::make_unique<NullDeviceDriver>(mixer);
        driver = d.get();
        return d;
    });
    client.setPreferredSourceUdpPort(0);
    ASSERT_EQ(client.initialize(1, 1), 0);

    // No call selected: the first pass stops the streams.
    client.processOnce();
    EXPECT_EQ(driver->isRunning(), 0);

    // Dereferencing copies the record, so the endless repeat set next belongs to this test's copy.
    // With it the tone cannot run out by itself, and the checks do not depend on timing.
    SoundRecord tone = *CRinger::BuildDualTone(440, 480, 50, 0.2, 0.05, false);
    tone.repeat = -1;
    const int id = client.playSound(tone, false);
    EXPECT_GE(id, 1);
    EXPECT_EQ(driver->isRunning(), 1) << "playing starts audio";
    // The same record played twice gets two ids, so each playback can be stopped on its own.
    const int other = client.playSound(tone, true);
    EXPECT_NE(other, id);

    // The library keeps asking to stop; the driver refuses while sounds play.
    for (int pass = 0; pass < 3; ++pass)
        client.processOnce();
    EXPECT_EQ(driver->isRunning(), 1);

    EXPECT_EQ(client.stopSound(id), 0);
    EXPECT_EQ(client.stopSound(id), 1) << "already stopped";
    client.processOnce();
    EXPECT_EQ(driver->isRunning(), 1) << "one sound still plays";
    EXPECT_EQ(client.stopSound(other), 0);
    client.processOnce();
    EXPECT_EQ(driver->isRunning(), 0) << "the next pass after the last sound stops audio";
    client.shutdown();
}
