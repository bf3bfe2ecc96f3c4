// The IAX2 voice library end to end over 127.0.0.1:
//  - call set-up: from placing a call until it is answered (state complete), between two
//    library instances whose callee answers from its event callback, and against iaxmodem,
//    the packaged soft modem, whose pty is answered at the first ring;
//  - one-way voice delay with the file driver: a known noise signal is captured 20 ms at a
//    time at the pace of a sound card on one side; on the other side each block handed to
//    the speaker is matched to its captured block by cross-correlation, and the delay is
//    the time between the capture side handing the block over and the speaker side
//    receiving it (median over the call).
// The baseline of the delay is the floor a PortAudio device adds by itself: the input and
// output latency PortAudio reports for a duplex stream with the device driver's 20 ms
// buffers on ALSA's null device (no sound card needed). "ratio" = library delay / floor.

#include "voip/audiodriver.h"
#include "voip/iaxclient.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace telarix::voip;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBlock = 160;

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// A file driver that keeps every block it is given to play, with the time it came.
class SpeakerLog : public FileAudioDriver
{
public:
    int output(const int16_t* samples, int count) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_recording) {
            m_blocks.push_back({Clock::now(), std::vector<int16_t>(samples, samples + count)});
        }
        return count;
    }
    void record(bool on)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_recording = on;
        if (on)
            m_blocks.clear();
    }
    struct Block
    {
        Clock::time_point at;
        std::vector<int16_t> samples;
    };
    std::vector<Block> blocks()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_blocks;
    }

private:
    std::mutex m_mutex;
    bool m_recording = false;
    std::vector<Block> m_blocks;
};

// One library on the real clock with a file driver of its own; calls and states are
// waited for on a condition the event callback signals.
class Side
{
public:
    explicit Side(bool answerIncoming)
        : m_client({}, [this](int) -> std::unique_ptr<AudioDriver> {
              auto driver = std::make_unique<SpeakerLog>();
              m_driver = driver.get();
              return driver;
          })
    {
        m_client.setEventCallback([this, answerIncoming](const iaxc_event& e) {
            if (e.type != IAXC_EVENT_STATE)
                return 1;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_state = e.ev.call.state;
                ++m_events;
            }
            m_changed.notify_all();
            if (answerIncoming && e.ev.call.state == (IAXC_CALL_STATE_ACTIVE | IAXC_CALL_STATE_RINGING))
                m_client.selectCall(e.ev.call.callNo); // answers it and gives it the sound card
            return 1;
        });
        m_client.setPreferredSourceUdpPort(0);
        m_client.initialize(IAXC_AUDIO_FILE, 1);
        m_client.setFormats(IAXC_FORMAT_ULAW, IAXC_FORMAT_ULAW);
        m_client.startProcessingThread();
    }
    ~Side()
    {
        m_client.stopProcessingThread();
        m_client.shutdown();
    }

    bool waitState(const std::function<bool(int)>& test)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return test(m_state); });
    }

    // The number of call-state events so far, and a wait for a state after the `seen`th.
    int events()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    bool waitStateAfter(int seen, const std::function<bool(int)>& test)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_events > seen && test(m_state); });
    }

    int currentState()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_state;
    }

    IaxClient& client() { return m_client; }
    SpeakerLog& driver() { return *m_driver; }
    int port() const { return m_client.boundPort(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_state = 0;
    int m_events = 0;
    SpeakerLog* m_driver = nullptr;
    IaxClient m_client;
};

bool complete(int state)
{
    return state & IAXC_CALL_STATE_COMPLETE;
}

bool freed(int state)
{
    return state == IAXC_CALL_STATE_FREE;
}

std::string dialTo(int port)
{
    return "127.0.0.1:" + std::to_string(port) + "/100";
}

void BM_CallSetupLoopback(benchmark::State& state)
{
    Side caller(false), callee(true);
    for (auto _ : state) {
        const auto start = Clock::now();
        caller.client().call(dialTo(callee.port()).c_str());
        if (!caller.waitState(complete)) {
            state.SkipWithError("call not answered");
            return;
        }
        state.SetIterationTime(msSince(start, Clock::now()) / 1000.0);
        caller.client().dumpCall();
        if (!caller.waitState(freed) || !callee.waitState(freed)) {
            state.SkipWithError("call not cleared");
            return;
        }
    }
}

// The helper script that runs iaxmodem: beside this source file, which the compiler may have
// been given relative to the build folder (the bench's parent folder).
QString modemHelper()
{
    const QString relative = "/../tests/fixtures/iaxmodem_peer.py";
    const QString source = QFileInfo(QStringLiteral(__FILE__)).path();
    for (const QString& candidate : {qEnvironmentVariable("TELARIX_SOURCE_DIR") + "/tests/fixtures/iaxmodem_peer.py",
                                     source + relative,
                                     QCoreApplication::applicationDirPath() + "/../" + source + relative}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

// iaxmodem through tests/fixtures/iaxmodem_peer.py, which answers each RING on the modem's pty.
class Modem
{
public:
    explicit Modem(int serverPort)
    {
        m_process.start("python3", {modemHelper(), "--server-port", QString::number(serverPort), "--answer", "--quiet"});
        port = waitLine("PORT ").mid(5).toInt();
    }
    ~Modem()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished(30000);
    }
    void send(const QString& line)
    {
        m_process.write((line + "\n").toUtf8());
        m_process.waitForBytesWritten(30000);
    }
    // The next line starting with `prefix`; empty after 30 s or when the helper has ended.
    QString waitLine(const QString& prefix)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
                if (line.startsWith("ERROR"))
                    return {};
            }
            if (m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(100);
        }
        return {};
    }
    int port = 0;

private:
    QProcess m_process;
};

