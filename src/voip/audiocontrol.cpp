#include "voip/audiocontrol.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace telarix::voip {

namespace {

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
    // The owner's log, read only under callMutex while not cut off; `log` is the copy of its
    // sinks that the driver and the device thread write to, refreshed at every look.
    const VoiceLog* ownerLog = nullptr;
    VoiceLog log;

    // The owner's callbacks. A device thread left behind by destroy may return from a device
    // call long after its owner is gone: at destroy the callbacks are cut off, and destroy
    // returns only once none runs any more. callMutex guards the callbacks, `cut` and `calling`.
    std::mutex callMutex;
    std::condition_variable callsDone;
    bool cut = false;
    int calling = 0;
    std::function<void(DeviceNotice)> notice;
    std::function<void(const char*)> fatal;
    // Called on the streams' callback threads, which take no lock: `notifying` counts the
    // calls under way, and destroy waits for none after setting `notifyCut`.
    std::function<void(size_t)> inputNotify;
    std::atomic<bool> notifyCut{false};
    std::atomic<int> notifying{0};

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
    // The device list of the last preparation that found a microphone and a speaker (empty
    // before), and whether the first preparation has returned.
    std::vector<AudioDevice> devices;
    bool prepared = false;
    std::condition_variable preparedChanged;
    // initialize stopped waiting before the first preparation returned: its list is told later.
    bool listLate = false;

    // The device thread's own (open is read by tests).
    std::atomic<bool> open{false};
    std::atomic<int> closesPending{0};
    std::atomic<uint64_t> looks{0};
    // Counts the changes of the requests (under mutex), and the last of them a look has seen.
    uint64_t generation = 0;
    std::atomic<uint64_t> lookedGeneration{0};
    // The device failed for what wants it, and whether that was told to what wants it now. The
    // device thread writes them, and the watchdog while a device call is under way.
    std::atomic<bool> lost{false};
    std::atomic<bool> told{false};
    // A failure was told, or could be read through failing(), and no return was told since: the
    // next opening that works tells it, whatever was wanted or forgotten meanwhile. The library
    // may have told a call of the failure through failing() while this thread saw the streams
    // unwanted for a moment (a ring that ends as its call is answered) or took the call for a
    // new request: a return told only to the request that heard of the loss here left that call
    // silent in the user's eyes for good. The library drops a return no call heard the loss of.
    std::atomic<bool> owesReturn{false};
    // The pause before the next retry after a failed one.
    int64_t retryDelayMs = 0;
    uint64_t appliedSelection = 0;
    uint64_t appliedStarts = 0;
    int64_t lastPasses = 0;
    int64_t lastProgressMs = 0;
    int64_t nextAttemptMs = 0;
    int defaultInput = -1, defaultOutput = -1;
    int rate = 8000;
    // The driver is prepared and offers a microphone and a speaker.
    bool ready = false;
    // The list came after initialize had returned without it.
    bool lateList = false;

    // The watchdog of device calls that may hang (openings, preparations). watchMutex guards
    // these; the watchdog tells a hang while holding it, and the device thread takes it when
    // its call returns, so the device thread never sees a half-told hang.
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool busy = false;
    bool busyTold = false;
    int64_t busySinceMs = 0;
    uint64_t deviceCalls = 0;
    bool watchQuit = false;

    void run();
    void watch();
    // Runs a device call that may hang under the watchdog's eye.
    template <typename Call>
    int watched(Call call);
    // The device failed for what wants it: told once, until it works again.
    void fail(DeviceNotice what);
    // The device works: its return is told if a failure was told or readable since the last one.
    void restored();
    // The next attempt after a failed one, each pause twice the one before, up to the longest.
    void scheduleRetry(int64_t now);
    void resetRetry() { retryDelayMs = timing.retryMs; }
    // Readies the driver and reads its devices; true when it offers a microphone and a speaker.
    bool prepare();
    void step();
    bool attempt(int in, int out, int rng, bool afterLoss);
    void closeStreams();
    void finish();
    void tell(DeviceNotice what);
    void tellFatal(const char* text);
    void notifyInput(size_t bytes);
    void refreshLog();
    void cutOff();
    // Runs `call` with the owner's callbacks unless they were cut off.
    template <typename Call>
    void withOwner(Call call);
    void requestsChanged();
};

template <typename Call>
void AudioControl::State::withOwner(Call call)
{
    {
        std::lock_guard<std::mutex> locker(callMutex);
        if (cut)
            return;
        ++calling;
    }
    call();
    std::lock_guard<std::mutex> locker(callMutex);
    if (--calling == 0)
        callsDone.notify_all();
}

