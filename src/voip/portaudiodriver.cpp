#include "voip/portaudiodriver.h"

#include <portaudio.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telarix::voip {

namespace {

// 20 ms buffers: rate / 50 frames.
constexpr int kBuffersPerSecond = 50;
// After this many failed starts in a row every further start only reports.
constexpr int kMaxFailedStarts = 5;
// The microphone level raised once per process when it starts below this.
constexpr double kLowInputLevel = 0.5;
constexpr double kRaisedInputLevel = 0.6;

std::atomic<bool> g_mixersInitialised{false};

// PortAudio keeps one list of open streams, which an opening adds to as it returns and a
// closing takes from as it begins, and neither is safe beside the other; a stream may be closed
// on a thread of its own (see PortAudioDriver::releaseStreams) while the next one opens. The
// lock keeps them apart, but a device call that does not return (an ALSA plug-in whose sound
// server hangs) would hold it for ever and keep every later driver from opening its device:
// past kStreamListWaitMs the holder counts as stuck in its device, whose part of the call comes
// before the list's part for an opening and after it for a closing, and the next call goes on
// without the lock.
std::timed_mutex g_streamListLock;
constexpr int kStreamListWaitMs = 2000;

// Holds g_streamListLock unless a stuck device call holds it.
class StreamListLocker
{
public:
    StreamListLocker() : m_locked(g_streamListLock.try_lock_for(std::chrono::milliseconds(kStreamListWaitMs))) {}
    ~StreamListLocker()
    {
        if (m_locked)
            g_streamListLock.unlock();
    }
    StreamListLocker(const StreamListLocker&) = delete;
    StreamListLocker& operator=(const StreamListLocker&) = delete;

private:
    bool m_locked;
};

// PortAudio's ALSA start hands the device's own start to the stream's callback thread, and waits
// on a lock that thread holds meanwhile; when that start fails (a sound server that died between
// the opening and the start), the thread ends without releasing the lock and Pa_StartStream never
// returns, which kept the device thread, and every later attempt to open the device, stuck for
// good. The start runs on a thread of its own: one that has not returned within kStartWaitMs
// counts as failed, and its thread and stream are left as they are.
constexpr int kStartWaitMs = 5000;

PaError startStream(PaStream* stream)
{
    struct Start
    {
        std::mutex mutex;
        std::condition_variable done;
        bool returned = false;
        PaError result = paNoError;
    };
    auto start = std::make_shared<Start>();
    std::thread([stream, start] {
        const PaError result = Pa_StartStream(stream);
        std::lock_guard<std::mutex> locker(start->mutex);
        start->returned = true;
        start->result = result;
        start->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> locker(start->mutex);
    if (!start->done.wait_for(locker, std::chrono::milliseconds(kStartWaitMs), [&] { return start->returned; }))
        return paTimedOut;
    return start->result;
}

// Stream sets whose start never returned: closing them would wait on the same lock, and their
// callbacks may still run. They stay here, reachable, for the rest of the process.
std::mutex g_leftSetsLock;
std::vector<std::shared_ptr<void>>* g_leftSets = nullptr;

// ALSA's messages (a sound server's plug-in says each time that it cannot connect) while a device
// is tried again every few seconds: the first few of a series go to standard error as ALSA would
// write them, the rest are counted, and the next stream that starts ends the series with one line
// saying how many were left out.
constexpr int kAlsaLinesPerSeries = 8;
std::atomic<int> g_alsaLines{0};
std::atomic<int> g_alsaLinesLeftOut{0};
std::once_flag g_alsaHandlerOnce;

__attribute__((format(printf, 5, 6))) void alsaMessage(const char* file, int line, const char* function, int error,
                                                      const char* format, ...)
{
    if (g_alsaLines.fetch_add(1) >= kAlsaLinesPerSeries) {
        ++g_alsaLinesLeftOut;
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "ALSA lib %s:%d:(%s) ", file ? file : "?", line, function ? function : "?");
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    if (error)
        std::fprintf(stderr, ": %s", snd_strerror(error));
    std::fputc('\n', stderr);
}

void endAlsaSeries()
{
    g_alsaLines = 0;
    if (const int leftOut = g_alsaLinesLeftOut.exchange(0))
        std::fprintf(stderr, "ALSA lib: %d more messages left out while the sound device was tried\n", leftOut);
}

// JACK's options and status bits that the guard below reads or answers with (the library's ABI).
constexpr int kJackNoStartServer = 0x01;
constexpr int kJackServerName = 0x04;
constexpr int kJackLoadName = 0x08;
constexpr int kJackLoadInit = 0x10;
constexpr int kJackSessionId = 0x20;
constexpr int kJackFailure = 0x01;
constexpr int kJackServerFailed = 0x10;
// Where JACK servers on Linux keep their sockets.
constexpr char kJackServerDir[] = "/dev/shm";

} // namespace

bool SoundServerDevice(const char* alsaName)
{
    if (!alsaName || !*alsaName || std::strstr(alsaName, "(hw:"))
        return false;
    snd_config_t* top = nullptr;
    if (snd_config_update_ref(&top) < 0 || !top)
        return false;
    bool server = false;
    snd_config_t* definition = nullptr;
    if (snd_config_search_definition(top, "pcm", alsaName, &definition) >= 0) {
        snd_config_t* type = nullptr;
        const char* name = nullptr;
        if (snd_config_search(definition, "type", &type) >= 0 && snd_config_get_string(type, &name) >= 0 && name)
            server = std::strcmp(name, "pulse") == 0 || std::strcmp(name, "jack") == 0;
        snd_config_delete(definition);
    }
    snd_config_unref(top);
    return server;
}

bool JackServerPresent(const char* shmDir, const char* serverName, unsigned uid)
{
    std::string server = serverName ? serverName : "";
    if (server.empty()) {
        const char* named = std::getenv("JACK_DEFAULT_SERVER");
        server = named && *named ? named : "default";
    }
    struct stat info{};
    // jackd 2 listens on <dir>/jack_<server>_<uid>_0; jackd 1 keeps <dir>/jack-<uid>/<server>/.
    const std::string socket = std::string(shmDir) + "/jack_" + server + "_" + std::to_string(uid) + "_0";
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        return true;
    const std::string folder = std::string(shmDir) + "/jack-" + std::to_string(uid) + "/" + server;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

PortAudioDriver::PortAudioDriver()
    : m_openStream([](PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output, double rate,
                      unsigned long frames, PaStreamCallback* callback, void* user) {
          return Pa_OpenStream(stream, input, output, rate, frames, paNoFlag, callback, user);
      }),
      m_mixerSetUp(&g_mixersInitialised)
{
}

void PortAudioDriver::setMixerOpener(MixerOpener opener)
{
    m_openMixer = std::move(opener);
    m_ownMixerSetUp = false;
    m_mixerSetUp = &m_ownMixerSetUp;
}

PortAudioDriver::~PortAudioDriver()
{
    if (m_initialized)
        destroy();
}

void PortAudioDriver::enumerateDevices()
{
    m_devices.clear();
    const int count = Pa_GetDeviceCount();
    const int defaultInput = Pa_GetDefaultInputDevice();
    const int defaultOutput = Pa_GetDefaultOutputDevice();
    for (int i = 0; i < count; ++i) {
        AudioDevice device;
        device.id = i;
        const PaDeviceInfo* pa = Pa_GetDeviceInfo(i);
        if (!pa) {
            device.name = "Not usable device";
            m_devices.push_back(device);
            continue;
        }
        device.name = pa->name ? pa->name : "";
        if (pa->maxInputChannels > 0)
            device.capabilities |= AudioDevice::Input;
        if (pa->maxOutputChannels > 0)
            device.capabilities |= AudioDevice::Output | AudioDevice::Ring;
        if (i == defaultInput)
            device.capabilities |= AudioDevice::DefaultInput;
        if (i == defaultOutput)
            device.capabilities |= AudioDevice::DefaultOutput | AudioDevice::DefaultRing;
        m_devices.push_back(device);
    }
}

int PortAudioDriver::initialize(int rate)
{
    const int prepared = prepare(rate);
    return prepared < 0 ? prepared : start();
}

int PortAudioDriver::prepare(int rate)
{
    m_rate = rate;
    std::call_once(g_alsaHandlerOnce, [] { snd_lib_error_set_handler(&alsaMessage); });
    const PaError error = Pa_Initialize();
    if (error != paNoError)
        return error;
    m_initialized = true;
    enumerateDevices();
    m_inputLatency = 0;
    m_outputLatency = 200;
    m_inputDevice = Pa_GetDefaultInputDevice();
    m_outputDevice = m_ringDevice = Pa_GetDefaultOutputDevice();
    m_running = false;
    m_failedStarts = 0;
    return 0;
}

int PortAudioDriver::open(StreamSet& set, bool duplex, bool inputMono, bool outputMono)
{
    const StreamListLocker locker;
    const unsigned long frames = unsigned(m_rate / kBuffersPerSecond);
    auto parameters = [](int device, bool mono, int latencyMs, bool input) {
        PaStreamParameters p{};
        p.device = device;
        p.channelCount = mono ? 1 : 2;
        p.sampleFormat = paInt16;
        // PortAudio 19 takes the latency itself; 0 asks for the device's default.
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        const double fallback = info ? (input ? info->defaultLowInputLatency : info->defaultLowOutputLatency) : 0.0;
        p.suggestedLatency = latencyMs >= 20 ? latencyMs / 1000.0 : fallback;
        return p;
    };
    if (m_inputDevice < 0 || m_outputDevice < 0) {
        VOICE_LOG(m_log, info, "Pa_OpenStream failed");
        return -1;
    }
    const PaStreamParameters in = parameters(m_inputDevice, inputMono, duplex ? m_outputLatency : m_inputLatency, true);
    const PaStreamParameters out = parameters(m_outputDevice, outputMono, m_outputLatency, false);
    PaStream* stream = nullptr;
    if (duplex) {
        if (m_openStream(&stream, &in, &out, m_rate, frames, &PortAudioDriver::streamCallback, &set) != paNoError) {
            VOICE_LOG(m_log, info, "Pa_OpenStream failed");
            return -1;
        }
        set.input = set.output = stream;
        set.single = true;
    } else {
        PaStream* output = nullptr;
        if (m_openStream(&stream, &in, nullptr, m_rate, frames, &PortAudioDriver::streamCallback, &set) != paNoError) {
            VOICE_LOG(m_log, info, "Pa_OpenStream failed");
            return -1;
        }
        if (m_openStream(&output, nullptr, &out, m_rate, frames, &PortAudioDriver::streamCallback, &set) != paNoError) {
            Pa_CloseStream(stream);
            VOICE_LOG(m_log, info, "Pa_OpenStream failed");
            return -1;
        }
        set.input = stream;
        set.output = output;
        set.single = false;
    }
    set.inputStereo = !inputMono;
    set.outputStereo = !outputMono;
    return 0;
}

bool PortAudioDriver::onSoundServer(int device)
{
    const PaDeviceInfo* info = device < 0 ? nullptr : Pa_GetDeviceInfo(device);
    if (!info)
        return false;
    const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
    return host && host->type == paALSA && SoundServerDevice(info->name);
}

std::unique_ptr<Mixer> PortAudioDriver::openMixer(int device)
{
    if (m_openMixer)
        return Mixer::create(m_openMixer(device));
    // ALSA devices carry their card in the name ("... (hw:1,0)"); others have no mixer here.
    const PaDeviceInfo* pa = Pa_GetDeviceInfo(device);
    if (!pa || !pa->name)
        return nullptr;
    // Plain text, no function-static object: this runs on device threads that may be left
    // behind and return after the process began to end.
    const char* at = std::strstr(pa->name, "(hw:");
    if (!at)
        return nullptr;
    at += 4;
    size_t digits = 0;
    while (at[digits] >= '0' && at[digits] <= '9')
        ++digits;
    if (digits == 0)
        return nullptr;
    return Mixer::create(openAlsaMixer("hw:" + std::string(at, digits)));
}

int PortAudioDriver::start()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return startLocked();
}

int PortAudioDriver::startLocked()
{
    if (m_running || !m_initialized)
        return 0;
    VOICE_LOG(m_log, debug, "Called");
    {
        std::lock_guard<std::mutex> mixers(m_mixerLock);
        m_inputMixer.reset();
        m_outputMixer.reset();
    }
    if (m_failedStarts > kMaxFailedStarts) {
        // The library turns this into its fatal-error user message. No pause here: this may
        // run under the library lock that the GUI thread also takes.
        if (m_fatal)
            m_fatal("iaxclient audio: Can't open Audio Device.  Perhaps you do not have an input or output device?");
        return -1;
    }
    m_path.inputRing().flush();
    m_path.outputRing().flush();
    m_passes = 0;
    m_directions = 0;
    auto set = std::make_unique<StreamSet>();
    set->driver = this;
    set->separateRing = m_ringDevice != m_outputDevice;
    struct Try { bool duplex, inputMono, outputMono; };
    std::vector<Try> tries = {{true, false, false}, {true, true, false}, {true, true, true}, {false, false, false}};
    // A sound server's plug-in runs capture and playback as two streams of the server, each with
    // its own pace: PortAudio's one duplex stream over them waits for both at once and polls
    // the one not ready in a loop, a core's worth for the whole call. Two streams each wait for
    // their own.
    if (onSoundServer(m_inputDevice) || onSoundServer(m_outputDevice))
        std::rotate(tries.begin(), tries.end() - 1, tries.end());
    bool opened = false;
    for (const Try t : tries) {
        if (open(*set, t.duplex, t.inputMono, t.outputMono) == 0) {
            opened = true;
            break;
        }
    }
    if (!opened) {
        ++m_failedStarts;
        VOICE_LOG(m_log, info, "Unable to open streams: %d", m_failedStarts);
        return -1;
    }
    m_failedStarts = 0;
    bool inputStarted = false;
    bool failed = false;
    std::unique_ptr<Mixer> inputMixer;
    std::unique_ptr<Mixer> outputMixer;
    PaError started = startStream(set->input);
    if (started != paNoError) {
        VOICE_LOG(m_log, info, "Pa_StartStream(Input) FAILED");
        failed = true;
    } else {
        inputStarted = true;
        VOICE_LOG(m_log, debug, "Pa_StartStream(Input) OK");
        inputMixer = openMixer(m_inputDevice);
        if (inputMixer)
            VOICE_LOG(m_log, debug, "Px_OpenMixer(Input) OK");
        else
            VOICE_LOG(m_log, info, "Px_OpenMixer(Input) FAILED");
    }
    if (!failed && !set->single) {
        started = startStream(set->output);
        if (started != paNoError) {
            VOICE_LOG(m_log, info, "Pa_StartStream(Output) FAILED");
            failed = true;
        } else {
            VOICE_LOG(m_log, debug, "Pa_StartStream(Output) OK");
            outputMixer = openMixer(m_outputDevice);
            if (outputMixer)
                VOICE_LOG(m_log, debug, "Px_OpenMixer(Output) OK");
            else
                VOICE_LOG(m_log, info, "Px_OpenMixer(Output) FAILED");
        }
    }
    if (failed) {
        VOICE_LOG(m_log, info, "(input:%d output:%d) FAILED", inputStarted ? 1 : 0, 0);
        set->live = false;
        if (started == paTimedOut) {
            VOICE_LOG(m_log, info, "starting the sound device does not return; its streams are left as they are");
            leaveSet(std::move(set));
        } else {
            closeSet(std::move(set));
        }
        return -1;
    }
    if (set->separateRing) {
        PaStreamParameters out{};
        out.device = m_ringDevice;
        out.channelCount = set->outputStereo ? 2 : 1;
        out.sampleFormat = paInt16;
        const PaDeviceInfo* pa = m_ringDevice < 0 ? nullptr : Pa_GetDeviceInfo(m_ringDevice);
        out.suggestedLatency = pa ? pa->defaultLowOutputLatency : 0.0;
        PaError error = paInvalidDevice;
        if (m_ringDevice >= 0) {
            const StreamListLocker openLocker;
            error = m_openStream(&set->ring, nullptr, &out, m_rate, unsigned(m_rate / kBuffersPerSecond),
                                 &PortAudioDriver::ringCallback, set.get());
        }
        if (error != paNoError) {
            VOICE_LOG(m_log, info, "Pa_OpenStream failed");
            VOICE_LOG(m_log, info, "PortAudio error at %s: %s", "opening separate ring stream", Pa_GetErrorText(error));
            set->ring = nullptr;
            set->separateRing = false;
        } else if (const PaError ringStarted = startStream(set->ring); ringStarted != paNoError) {
            // A stream whose start never returned is not closed beside it: it is left as it is.
            if (ringStarted != paTimedOut) {
                const StreamListLocker openLocker;
                Pa_CloseStream(set->ring);
            }
            set->ring = nullptr;
            set->separateRing = false;
        }
    }
    m_streams = std::move(set);
    {
        std::lock_guard<std::mutex> mixers(m_mixerLock);
        m_inputMixer = std::move(inputMixer);
        m_outputMixer = std::move(outputMixer);
    }
    if (m_inputMixer && !m_mixerSetUp->exchange(true)) {
        std::lock_guard<std::mutex> mixers(m_mixerLock);
        // The lowest source called "microphone" ends up current; index 0 is left alone.
        for (int i = m_inputMixer->countInputSources() - 1; i >= 1; --i) {
            if (QString::fromStdString(m_inputMixer->inputSourceName(i)).compare(QStringLiteral("microphone"), Qt::CaseInsensitive) == 0)
                m_inputMixer->selectInputSource(i);
        }
        if (m_inputMixer->countInputSources() > 0 && m_inputMixer->inputVolume() < kLowInputLevel)
            m_inputMixer->setInputVolume(float(kRaisedInputLevel));
    }
    VOICE_LOG(m_log, debug, "(input:%d output:%d) OK", 1, m_streams->single ? 0 : 1);
    endAlsaSeries();
    m_running = true;
    return 0;
}

void PortAudioDriver::closeSet(std::unique_ptr<StreamSet> set)
{
    if (!set)
        return;
    // The abort waits for the stream's callback thread, which a dead device may hold for ever:
    // no lock is held over it. Closing takes the stream out of PortAudio's list of open streams,
    // which an opening on another thread adds to.
    PaStream* streams[] = {set->input, set->single ? nullptr : set->output, set->ring};
    for (PaStream* stream : streams)
        if (stream)
            Pa_AbortStream(stream);
    const StreamListLocker locker;
    for (PaStream* stream : streams)
        if (stream)
            Pa_CloseStream(stream);
}

void PortAudioDriver::leaveSet(std::unique_ptr<StreamSet> set)
{
    std::lock_guard<std::mutex> locker(g_leftSetsLock);
    if (!g_leftSets)
        g_leftSets = new std::vector<std::shared_ptr<void>>;
    g_leftSets->push_back(std::shared_ptr<StreamSet>(std::move(set)));
}

std::function<void()> PortAudioDriver::releaseStreams()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    if (!m_streams) {
        m_running = false;
        return {};
    }
    VOICE_LOG(m_log, debug, "releasing the streams");
    m_streams->live = false;
    {
        std::lock_guard<std::mutex> mixers(m_mixerLock);
        m_inputMixer.reset();
        m_outputMixer.reset();
    }
    m_running = false;
    // Shared, as std::function must copy: the set goes with the last copy, once closed.
    auto set = std::shared_ptr<std::unique_ptr<StreamSet>>(new std::unique_ptr<StreamSet>(std::move(m_streams)));
    return [set] { closeSet(std::move(*set)); };
}

bool PortAudioDriver::streamStopped()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    if (!m_running || !m_streams)
        return false;
    for (PaStream* stream : {m_streams->input, m_streams->output, m_streams->ring})
        if (stream && Pa_IsStreamActive(stream) != 1)
            return true;
    return false;
}