void BM_CallSetupModem(benchmark::State& state)
{
    Side caller(false);
    Modem modem(caller.port());
    if (modem.port <= 0) {
        state.SkipWithError("iaxmodem did not start");
        return;
    }
    int rejected = 0;
    for (auto _ : state) {
        // For some seconds after a call the modem rejects new ones, whatever its owner does; the
        // set-up time is that of the call it answers.
        bool answered = false;
        for (int attempt = 0; attempt < 400 && !answered; ++attempt) {
            const int seen = caller.events();
            const auto start = Clock::now();
            caller.client().call(dialTo(modem.port).c_str());
            // Past the outgoing state: answered, or cleared by a rejection.
            if (!caller.waitStateAfter(seen + 1, [](int s) { return complete(s) || freed(s); }))
                break;
            answered = complete(caller.currentState());
            if (answered)
                state.SetIterationTime(msSince(start, Clock::now()) / 1000.0);
            else {
                ++rejected;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!answered) {
            state.SkipWithError("call not answered");
            return;
        }
        caller.client().dumpCall();
        if (!caller.waitState(freed) || modem.waitLine("PTY NO CARRIER").isEmpty()) {
            state.SkipWithError("call not cleared");
            return;
        }
    }
    state.counters["rejected"] = rejected;
}

std::vector<int16_t> noise(size_t count)
{
    std::vector<int16_t> samples(count);
    uint32_t x = 12345;
    for (int16_t& s : samples) {
        x = x * 1664525u + 1013904223u;
        s = int16_t(int32_t(x >> 16) - 32768) / 4;
    }
    return samples;
}

// Index in `received` where `sent` starts (normalised cross-correlation over lags up to
// maxLag), or -1 when nothing matches well.
long alignment(const std::vector<int16_t>& sent, const std::vector<int16_t>& received, size_t maxLag)
{
    long best = -1;
    double bestScore = 0.5;
    const size_t window = std::min<size_t>(sent.size(), 8000);
    for (size_t lag = 0; lag <= maxLag && lag + window <= received.size(); ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < window; ++i) {
            ab += double(sent[i]) * received[lag + i];
            aa += double(sent[i]) * sent[i];
            bb += double(received[lag + i]) * received[lag + i];
        }
        const double score = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = long(lag);
        }
    }
    return best;
}