template <typename Call>
int AudioControl::State::watched(Call call)
{
    {
        std::lock_guard<std::mutex> locker(watchMutex);
        busy = true;
        busyTold = false;
        busySinceMs = nowMs();
        ++deviceCalls;
    }
    watchWake.notify_all();
    const int result = call();
    std::lock_guard<std::mutex> locker(watchMutex);
    busy = false;
    return result;
}

void AudioControl::State::watch()
{
    std::unique_lock<std::mutex> locker(watchMutex);
    for (;;) {
        watchWake.wait(locker, [this] { return watchQuit || (busy && !busyTold); });
        if (watchQuit)
            return;
        const int64_t left = busySinceMs + timing.openWaitMs - nowMs();
        if (left > 0) {
            watchWake.wait_for(locker, std::chrono::milliseconds(left));
            continue;
        }
        busyTold = true;
        VOICE_LOG(&log, info, "the sound device has not answered for %lld ms; waiting on",
                  static_cast<long long>(timing.openWaitMs));
        // Whatever wants the device hears of it now, not when (if ever) the call returns.
        fail(DeviceNotice::Lost);
    }
}

void AudioControl::State::fail(DeviceNotice what)
{
    // Owed before the failure can be read (failing()), so no reader sees a loss whose return
    // would go untold.
    owesReturn = true;
    lost = true;
    if (!told.exchange(true))
        tell(what);
}

void AudioControl::State::restored()
{
    told = false;
    if (lost.exchange(false))
        VOICE_LOG(&log, info, "the sound device works again");
    if (owesReturn.exchange(false))
        tell(DeviceNotice::Restored);
}

void AudioControl::State::scheduleRetry(int64_t now)
{
    if (retryDelayMs <= 0)
        resetRetry();
    nextAttemptMs = now + retryDelayMs;
    retryDelayMs = std::min(retryDelayMs * 2, std::max(timing.longestRetryMs, timing.retryMs));
}

void AudioControl::State::requestsChanged()
{
    changed = true;
    ++generation;
    wake.notify_all();
}

void AudioControl::State::tell(DeviceNotice what)
{
    withOwner([&] {
        if (notice)
            notice(what);
    });
}

void AudioControl::State::tellFatal(const char* text)
{
    withOwner([&] {
        if (fatal)
            fatal(text);
    });
}

void AudioControl::State::notifyInput(size_t bytes)
{
    ++notifying;
    if (!notifyCut.load() && inputNotify)
        inputNotify(bytes);
    --notifying;
}

void AudioControl::State::refreshLog()
{
    std::lock_guard<std::mutex> locker(callMutex);
    const VoiceLog* owner = cut ? nullptr : ownerLog;
    log.error = owner ? owner->error.load() : nullptr;
    log.info = owner ? owner->info.load() : nullptr;
    log.debug = owner ? owner->debug.load() : nullptr;
}

void AudioControl::State::cutOff()
{
    {
        std::unique_lock<std::mutex> locker(callMutex);
        cut = true;
        ownerLog = nullptr;
        log.error = nullptr;
        log.info = nullptr;
        log.debug = nullptr;
        // A callback under way only hands an event or a line on; it never waits for the device.
        callsDone.wait(locker, [this] { return calling == 0; });
    }
    notifyCut = true;
    while (notifying.load() != 0)
        std::this_thread::yield();
}

bool AudioControl::State::prepare()
{
    // PortAudio's start reads every ALSA device, the sound server's plug-in included, which may
    // hang: this runs on the device thread only.
    const int result = watched([this] { return device->prepare(rate); });
    int in = -1, out = -1, rng = -1;
    std::vector<AudioDevice> list;
    if (result >= 0) {
        list = device->devices();
        device->selectedDevices(&in, &out, &rng);
    }
    ready = result >= 0 && in >= 0 && out >= 0;
    defaultInput = defaultOutput = -1;
    for (const AudioDevice& d : list) {
        if (d.capabilities & AudioDevice::DefaultInput)
            defaultInput = d.id;
        if (d.capabilities & AudioDevice::DefaultOutput)
            defaultOutput = d.id;
    }
    std::lock_guard<std::mutex> locker(mutex);
    prepared = true;
    preparedChanged.notify_all();
    if (!ready)
        return false;
    devices = std::move(list);
    if (listLate) {
        listLate = false;
        lateList = true;
    }
    // The driver's defaults, unless the library chose devices of this list already.
    if (selection == 0 || input < 0 || output < 0) {
        input = in;
        output = out;
        ring = rng;
    }
    return true;
}

