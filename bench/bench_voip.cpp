// Voice media: CPU per 20 ms frame of each codec path (encode + decode of one frame) and of
// the loss concealment, against the command-line tools of the same libraries (sox for G.711,
// toast/untoast for GSM, speexenc/speexdec for Speex) on the same ten seconds of input, and
// the audio callback's worst duration while sounds mix and another thread keeps the library
// side busy.
//
// The tools' figure includes their process start and file handling; it is the baseline the
// counters "ratio" divide by (below 1: our path is cheaper per frame than the tool).

#include "voip/audiopath.h"
#include "voip/codec.h"
#include "voip/ringer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace telarix::voip;

namespace {

constexpr int kFrame = 160;
constexpr int kSeconds = 10;
constexpr int kFrames = kSeconds * 8000 / kFrame;

std::vector<int16_t> voice()
{
    std::vector<int16_t> samples(size_t(kSeconds) * 8000);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 8000;
        const double f = 220 + 30 * std::sin(2 * M_PI * 3 * t);
        samples[i] = int16_t(6000 * std::sin(2 * M_PI * f * t) + 4000 * std::sin(2 * M_PI * 2.5 * f * t));
    }
    return samples;
}

// Seconds per 20 ms frame of a shell-free tool pipeline: each command runs once on the file.
double toolSecondsPerFrame(const std::vector<std::pair<QString, QStringList>>& commands, const QByteArray& input)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray data = input;
    for (const auto& [program, args] : commands) {
        QProcess process;
        process.start(program, args);
        if (!process.waitForStarted(30000))
            return 0;
        process.write(data);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        data = process.readAllStandardOutput();
    }
    return timer.nsecsElapsed() / 1e9 / kFrames;
}

double speexToolSecondsPerFrame(const QByteArray& input)
{
    QTemporaryDir dir;
    QFile raw(dir.filePath("in.raw"));
    raw.open(QIODevice::WriteOnly);
    raw.write(input);
    raw.close();
    QElapsedTimer timer;
    timer.start();
    QProcess::execute("speexenc", {"-n", "--rate", "8000", "--le", "--16bit", "--comp", "3", "--quiet", dir.filePath("in.raw"), dir.filePath("in.spx")});
    QProcess::execute("speexdec", {"--quiet", dir.filePath("in.spx"), dir.filePath("out.raw")});
    return timer.nsecsElapsed() / 1e9 / kFrames;
}

void codecPath(benchmark::State& state, int format, double toolSeconds)
{
    const std::vector<int16_t> input = voice();
    auto encoder = createCodec(format);
    auto decoder = createCodec(format);
    uint8_t packet[1024];
    int16_t out[4096];
    size_t at = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        int samples = kFrame, room = int(sizeof packet);
        encoder->encode(samples, input.data() + at, room, packet);
        int bytes = int(sizeof packet) - room, outRoom = 4096;
        decoder->decode(bytes, packet, outRoom, out);
        benchmark::DoNotOptimize(out[0]);
        at = (at + kFrame) % (input.size() - kFrame);
    }
    const double ours = timer.nsecsElapsed() / 1e9 / double(std::max<int64_t>(state.iterations(), 1));
    if (toolSeconds > 0) {
        state.counters["tool_us_per_frame"] = toolSeconds * 1e6;
        state.counters["ratio"] = ours / toolSeconds;
    }
}

QByteArray voiceBytes()
{
    const std::vector<int16_t> v = voice();
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * 2));
}

void BM_Ulaw(benchmark::State& state)
{
    static const double tool = toolSecondsPerFrame(
        {{"sox", {"-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1", "-", "-t", "raw", "-D", "-e", "u-law", "-"}},
         {"sox", {"-t", "raw", "-r", "8000", "-e", "u-law", "-b", "8", "-c", "1", "-", "-t", "raw", "-e", "signed", "-b", "16", "-"}}},
        voiceBytes());
    codecPath(state, FormatUlaw, tool);
}

void BM_Alaw(benchmark::State& state)
{
    static const double tool = toolSecondsPerFrame(
        {{"sox", {"-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1", "-", "-t", "raw", "-D", "-e", "a-law", "-"}},
         {"sox", {"-t", "raw", "-r", "8000", "-e", "a-law", "-b", "8", "-c", "1", "-", "-t", "raw", "-e", "signed", "-b", "16", "-"}}},
        voiceBytes());
    codecPath(state, FormatAlaw, tool);
}

void BM_Gsm(benchmark::State& state)
{
    static const double tool = toolSecondsPerFrame({{"toast", {"-l", "-c"}}, {"untoast", {"-l", "-c"}}}, voiceBytes());
    codecPath(state, FormatGsm, tool);
}

void BM_Speex(benchmark::State& state)
{
    static const double tool = speexToolSecondsPerFrame(voiceBytes());
    codecPath(state, FormatSpeex, tool);
}

void BM_Concealment(benchmark::State& state)
{
    const std::vector<int16_t> input = voice();
    auto codec = createCodec(FormatUlaw);
    uint8_t packet[kFrame];
    int16_t out[4096];
    int samples = kFrame, room = kFrame;
    codec->encode(samples, input.data(), room, packet);
    int bytes = kFrame, outRoom = 4096;
    codec->decode(bytes, packet, outRoom, out);
    for (auto _ : state) {
        int none = 0, r = kFrame;
        codec->decode(none, nullptr, r, out);
        benchmark::DoNotOptimize(out[0]);
    }
}

// The stream callback with eight tones mixing and voice queued, while the library side
// queues voice and starts and stops sounds on another thread. Reports the worst duration.
void BM_CallbackWorst(benchmark::State& state)
{
    AudioPath path;
    for (int i = 0; i < 8; ++i)
        path.playSound(*CRinger::BuildDualTone(440 + 50 * i, 480, 50, 0.2, 0.05, true), i % 2 == 0);
    std::atomic<bool> done{false};
    std::thread library([&] {
        const std::vector<int16_t> frame(kFrame, 1000);
        std::vector<int16_t> captured(kFrame);
        SoundRecord blip{std::vector<int16_t>(kFrame, 100), 0};
        while (!done.load()) {
            path.output(frame.data(), kFrame);
            int count = kFrame;
            path.input(captured.data(), count);
            path.stopSound(path.playSound(blip, false));
        }
    });
    std::vector<int16_t> in(kFrame, 10), out(2 * kFrame);
    int64_t worst = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        path.streamCallback(in.data(), false, out.data(), true, kFrame, true);
        worst = std::max<int64_t>(worst, timer.nsecsElapsed());
    }
    done = true;
    library.join();
    state.counters["worst_us"] = double(worst) / 1000.0;
}

} // namespace

BENCHMARK(BM_Ulaw);
BENCHMARK(BM_Alaw);
BENCHMARK(BM_Gsm);
BENCHMARK(BM_Speex);
BENCHMARK(BM_Concealment);
BENCHMARK(BM_CallbackWorst);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