void PortAudioDriver::closeStreams()
{
    if (const std::function<void()> close = releaseStreams())
        close();
}

int PortAudioDriver::stop()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return stopLocked();
}

int PortAudioDriver::stopLocked()
{
    // Audio keeps running while a sound plays; the library's next stop request ends it.
    if (!m_running || m_path.soundsPlaying())
        return 1;
    VOICE_LOG(m_log, debug, "called");
    closeStreams();
    m_running = false;
    return 0;
}

int PortAudioDriver::isRunning()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    return m_running ? 1 : 0;
}

int PortAudioDriver::selectDevices(int input, int output, int ring)
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    m_inputDevice = input;
    m_outputDevice = output;
    m_ringDevice = ring;
    m_failedStarts = 0;
    if (m_running) {
        VOICE_LOG(m_log, debug, "selecting devices, so stop now");
        closeStreams();
    }
    return startLocked();
}

int PortAudioDriver::selectedDevices(int* input, int* output, int* ring)
{
    if (input)
        *input = m_inputDevice;
    if (output)
        *output = m_outputDevice;
    if (ring)
        *ring = m_ringDevice;
    return 0;
}

int PortAudioDriver::destroy()
{
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    if (!m_initialized)
        return 0;
    // Streams are closed whatever plays, so no callback outlives the driver.
    closeStreams();
    m_running = false;
    m_path.flushRings();
    m_devices.clear();
    bool setsLeft = false;
    {
        std::lock_guard<std::mutex> left(g_leftSetsLock);
        setsLeft = g_leftSets && !g_leftSets->empty();
    }
    if (setsLeft) {
        // Ending PortAudio would close the streams whose start never returned, and wait as long.
        VOICE_LOG(m_log, info, "a sound device never started: PortAudio is left as it is");
    } else {
        const StreamListLocker list;
        Pa_Terminate();
    }
    m_initialized = false;
    return 0;
}

