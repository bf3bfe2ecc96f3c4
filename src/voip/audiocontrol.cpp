#include "voip/audiocontrol.h"

#include <atomic>
#include <chrono>

namespace telarix::voip {

namespace {

// Failed openings in a row, on a request rather than after a loss, after which the device
// thread waits for the next request: the driver has given its fatal-error message by then.
constexpr int kMaxPlainAttempts = 7;

// Drivers whose streams never closed: ending one would close them once more and wait as long.
// They stay here, reachable, for the rest of the process.
std::mutex g_keptLock;
std::vector<std::unique_ptr<AudioDriver>>* g_kept = nullptr;

void keepForever(std::unique_ptr<AudioDriver> driver)
{
    std::lock_guard<std::mutex> locker(g_keptLock);
    if (!g_kept)
        g_kept = new std::vector<std::unique_ptr<AudioDriver>>;
    g_kept->push_back(std::move(driver));
}

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct AudioControl::State : std::enable_shared_from_this<AudioControl::State>
{
    std::unique_ptr<AudioDriver> device;
    std::function<int64_t()> nowMs;
    AudioTiming timing;
    std::atomic<const VoiceLog*> log{nullptr};

    // What the library asks for, and the end of the device thread.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    bool wantRunning = false;
    int input = -1, output = -1, ring = -1;
    uint64_t selection = 0;
    // Counts the requests that turned the streams on.
    uint64_t starts = 0;
    bool quit = false;
    bool changed = false;
    bool finished = false;
    std::function<void(DeviceNotice)> notice;

    // The device thread's own (open is read by tests).
    std::atomic<bool> open{false};
    std::atomic<int> closesPending{0};
    std::atomic<uint64_t> looks{0};
    bool lost = false;
    uint64_t appliedSelection = 0;
    uint64_t appliedStarts = 0;
    int64_t lastPasses = 0;
    int64_t lastProgressMs = 0;
    int64_t nextAttemptMs = 0;
    int plainFailures = 0;
    int defaultInput = -1, defaultOutput = -1;

    void run();
    void step();
    bool attempt(int in, int out, int rng, bool afterLoss);
    void closeStreams();
    void finish();
    void tell(DeviceNotice what);
    void requestsChanged();
};

void AudioControl::State::requestsChanged()
{
    changed = true;
    wake.notify_all();
}

void AudioControl::State::tell(DeviceNotice what)
{
    std::function<void(DeviceNotice)> current;
    {
        std::lock_guard<std::mutex> locker(mutex);
        current = notice;
    }
    if (current)
        current(what);
}

void AudioControl::State::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> locker(mutex);
            wake.wait_for(locker, std::chrono::milliseconds(timing.tickMs), [this] { return quit || changed; });
            if (quit)
                break;
            changed = false;
        }
        step();
        ++looks;
    }
    finish();
    std::lock_guard<std::mutex> locker(mutex);
    finished = true;
    ended.notify_all();
}

bool AudioControl::State::attempt(int in, int out, int rng, bool afterLoss)
{
    int result = -1;
    if (afterLoss) {
        // The chosen devices first, then the default ones: a device that left may not return.
        result = device->selectDevices(in, out, rng);
        if (result != 0 && defaultInput >= 0 && defaultOutput >= 0 && (in != defaultInput || out != defaultOutput))
            result = device->selectDevices(defaultInput, defaultOutput, defaultOutput);
    } else {
        result = device->start();
    }
    if (result != 0)
        return false;
    open = true;
    lastPasses = device->streamPasses();
    lastProgressMs = nowMs();
    return true;
}

