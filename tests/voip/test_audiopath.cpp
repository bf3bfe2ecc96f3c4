#include "voip/audiodriver.h"
#include "voip/audioencode.h"
#include "voip/audiopath.h"
#include "voiptestsupport.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace telarix::voip;
using namespace telarix::voip::test;

namespace {

constexpr int kFrame = 160;

void queue(ByteRing& ring, int ms)
{
    std::vector<uint8_t> bytes(size_t(ms) * 16, 0);
    ring.write(bytes.data(), bytes.size());
}

// Runs one callback with no captured audio and returns the speaker buffer.
std::vector<int16_t> speaker(AudioPath& path, int frames = kFrame, bool stereo = false)
{
    std::vector<int16_t> out(size_t(frames) * (stereo ? 2 : 1), 77);
    path.streamCallback(nullptr, false, out.data(), stereo, frames, true);
    return out;
}

SoundRecord constantSound(int16_t value, int length, int repeat)
{
    return SoundRecord{std::vector<int16_t>(size_t(length), value), repeat};
}

int nonZero(const std::vector<int16_t>& samples)
{
    return int(std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }));
}

// Loops sent voice frames straight back as received ones and plays them into an AudioPath.
class LoopSink : public VoiceSink
{
public:
    LoopSink(AudioEncode& encode, CallAudio& receiving, AudioPath* path) : m_encode(encode), m_receiving(receiving), m_path(path) {}
    bool sendVoice(int format, const uint8_t* data, int bytes, int samples) override
    {
        ++voiceFrames;
        sentSamples += samples;
        m_encode.handleAudioEvent(m_receiving, *this, data, bytes, format);
        return true;
    }
    void sendComfortNoise(int level) override { comfortNoise.push_back(level); }
    void levels(float in, float out) override { levelEvents.push_back({in, out}); }
    bool play(const int16_t* samples, int count) override
    {
        played += count;
        if (m_path)
            m_path->output(samples, count);
        return true;
    }
    int voiceFrames = 0;
    int sentSamples = 0;
    int played = 0;
    std::vector<int> comfortNoise;
    std::vector<std::pair<float, float>> levelEvents;

private:
    AudioEncode& m_encode;
    CallAudio& m_receiving;
    AudioPath* m_path;
};

} // namespace

TEST(VoipAudioPath, LatencyGuardDropsOnlyAboveTheAverage)
{
    AudioPath path;
    const std::vector<int16_t> frame(kFrame, 1000);
    // 60 ms queued for the device and 50 ms decoded on every call: the truncating running
    // average first passes 100 on the 28th call, and from then on every call drops.
    for (int call = 1; call <= 40; ++call) {
        path.flushRings();
        queue(path.outputRing(), 60);
        queue(path.decodedRing(), 50);
        const int taken = path.output(frame.data(), kFrame);
        EXPECT_EQ(taken, call < 28 ? kFrame : 0) << "call " << call << " average " << path.averageLatencyMs();
        if (call == 1) {
            EXPECT_EQ(path.averageLatencyMs(), 11);
        }
    }
    // Exactly 100 ms queued never drops.
    AudioPath steady;
    for (int call = 0; call < 60; ++call) {
        steady.flushRings();
        queue(steady.outputRing(), 100);
        ASSERT_EQ(steady.output(frame.data(), kFrame), kFrame) << call;
    }
}

TEST(VoipAudioPath, InputNeedsAWholeFrame)
{
    AudioPath path;
    size_t notified = 0;
    path.setInputNotify([&](size_t readable) { notified = readable; });
    const std::vector<int16_t> captured(kFrame, 500);
    path.streamCallback(captured.data(), false, nullptr, false, 159, false);
    EXPECT_EQ(notified, 159u * 2);
    std::vector<int16_t> buffer(kFrame);
    int count = kFrame;
    path.input(buffer.data(), count);
    EXPECT_EQ(count, 0);
    path.streamCallback(captured.data(), false, nullptr, false, 1, false);
    count = kFrame;
    path.input(buffer.data(), count);
    EXPECT_EQ(count, kFrame);
}