int PortAudioDriver::playSound(const SoundRecord& sound, bool ring)
{
    const int id = m_path.playSound(sound, ring);
    start();
    return id;
}

int PortAudioDriver::stopSound(int id)
{
    return m_path.stopSound(id);
}

double PortAudioDriver::inputLevel()
{
    std::lock_guard<std::mutex> mixers(m_mixerLock);
    if (!m_inputMixer || m_inputMixer->countInputSources() == 0)
        return -1;
    return m_inputMixer->inputVolume();
}

double PortAudioDriver::outputLevel()
{
    std::lock_guard<std::mutex> mixers(m_mixerLock);
    if (m_outputMixer)
        return m_outputMixer->outputVolume();
    if (m_inputMixer)
        return m_inputMixer->outputVolume();
    return -1;
}

int PortAudioDriver::setInputLevel(double level)
{
    std::lock_guard<std::mutex> mixers(m_mixerLock);
    if (!m_inputMixer || m_inputMixer->countInputSources() == 0)
        return -1;
    m_inputMixer->setInputVolume(float(level));
    return 0;
}

int PortAudioDriver::setOutputLevel(double level)
{
    std::lock_guard<std::mutex> mixers(m_mixerLock);
    Mixer* mixer = m_outputMixer ? m_outputMixer.get() : m_inputMixer.get();
    if (!mixer)
        return -1;
    mixer->setOutputVolume(float(level));
    return 0;
}