void AudioControl::State::step()
{
    bool want = false;
    int in = -1, out = -1, rng = -1;
    uint64_t wanted = 0;
    uint64_t started = 0;
    {
        std::lock_guard<std::mutex> locker(mutex);
        want = wantRunning;
        in = input;
        out = output;
        rng = ring;
        wanted = selection;
        started = starts;
    }
    int64_t now = nowMs();
    if (started != appliedStarts) {
        // A new request tries again at once, however often the last ones failed.
        appliedStarts = started;
        plainFailures = 0;
        nextAttemptMs = now;
    }
    if (wanted != appliedSelection) {
        // Selecting restarts the streams on the new devices.
        appliedSelection = wanted;
        if (open)
            closeStreams();
        plainFailures = 0;
        if (device->selectDevices(in, out, rng) == 0) {
            open = true;
            lastPasses = device->streamPasses();
            lastProgressMs = now;
            if (lost) {
                lost = false;
                tell(DeviceNotice::Restored);
            }
        } else if (!lost) {
            tell(DeviceNotice::StartFailed);
        }
        nextAttemptMs = now + timing.retryMs;
    }
    if (want && !open && now >= nextAttemptMs && (lost || plainFailures < kMaxPlainAttempts)) {
        if (attempt(in, out, rng, lost)) {
            plainFailures = 0;
            if (lost) {
                VOICE_LOG(log.load(), info, "the sound device works again");
                lost = false;
                tell(DeviceNotice::Restored);
            }
        } else {
            nextAttemptMs = now + timing.retryMs;
            if (!lost && plainFailures++ == 0)
                tell(DeviceNotice::StartFailed);
        }
    } else if (!want && open) {
        closeStreams();
    }
    if (!open)
        return;
    now = nowMs();
    const int64_t passes = device->streamPasses();
    if (passes != lastPasses) {
        lastPasses = passes;
        lastProgressMs = now;
        return;
    }
    const bool ended = device->streamStopped();
    if (!ended && (passes < 0 || now - lastProgressMs < timing.stallMs))
        return;
    VOICE_LOG(log.load(), info, "the sound device stopped (%s)", ended ? "its stream ended" : "no buffer passed");
    closeStreams();
    nextAttemptMs = now + timing.retryMs;
    if (!lost) {
        lost = true;
        tell(DeviceNotice::Lost);
    }
}

