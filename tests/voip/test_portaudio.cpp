#include "voip/portaudiodriver.h"
#include "voip/ringer.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>

#include <alsa/asoundlib.h>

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
        file.write("pcm.telarixnull {\n    type null\n    hint { show on description \"test null device\" }\n}\n");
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

    static int nullDevice(PortAudioDriver& driver)
    {
        for (const AudioDevice& device : driver.devices())
            if (device.name == "telarixnull")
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
