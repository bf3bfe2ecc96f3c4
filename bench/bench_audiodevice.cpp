// The CPU a call's audio costs on a sound server's device, against bare PortAudio streams of the
// same format on the same device measured in the same run.
//
// The device is ALSA's default on a PulseAudio daemon of the benchmark's own (a silent speaker
// and a microphone that hears a tone; no sound card needed), through ALSA's PulseAudio plug-in,
// as most desktops have it. Each phase runs for the same wall time and reads the process's CPU
// time (user and system, every thread):
// - bare: an input and an output stream, 8000 Hz, 16-bit stereo, 20 ms buffers, whose callbacks
//   only copy: what the device itself costs;
// - call: the voice library's device driver on its control thread with one call's work every
//   20 ms on another thread (captured samples encoded with Speex, a frame decoded and played);
// - bare_duplex: one duplex stream of that format, for reference: the layout the driver used to
//   open there, whose PortAudio poll loop spins.
// "ratio" is call / bare: near 1 when the call costs what the device and the codec need.

#include "voip/audiocontrol.h"
#include "voip/codec.h"
#include "voip/portaudiodriver.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <portaudio.h>

#include <alsa/asoundlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace telarix::voip;

namespace {

constexpr int kRate = 8000;
constexpr unsigned long kFrames = 160;
constexpr int kPhaseMs = 8000;

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The share of one core the process used while `run` ran for the phase's wall time.
template <typename Run>
double cpuPercent(Run run)
{
    QElapsedTimer wall;
    const double before = processCpuSeconds();
    wall.start();
    run();
    const double cpu = processCpuSeconds() - before;
    return 100.0 * cpu / (double(wall.nsecsElapsed()) / 1e9);
}

// The benchmark's own sound server, and ALSA's default device on it for this process.
class SoundServer
{
public:
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return false;
        const QString socket = m_dir.path() + QStringLiteral("/native");
        QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"), QStringLiteral("-n"),
                         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                         QStringLiteral("--log-level=error"), QStringLiteral("--load=module-null-sink sink_name=speaker"),
                         QStringLiteral("--load=module-sine-source source_name=microphone frequency=440"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        if (!m_process.waitForStarted(30000))
            return false;
        for (int i = 0; i < 300 && !QFile::exists(socket); ++i)
            QThread::msleep(100);
        QFile config(m_dir.path() + QStringLiteral("/asound.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
        config.close();
        qputenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + config.fileName().toUtf8());
        qputenv("PULSE_SERVER", "unix:" + socket.toUtf8());
        qputenv("PULSE_SINK", "speaker");
        qputenv("PULSE_SOURCE", "microphone");
        qputenv("PULSE_COOKIE", (m_dir.path() + QStringLiteral("/cookie")).toUtf8());
        qputenv("JACK_NO_START_SERVER", "1");
        snd_config_update_free_global();
        return QFile::exists(socket);
    }
    ~SoundServer()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

int copyCallback(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                 void* user)
{
    static thread_local int16_t scratch[4096];
    if (in)
        std::memcpy(scratch, in, std::min<size_t>(sizeof scratch, frames * 4));
    if (out)
        std::memset(out, 0, frames * 4);
    static_cast<std::atomic<long>*>(user)->fetch_add(1);
    return paContinue;
}

// Bare streams on the default devices for one phase; the buffers passed, or -1 when they did
// not open.
long bareStreams(bool duplex)
{
    std::atomic<long> passes{0};
    const PaStreamParameters in{Pa_GetDefaultInputDevice(), 2, paInt16, 0.2, nullptr};
    const PaStreamParameters out{Pa_GetDefaultOutputDevice(), 2, paInt16, 0.2, nullptr};
    std::vector<PaStream*> streams;
    if (duplex) {
        PaStream* s = nullptr;
        if (Pa_OpenStream(&s, &in, &out, kRate, kFrames, paNoFlag, copyCallback, &passes) == paNoError)
            streams.push_back(s);
    } else {
        PaStream* a = nullptr;
        PaStream* b = nullptr;
        if (Pa_OpenStream(&a, &in, nullptr, kRate, kFrames, paNoFlag, copyCallback, &passes) == paNoError)
            streams.push_back(a);
        if (Pa_OpenStream(&b, nullptr, &out, kRate, kFrames, paNoFlag, copyCallback, &passes) == paNoError)
            streams.push_back(b);
    }
    if (streams.size() != (duplex ? 1u : 2u))
        return -1;
    for (PaStream* s : streams)
        Pa_StartStream(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPhaseMs));
    for (PaStream* s : streams) {
        Pa_AbortStream(s);
        Pa_CloseStream(s);
    }
    return passes.load();
}

// One call's audio work for a phase: the driver's streams and, every 20 ms, a captured frame
// encoded and a frame decoded and played. The frames captured, or -1 when the device did not
// start.
long callAudio()
{
    AudioControl control(std::make_unique<PortAudioDriver>());
    if (control.initialize(kRate) != 0)
        return -1;
    auto encoder = createCodec(FormatSpeex);
    auto decoder = createCodec(FormatSpeex);
    long captured = 0;
    int16_t frame[kFrames];
    uint8_t packet[512];
    int16_t decoded[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPhaseMs);
    auto next = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
        for (;;) {
            int count = int(kFrames);
            control.input(frame, count);
            if (count < int(kFrames))
                break;
            ++captured;
            int samples = int(kFrames), room = int(sizeof packet);
            encoder->encode(samples, frame, room, packet);
            int bytes = int(sizeof packet) - room, outRoom = 4096;
            decoder->decode(bytes, packet, outRoom, decoded);
            control.output(decoded, 4096 - outRoom);
        }
    }
    control.destroy();
    return captured;
}

void BM_CallAudioOnASoundServer(benchmark::State& state)
{
    SoundServer server;
    if (!server.start()) {
        state.SkipWithError("no PulseAudio daemon could be started (scripts/setup.sh installs it)");
        return;
    }
    if (Pa_Initialize() != paNoError) {
        state.SkipWithError("PortAudio did not start");
        return;
    }
    double bare = 0, call = 0, duplex = 0;
    long barePasses = 0, callFrames = 0;
    for (auto _ : state) {
        bare = cpuPercent([&] { barePasses = bareStreams(false); });
        call = cpuPercent([&] { callFrames = callAudio(); });
        duplex = cpuPercent([&] { bareStreams(true); });
    }
    Pa_Terminate();
    if (barePasses <= 0 || callFrames <= 0) {
        state.SkipWithError("the default device did not run");
        return;
    }
    state.counters["cpu_pct_bare"] = bare;
    state.counters["cpu_pct_call"] = call;
    state.counters["cpu_pct_bare_duplex"] = duplex;
    state.counters["frames_per_s"] = double(callFrames) * 1000.0 / kPhaseMs;
    state.counters["ratio"] = bare > 0 ? call / bare : 0;
}

BENCHMARK(BM_CallAudioOnASoundServer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return benchsupport::RunBenchmarks(argc, argv);
}