int PortAudioDriver::streamCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                    PaStreamCallbackFlags, void* user)
{
    auto* set = static_cast<StreamSet*>(user);
    if (!set->live.load()) {
        if (output)
            std::memset(output, 0, frames * (set->outputStereo ? 4 : 2));
        return paAbort;
    }
    PortAudioDriver* driver = set->driver;
    driver->m_path.streamCallback(static_cast<const int16_t*>(input), set->inputStereo, static_cast<int16_t*>(output),
                                  set->outputStereo, int(frames), !set->separateRing);
    // A pass counts once both directions have passed a buffer since the last one: of two
    // streams, a capture that stalls while playback goes on (or the other way round) is a lost
    // device too. Of two callbacks that both see both directions, one takes the pass.
    const int mine = (input ? 1 : 0) | (output ? 2 : 0);
    int both = driver->m_directions.fetch_or(mine) | mine;
    if (both == 3 && driver->m_directions.compare_exchange_strong(both, 0))
        driver->m_passes.fetch_add(1);
    return paContinue;
}

int PortAudioDriver::ringCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                  PaStreamCallbackFlags, void* user)
{
    auto* set = static_cast<StreamSet*>(user);
    if (!set->live.load()) {
        if (output)
            std::memset(output, 0, frames * (set->outputStereo ? 4 : 2));
        return paAbort;
    }
    set->driver->m_path.ringCallback(static_cast<int16_t*>(output), set->outputStereo, int(frames));
    return paContinue;
}