TEST(VoipAudioPath, DcOffsetIsRemovedFromStereoLeftChannel)
{
    AudioPath path;
    // Left channel: a constant offset of 4000; right channel: full scale, to be ignored.
    std::vector<int16_t> stereo(2 * kFrame);
    for (int i = 0; i < kFrame; ++i)
        stereo[size_t(2 * i)] = 4000, stereo[size_t(2 * i + 1)] = 32767;
    std::vector<int16_t> buffer(kFrame);
    // The filter's time constant is 2^14 samples: 1000 buffers are about ten of them.
    for (int pass = 0; pass < 1000; ++pass) {
        path.streamCallback(stereo.data(), true, nullptr, false, kFrame, false);
        int count = kFrame;
        path.input(buffer.data(), count);
        ASSERT_EQ(count, kFrame);
    }
    EXPECT_LT(std::abs(buffer.back()), 40);
}

TEST(VoipAudioPath, SoundsRepeatStopAndClip)
{
    AudioPath path;
    struct Row { int repeat; int plays; };
    for (const Row row : {Row{0, 1}, Row{2, 3}}) {
        const int id = path.playSound(constantSound(1000, 100, row.repeat), false);
        EXPECT_GE(id, 1);
        int total = 0;
        for (int pass = 0; pass < 10; ++pass)
            total += nonZero(speaker(path));
        EXPECT_EQ(total, 100 * row.plays) << row.repeat;
        EXPECT_FALSE(path.soundsPlaying());
        EXPECT_EQ(path.stopSound(id), 1);
    }
    // Until stopped: a 100-sample sound fills whole buffers.
    const int endless = path.playSound(constantSound(1000, 100, -1), false);
    for (int pass = 0; pass < 20; ++pass)
        ASSERT_EQ(nonZero(speaker(path)), kFrame);
    EXPECT_EQ(path.stopSound(endless), 0);
    EXPECT_EQ(nonZero(speaker(path)), 0);

    // Stopping one of three leaves the other two.
    const int a = path.playSound(constantSound(1, 1000, -1), false);
    const int b = path.playSound(constantSound(10, 1000, -1), false);
    const int c = path.playSound(constantSound(100, 1000, -1), false);
    EXPECT_EQ(speaker(path)[0], 111);
    EXPECT_EQ(path.stopSound(b), 0);
    EXPECT_EQ(speaker(path)[0], 101);
    EXPECT_EQ(path.stopSound(12345), 1);
    path.stopSound(a);
    path.stopSound(c);

    // Sums clip to +-32766; stereo output carries the sum on both channels.
    struct Clip { int16_t voice, sound, expected; };
    for (const Clip clip : {Clip{30000, 10000, 32766}, Clip{-30000, -10000, -32766}, Clip{-20000, 5000, -15000}}) {
        const std::vector<int16_t> voice(kFrame, clip.voice);
        path.outputRing().write(voice.data(), voice.size() * 2);
        const int id = path.playSound(constantSound(clip.sound, kFrame, -1), false);
        const std::vector<int16_t> out = speaker(path, kFrame / 2, true);
        EXPECT_EQ(out[0], clip.expected);
        EXPECT_EQ(out[1], clip.expected);
        path.stopSound(id);
        path.flushRings();
    }
}

TEST(VoipAudioPath, EmptySoundIsOverAtOnce)
{
    AudioPath path;
    for (const int repeat : {0, 2, -1}) {
        SCOPED_TRACE(repeat);
        EXPECT_GE(path.playSound(constantSound(1000, 0, repeat), repeat != 0), 1);
        EXPECT_FALSE(path.soundsPlaying());
        EXPECT_EQ(nonZero(speaker(path)), 0);
    }
}

TEST(VoipAudioPath, RingSoundsGoToTheRingStreamWhenThereIsOne)
{
    AudioPath path;
    path.playSound(constantSound(50, 1000, -1), true);
    std::vector<int16_t> out(kFrame, 0);
    path.streamCallback(nullptr, false, out.data(), false, kFrame, false);
    EXPECT_EQ(nonZero(out), 0);
    path.ringCallback(out.data(), false, kFrame);
    EXPECT_EQ(nonZero(out), kFrame);
    path.streamCallback(nullptr, false, out.data(), false, kFrame, true);
    EXPECT_EQ(nonZero(out), kFrame);
}