void AudioControl::State::closeStreams()
{
    std::function<void()> close = device->releaseStreams();
    open = false;
    if (!close)
        return;
    // The close waits for the streams' callback threads, which a dead device may hold for ever:
    // it runs on a thread of its own, and past closeWaitMs it is left there.
    struct Done
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    ++closesPending;
    std::thread([self = shared_from_this(), close = std::move(close), done] {
        close();
        --self->closesPending;
        {
            std::lock_guard<std::mutex> locker(done->mutex);
            done->done = true;
        }
        done->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> locker(done->mutex);
    if (!done->cv.wait_for(locker, std::chrono::milliseconds(timing.closeWaitMs), [&] { return done->done; }))
        VOICE_LOG(log.load(), info, "closing the sound device does not return; left to its own thread");
}

void AudioControl::State::finish()
{
    if (open)
        closeStreams();
    if (closesPending.load() == 0) {
        device->destroy();
        return;
    }
    // A stream still closing belongs to PortAudio's list, and ending PortAudio would close it
    // once more and wait as long: the driver stays as it is, for the rest of the process.
    VOICE_LOG(log.load(), info, "a sound device never closed: the audio driver is left as it is");
    keepForever(std::move(device));
}

AudioControl::AudioControl(std::unique_ptr<AudioDriver> device, std::function<int64_t()> nowMs, AudioTiming timing)
    : m_state(std::make_shared<State>())
{
    m_state->device = std::move(device);
    m_state->nowMs = nowMs ? std::move(nowMs) : std::function<int64_t()>(steadyMs);
    m_state->timing = timing;
}

AudioControl::~AudioControl()
{
    destroy();
}

int AudioControl::initialize(int rate)
{
    const int result = m_state->device->prepare(rate);
    if (result < 0)
        return result;
    m_devices = m_state->device->devices();
    for (const AudioDevice& d : m_devices) {
        if (d.capabilities & AudioDevice::DefaultInput)
            m_state->defaultInput = d.id;
        if (d.capabilities & AudioDevice::DefaultOutput)
            m_state->defaultOutput = d.id;
    }
    int in = -1, out = -1, ring = -1;
    m_state->device->selectedDevices(&in, &out, &ring);
    if (in < 0 || out < 0) {
        // No microphone or no speaker at all (a machine without sound devices): the library
        // does not start, as when its first opening failed.
        m_state->device->destroy();
        m_devices.clear();
        return -1;
    }
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        m_state->input = in;
        m_state->output = out;
        m_state->ring = ring;
        m_state->wantRunning = true;
        m_state->quit = false;
        m_state->finished = false;
        m_state->requestsChanged();
    }
    m_thread = std::thread([state = m_state] { state->run(); });
    return 0;
}

int AudioControl::destroy()
{
    if (!m_thread.joinable())
        return 0;
    std::unique_lock<std::mutex> locker(m_state->mutex);
    m_state->quit = true;
    m_state->wake.notify_all();
    const bool ended = m_state->ended.wait_for(locker, std::chrono::milliseconds(m_state->timing.exitWaitMs),
                                               [this] { return m_state->finished; });
    locker.unlock();
    if (ended) {
        m_thread.join();
    } else {
        // The device thread is in a device call that does not return: it keeps its state and
        // ends with the process.
        VOICE_LOG(m_state->log.load(), info, "the sound device does not answer; the audio thread is left behind");
        m_thread.detach();
    }
    m_devices.clear();
    return 0;
}

int AudioControl::selectDevices(int input, int output, int ring)
{
    const int count = int(m_devices.size());
    for (const int id : {input, output, ring})
        if (id < 0 || id >= count)
            return -1;
    std::lock_guard<std::mutex> locker(m_state->mutex);
    m_state->input = input;
    m_state->output = output;
    m_state->ring = ring;
    m_state->wantRunning = true;
    ++m_state->selection;
    m_state->requestsChanged();
    return 0;
}

int AudioControl::selectedDevices(int* input, int* output, int* ring)
{
    std::lock_guard<std::mutex> locker(m_state->mutex);
    if (input)
        *input = m_state->input;
    if (output)
        *output = m_state->output;
    if (ring)
        *ring = m_state->ring;
    return 0;
}

int AudioControl::start()
{
    std::lock_guard<std::mutex> locker(m_state->mutex);
    if (!m_state->wantRunning) {
        m_state->wantRunning = true;
        ++m_state->starts;
        m_state->requestsChanged();
    }
    return 0;
}

int AudioControl::stop()
{
    if (m_state->device->soundsPlaying())
        return 1;
    std::lock_guard<std::mutex> locker(m_state->mutex);
    if (!m_state->wantRunning)
        return 1;
    m_state->wantRunning = false;
    m_state->requestsChanged();
    return 0;
}

int AudioControl::isRunning()
{
    std::lock_guard<std::mutex> locker(m_state->mutex);
    return m_state->wantRunning ? 1 : 0;
}

int AudioControl::playSound(const SoundRecord& sound, bool ring)
{
    const int id = m_state->device->addSound(sound, ring);
    start();
    return id;
}

int AudioControl::output(const int16_t* samples, int count)
{
    return m_state->device->output(samples, count);
}

int AudioControl::input(int16_t* buffer, int& count)
{
    return m_state->device->input(buffer, count);
}

int AudioControl::stopSound(int id)
{
    return m_state->device->stopSound(id);
}

void AudioControl::setInputNotify(std::function<void(size_t)> notify)
{
    m_state->device->setInputNotify(std::move(notify));
}

void AudioControl::setLog(const VoiceLog* log)
{
    m_log = log;
    m_state->log = log;
    m_state->device->setLog(log);
}

void AudioControl::setFatalMessage(std::function<void(const char*)> fatal)
{
    m_state->device->setFatalMessage(std::move(fatal));
}

void AudioControl::setDeviceNotice(std::function<void(DeviceNotice)> notice)
{
    std::lock_guard<std::mutex> locker(m_state->mutex);
    m_state->notice = std::move(notice);
}

int AudioControl::inputLatency()
{
    return m_state->device->inputLatency();
}

int AudioControl::setInputLatency(int ms)
{
    return m_state->device->setInputLatency(ms);
}

int AudioControl::outputLatency()
{
    return m_state->device->outputLatency();
}

int AudioControl::setOutputLatency(int ms)
{
    return m_state->device->setOutputLatency(ms);
}

double AudioControl::inputLevel()
{
    return m_state->device->inputLevel();
}

double AudioControl::outputLevel()
{
    return m_state->device->outputLevel();
}

int AudioControl::setInputLevel(double level)
{
    return m_state->device->setInputLevel(level);
}

int AudioControl::setOutputLevel(double level)
{
    return m_state->device->setOutputLevel(level);
}

int AudioControl::micBoost()
{
    return m_state->device->micBoost();
}

int AudioControl::setMicBoost(bool enable)
{
    return m_state->device->setMicBoost(enable);
}

bool AudioControl::soundsPlaying()
{
    return m_state->device->soundsPlaying();
}

AudioDriver& AudioControl::device()
{
    return *m_state->device;
}

bool AudioControl::streamsOpen() const
{
    return m_state->open.load();
}

int AudioControl::closesPending() const
{
    return m_state->closesPending.load();
}

uint64_t AudioControl::looks() const
{
    return m_state->looks.load();
}

void AudioControl::poke()
{
    std::lock_guard<std::mutex> locker(m_state->mutex);
    m_state->requestsChanged();
}

} // namespace telarix::voip