void AudioControl::State::run()
{
    if (!prepare())
        VOICE_LOG(&log, info, "no sound device; looking again whenever sound is wanted");
    else if (lateList)
        tell(DeviceNotice::DevicesChanged);
    for (;;) {
        uint64_t seen = 0;
        {
            std::unique_lock<std::mutex> locker(mutex);
            const auto due = [this] { return quit || changed; };
            // Open streams are watched at every tick; a device that is wanted but not open waits
            // for its next attempt; otherwise nothing is due until the library asks.
            if (open)
                wake.wait_for(locker, std::chrono::milliseconds(timing.tickMs), due);
            else if (wantRunning)
                wake.wait_for(locker, std::chrono::milliseconds(std::max<int64_t>(nextAttemptMs - nowMs(), 0)), due);
            else
                wake.wait(locker, due);
            if (quit)
                break;
            changed = false;
            seen = generation;
        }
        refreshLog();
        step();
        ++looks;
        lookedGeneration = seen;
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
        result = watched([&] { return device->selectDevices(in, out, rng); });
        if (result != 0 && defaultInput >= 0 && defaultOutput >= 0 && (in != defaultInput || out != defaultOutput))
            result = watched([&] { return device->selectDevices(defaultInput, defaultOutput, defaultOutput); });
    } else {
        result = watched([&] { return device->start(); });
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
    if (!ready) {
        // No device at the last look: while sound is wanted the driver reads the devices again
        // at every retry, so a device that appears (a sound server started late) is used
        // without a restart of the program.
        if (!want) {
            lost = false;
            told = false;
            resetRetry();
            return;
        }
        if (started != appliedStarts) {
            appliedStarts = started;
            nextAttemptMs = now;
            resetRetry();
            // A new request hears of the device afresh, though this thread never saw the
            // request before it ended (a ring that stops as its call is answered).
            told = false;
        }
        if (now < nextAttemptMs)
            return;
        scheduleRetry(now);
        device->destroy();
        if (!prepare()) {
            fail(DeviceNotice::StartFailed);
            return;
        }
        VOICE_LOG(&log, info, "a sound device appeared");
        tell(DeviceNotice::DevicesChanged);
        nextAttemptMs = now;
        {
            std::lock_guard<std::mutex> locker(mutex);
            in = input;
            out = output;
            rng = ring;
            appliedSelection = selection;
        }
    }
    if (started != appliedStarts) {
        // A new request tries at once, and hears of a failure of its own. Streams still open
        // belong to a request whose end this thread never saw (it was in a device call): they
        // are closed, as they would have been, and the new request opens its own, so a server
        // that died under the old ones is not kept for the new one.
        appliedStarts = started;
        nextAttemptMs = now;
        resetRetry();
        if (open)
            closeStreams();
        // The device's failure stays known (the library may have told the new request of it
        // already, and then hears of its return); the new request is told of it afresh.
        told = false;
    }
    if (wanted != appliedSelection) {
        // Selecting restarts the streams on the new devices.
        appliedSelection = wanted;
        if (open)
            closeStreams();
        if (watched([&] { return device->selectDevices(in, out, rng); }) == 0) {
            open = true;
            lastPasses = device->streamPasses();
            lastProgressMs = nowMs();
            resetRetry();
            restored();
        } else {
            fail(DeviceNotice::StartFailed);
            scheduleRetry(nowMs());
        }
    }
    if (want && !open && now >= nextAttemptMs) {
        // A device that cannot be opened is, to whatever wants it, one that was lost: it is
        // tried again (the chosen devices, then the default ones) for as long as it is wanted.
        if (attempt(in, out, rng, lost)) {
            resetRetry();
            restored();
        } else {
            if (!lost)
                VOICE_LOG(&log, info, "the sound device cannot be opened; trying again while it is wanted");
            fail(DeviceNotice::StartFailed);
            scheduleRetry(nowMs());
        }
    } else if (!want) {
        if (open)
            closeStreams();
        // Nothing wants the device now: a failure ends with what wanted it, and the next request
        // begins afresh; only its return stays owed, which the library drops for a call that
        // has ended.
        lost = false;
        told = false;
        resetRetry();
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
    VOICE_LOG(&log, info, "the sound device stopped (%s)", ended ? "its stream ended" : "no buffer passed");
    closeStreams();
    resetRetry();
    scheduleRetry(now);
    fail(DeviceNotice::Lost);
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
        VOICE_LOG(&log, info, "closing the sound device does not return; left to its own thread");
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
    VOICE_LOG(&log, info, "a sound device never closed: the audio driver is left as it is");
    keepForever(std::move(device));
}

AudioControl::AudioControl(std::unique_ptr<AudioDriver> device, std::function<int64_t()> nowMs, AudioTiming timing)
    : m_state(std::make_shared<State>())
{
    m_state->device = std::move(device);
    m_state->nowMs = nowMs ? std::move(nowMs) : std::function<int64_t()>(steadyMs);
    m_state->timing = timing;
    // The driver reaches the owner only through the state, whose callbacks destroy cuts off;
    // the state owns the driver, so the raw pointer lives as long as the driver.
    State* state = m_state.get();
    m_state->device->setLog(&m_state->log);
    m_state->device->setFatalMessage([state](const char* text) { state->tellFatal(text); });
    m_state->device->setInputNotify([state](size_t bytes) { state->notifyInput(bytes); });
}

AudioControl::~AudioControl()
{
    destroy();
}

int AudioControl::initialize(int rate)
{
    if (m_thread.joinable())
        return 0;
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        m_state->rate = rate;
        m_state->wantRunning = true;
        m_state->quit = false;
        m_state->finished = false;
        m_state->prepared = false;
        m_state->requestsChanged();
    }
    m_thread = std::thread([state = m_state] { state->run(); });
    m_watchdog = std::thread([state = m_state] { state->watch(); });
    // The library reads the device list right after this: it gets it when the preparation
    // returns in time, else later (DeviceNotice::DevicesChanged). A machine without devices
    // starts too, and uses one as soon as one appears.
    std::unique_lock<std::mutex> locker(m_state->mutex);
    if (!m_state->preparedChanged.wait_for(locker, std::chrono::milliseconds(m_state->timing.prepareWaitMs),
                                           [this] { return m_state->prepared; }))
        m_state->listLate = true;
    m_devices = m_state->devices;
    return 0;
}

const std::vector<AudioDevice>& AudioControl::devices()
{
    std::lock_guard<std::mutex> locker(m_state->mutex);
    m_devices = m_state->devices;
    return m_devices;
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
        VOICE_LOG(&m_state->log, info, "the sound device does not answer; the audio thread is left behind");
        m_thread.detach();
    }
    {
        std::lock_guard<std::mutex> watchLocker(m_state->watchMutex);
        m_state->watchQuit = true;
    }
    m_state->watchWake.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    // From here on nothing the device thread still does reaches the owner.
    m_state->cutOff();
    m_devices.clear();
    return 0;
}