TEST(VoipAudioPath, SoundListChangesWhileCallbacksRun)
{
    // The audio threads mix while the library side starts and stops sounds; under
    // AddressSanitizer any record freed while a callback reads it is reported. With a
    // separate ring stream the main stream leaves the ring sounds to it.
    AudioPath path;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<int16_t> out(2 * kFrame);
        while (!done.load())
            path.streamCallback(nullptr, false, out.data(), true, kFrame, false);
    });
    std::thread ring([&] {
        std::vector<int16_t> out(kFrame);
        while (!done.load())
            path.ringCallback(out.data(), false, kFrame);
    });
    std::vector<int> ids;
    for (int i = 0; i < 3000; ++i) {
        ids.push_back(path.playSound(constantSound(int16_t(i), 1 + i % 300, i % 3 - 1), i % 2 == 0));
        if (ids.size() > 20) {
            path.stopSound(ids.front());
            ids.erase(ids.begin());
        }
    }
    done = true;
    audio.join();
    ring.join();
}

TEST(VoipAudioPath, ChirpThroughCodecsAndRings)
{
    // One second of 300 -> 3000 Hz chirp, captured by the stream callback 20 ms at a time,
    // encoded, looped back as received voice, decoded, queued and played by the next
    // callback: the speaker carries it one buffer (160 samples) later.
    std::vector<int16_t> chirp(8000);
    for (size_t i = 0; i < chirp.size(); ++i) {
        const double t = double(i) / 8000;
        chirp[i] = int16_t(8000 * std::sin(2 * M_PI * (300 * t + 1350 * t * t)));
    }
    struct Row { int format; double minimumMatch; };
    for (const Row row : {Row{FormatUlaw, 0.99}, Row{FormatAlaw, 0.99}, Row{FormatGsm, 0.8}}) {
        AudioPath path;
        int64_t now = 0;
        AudioEncode encode([&] { return now; });
        CallAudio sending, receiving;
        LoopSink sink(encode, receiving, &path);
        std::vector<int16_t> heard;
        std::vector<int16_t> captured(kFrame);
        for (size_t at = 0; at + kFrame <= chirp.size() + 4 * kFrame; at += kFrame) {
            std::vector<int16_t> in(kFrame, 0), out(kFrame, 0);
            if (at + kFrame <= chirp.size())
                std::copy(chirp.begin() + long(at), chirp.begin() + long(at + kFrame), in.begin());
            path.streamCallback(in.data(), false, out.data(), false, kFrame, true);
            heard.insert(heard.end(), out.begin(), out.end());
            int count = kFrame;
            path.input(captured.data(), count);
            ASSERT_EQ(count, kFrame);
            ASSERT_EQ(encode.sendEncodedAudio(sending, sink, captured.data(), row.format, count), 0);
            now += 20000;
        }
        EXPECT_EQ(sink.sentSamples, sink.played);
        const auto [lag, match] = bestLag(chirp, heard, 800);
        EXPECT_EQ(lag, kFrame) << row.format;
        EXPECT_GT(match, row.minimumMatch) << row.format;
    }
}

TEST(VoipAudioEncode, PartialGsmFrameEndsTheLoop)
{
    int64_t now = 0;
    AudioEncode encode([&] { return now; });
    CallAudio call;
    LoopSink sink(encode, call, nullptr);
    // 34 bytes: one frame and one byte that can never be decoded.
    std::vector<uint8_t> frame(34, 0x55);
    frame[0] = 0xD0; // GSM frames start with the 0xD signature
    encode.handleAudioEvent(call, sink, frame.data(), int(frame.size()), FormatGsm);
    EXPECT_EQ(sink.played, kFrame);
    // No data: one concealed frame.
    encode.handleAudioEvent(call, sink, nullptr, 0, FormatGsm);
    EXPECT_EQ(sink.played, 2 * kFrame);
}