// PortAudio's start opens a JACK client to see whether JACK can be used, and JACK's library opens
// its per-user database in shared memory for it, locked by a process-shared mutex that is not
// released when its holder dies. One client process killed at that moment (a start cut short)
// leaves every later start of this program, and of any JACK client of the user, waiting on that
// lock for ever, before the first window shows. PortAudio asks never to start a server, so without
// a running server the open could only fail: it fails here at once, as the library would report
// it, and the database is never touched. With a server (or when the caller lets the library start
// one, or a promiscuous server may serve other users) the library's own open runs unchanged.
// PortAudio resolves the name to the program's definition first.
extern "C" void* jack_client_open(const char* clientName, int options, int* status, ...)
{
    // The optional arguments, in the order the options name them.
    void* extra[4] = {nullptr, nullptr, nullptr, nullptr};
    const char* serverName = nullptr;
    va_list arguments;
    va_start(arguments, status);
    int count = 0;
    for (const int option : {kJackServerName, kJackLoadName, kJackLoadInit, kJackSessionId}) {
        if (options & option) {
            extra[count] = va_arg(arguments, void*);
            if (option == kJackServerName)
                serverName = static_cast<const char*>(extra[count]);
            ++count;
        }
    }
    va_end(arguments);

    const bool mayStartServer = !(options & kJackNoStartServer) && !std::getenv("JACK_NO_START_SERVER");
    if (!mayStartServer && !std::getenv("JACK_PROMISCUOUS_SERVER")
        && !JackServerPresent(kJackServerDir, serverName, unsigned(::getuid()))) {
        if (status)
            *status = kJackFailure | kJackServerFailed;
        return nullptr;
    }
    using Open = void* (*)(const char*, int, int*, ...);
    static const auto library = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "jack_client_open"));
    if (!library) {
        if (status)
            *status = kJackFailure;
        return nullptr;
    }
    // Arguments beyond those the options name are never read.
    return library(clientName, options, status, extra[0], extra[1], extra[2], extra[3]);
}

} // namespace telarix::voip