int AudioControl::selectDevices(int input, int output, int ring)
{
    std::lock_guard<std::mutex> locker(m_state->mutex);
    const int count = int(m_state->devices.size());
    for (const int id : {input, output, ring})
        if (id < 0 || id >= count)
            return -1;
    m_state->input = input;
    m_state->output = output;
    m_state->ring = ring;
    // Streams that were off come on for a new request, which hears of a failure afresh, as a
    // start's does.
    if (!m_state->wantRunning) {
        m_state->wantRunning = true;
        ++m_state->starts;
    }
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
    // Before the streams start (the driver's contract): no callback thread reads it yet.
    m_state->inputNotify = std::move(notify);
}

void AudioControl::setLog(const VoiceLog* log)
{
    m_log = log;
    {
        std::lock_guard<std::mutex> locker(m_state->callMutex);
        m_state->ownerLog = m_state->cut ? nullptr : log;
    }
    m_state->refreshLog();
}

void AudioControl::setFatalMessage(std::function<void(const char*)> fatal)
{
    std::lock_guard<std::mutex> locker(m_state->callMutex);
    m_state->fatal = std::move(fatal);
}

void AudioControl::setDeviceNotice(std::function<void(DeviceNotice)> notice)
{
    std::lock_guard<std::mutex> locker(m_state->callMutex);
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

uint64_t AudioControl::poke()
{
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        m_state->requestsChanged();
        ticket = m_state->generation;
    }
    std::lock_guard<std::mutex> locker(m_state->watchMutex);
    m_state->watchWake.notify_all();
    return ticket;
}

bool AudioControl::looked(uint64_t ticket) const
{
    return m_state->lookedGeneration.load() >= ticket;
}

uint64_t AudioControl::deviceCalls() const
{
    std::lock_guard<std::mutex> locker(m_state->watchMutex);
    return m_state->deviceCalls;
}

bool AudioControl::deviceCallUnderWay() const
{
    std::lock_guard<std::mutex> locker(m_state->watchMutex);
    return m_state->busy;
}

bool AudioControl::failing()
{
    return m_state->lost.load();
}

} // namespace telarix::voip