TEST(VoipAudioEncode, MutedMicrophoneSendsOneComfortNoiseFrame)
{
    int64_t now = 0;
    AudioEncode encode([&] { return now; });
    CallAudio call, receiving;
    LoopSink sink(encode, receiving, nullptr);
    const std::vector<int16_t> frame = voiceLike(kFrame);

    // A call that starts muted sends no comfort noise.
    encode.setSilenceThreshold(0.0);
    EXPECT_EQ(encode.sendEncodedAudio(call, sink, frame.data(), FormatUlaw, kFrame), 0);
    EXPECT_TRUE(sink.comfortNoise.empty());

    encode.setSilenceThreshold(-40.0);
    for (int i = 0; i < 3; ++i)
        encode.sendEncodedAudio(call, sink, frame.data(), FormatUlaw, kFrame);
    EXPECT_EQ(sink.voiceFrames, 3);
    encode.setSilenceThreshold(0.0);
    for (int i = 0; i < 3; ++i)
        encode.sendEncodedAudio(call, sink, frame.data(), FormatUlaw, kFrame);
    EXPECT_EQ(sink.comfortNoise, std::vector<int>{10});
    EXPECT_EQ(sink.voiceFrames, 3);
    encode.setSilenceThreshold(-40.0);
    encode.sendEncodedAudio(call, sink, frame.data(), FormatUlaw, kFrame);
    EXPECT_EQ(sink.voiceFrames, 4);

    // Without the comfort-noise filter bit, muting sends nothing at all.
    encode.setFilters(0);
    encode.setSilenceThreshold(0.0);
    encode.sendEncodedAudio(call, sink, frame.data(), FormatUlaw, kFrame);
    EXPECT_EQ(sink.comfortNoise.size(), 1u);

    // Short of a Speex frame nothing is encoded: -1.
    encode.setSilenceThreshold(-40.0);
    EXPECT_EQ(encode.sendEncodedAudio(call, sink, frame.data(), FormatGsm, 100), -1);
    EXPECT_EQ(encode.sendEncodedAudio(call, sink, frame.data(), 1 << 20, kFrame), 0);
}

TEST(VoipAudioEncode, LevelsAtMostOncePerSecond)
{
    int64_t now = 5000000;
    AudioEncode encode([&] { return now; });
    CallAudio call, receiving;
    LoopSink sink(encode, receiving, nullptr);
    const std::vector<int16_t> loud(kFrame, 16384);
    encode.setAudioOutput(1);
    for (int i = 0; i < 100; ++i, now += 20000) // two seconds of frames
        encode.sendEncodedAudio(call, sink, loud.data(), FormatUlaw, kFrame);
    ASSERT_EQ(sink.levelEvents.size(), 2u);
    EXPECT_GT(sink.levelEvents[1].first, -7.0f);
    EXPECT_LT(sink.levelEvents[1].first, -5.0f);
    // Nothing captured or received for over a second: both sides report -99.9 dB.
    now += 2000000;
    int samples = kFrame;
    std::vector<int16_t> out(kFrame);
    const uint8_t silence[kFrame] = {};
    encode.decodeAudio(receiving, sink, out.data(), silence, kFrame, FormatUlaw, samples);
    ASSERT_EQ(sink.levelEvents.size(), 3u);
    EXPECT_FLOAT_EQ(sink.levelEvents[2].first, -99.9f);
}

TEST(VoipFileDriver, SilentDriverWritesOutputToItsFile)
{
    FileAudioDriver driver;
    EXPECT_EQ(driver.initialize(16000), -1);
    EXPECT_EQ(driver.initialize(8000), 0);
    int in = 7, out = 7, ring = 7;
    EXPECT_EQ(driver.selectedDevices(&in, &out, nullptr), 0);
    EXPECT_EQ(in + out, 0);
    EXPECT_EQ(ring, 7);
    std::vector<int16_t> buffer(kFrame);
    int count = kFrame;
    EXPECT_EQ(driver.input(buffer.data(), count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(driver.inputLevel(), -1);
    EXPECT_EQ(driver.inputLatency(), -1);

    QTemporaryDir dir;
    const QString path = dir.filePath("speaker.raw");
    ASSERT_TRUE(driver.setOutputFile(path));
    const std::vector<int16_t> voice = voiceLike(480);
    EXPECT_EQ(driver.output(voice.data(), 480), 0);
    driver.destroy();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytesToSamples(file.readAll()), voice);
}