// Input and output latency PortAudio reports for a duplex stream on ALSA's null device with
// the device driver's set-up (8000 Hz mono, 160-frame buffers, low latency), in ms.
double portAudioFloorMs()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("asound.conf"));
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write("pcm.telarixnull {\n    type null\n    hint { show on description \"bench null device\" }\n}\n");
    file.close();
    qputenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + file.fileName().toUtf8());
    snd_config_update_free_global();
    qputenv("JACK_NO_START_SERVER", "1");
    if (Pa_Initialize() != paNoError)
        return 0;
    double floor = 0;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || std::string(info->name) != "telarixnull")
            continue;
        PaStreamParameters in {i, 1, paInt16, info->defaultLowInputLatency, nullptr};
        PaStreamParameters out {i, 1, paInt16, info->defaultLowOutputLatency, nullptr};
        PaStream* stream = nullptr;
        auto callback = [](const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                           PaStreamCallbackFlags, void*) -> int {
            std::fill_n(static_cast<int16_t*>(output), frames, int16_t(0));
            return paContinue;
        };
        if (Pa_OpenStream(&stream, &in, &out, 8000, kBlock, paNoFlag, callback, nullptr) == paNoError) {
            if (const PaStreamInfo* s = Pa_GetStreamInfo(stream))
                floor = (s->inputLatency + s->outputLatency) * 1000.0;
            Pa_CloseStream(stream);
        }
        break;
    }
    Pa_Terminate();
    return floor;
}

void BM_VoiceDelayFileDriver(benchmark::State& state)
{
    static const double floorMs = portAudioFloorMs();
    constexpr size_t kBlocks = 150; // three seconds
    const std::vector<int16_t> signal = noise(kBlocks * kBlock);
    Side caller(false), callee(true);
    std::vector<double> delays;
    for (auto _ : state) {
        caller.client().call(dialTo(callee.port()).c_str());
        if (!caller.waitState(complete) || !callee.waitState(complete)) {
            state.SkipWithError("call not answered");
            return;
        }
        callee.driver().record(true);
        // A sound card's pace: one block every 20 ms, handed over when it is complete.
        std::vector<Clock::time_point> handedOver(kBlocks);
        auto next = Clock::now();
        for (size_t b = 0; b < kBlocks; ++b) {
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
            handedOver[b] = Clock::now();
            caller.driver().feedInput(signal.data() + b * kBlock, kBlock);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        callee.driver().record(false);
        caller.client().dumpCall();
        caller.waitState(freed);
        callee.waitState(freed);

        std::vector<int16_t> received;
        std::vector<std::pair<size_t, Clock::time_point>> starts; // first received index, time
        for (const SpeakerLog::Block& block : callee.driver().blocks()) {
            starts.emplace_back(received.size(), block.at);
            received.insert(received.end(), block.samples.begin(), block.samples.end());
        }
        const long lag = alignment(signal, received, 16000);
        if (lag < 0) {
            state.SkipWithError("signal not found at the far end");
            return;
        }
        std::vector<double> blockDelays;
        for (const auto& [index, at] : starts) {
            const long sentIndex = long(index) - lag;
            if (sentIndex < 0 || size_t(sentIndex) >= signal.size())
                continue;
            blockDelays.push_back(msSince(handedOver[size_t(sentIndex) / kBlock], at));
        }
        std::sort(blockDelays.begin(), blockDelays.end());
        const double median = blockDelays.empty() ? 0 : blockDelays[blockDelays.size() / 2];
        delays.push_back(median);
        state.SetIterationTime(median / 1000.0);
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays.empty() ? 0 : delays[delays.size() / 2];
    state.counters["delay_ms"] = median;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0 ? median / floorMs : 0;
}

} // namespace

BENCHMARK(BM_CallSetupLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CallSetupModem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VoiceDelayFileDriver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return benchsupport::RunBenchmarks(argc, argv);
}
