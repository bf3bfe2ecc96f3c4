#pragma once

// The device side of the voice library, kept off its lock and off the GUI thread. A device
// driver's operations may block for as long as the device takes: on ALSA's PulseAudio plug-in,
// a stream whose sound server died can keep Pa_AbortStream waiting for ever. AudioControl owns
// such a driver and runs every one of those operations (opening, starting, stopping, closing,
// selecting devices, ending) on a thread of its own; the library's requests only set what is
// wanted and return at once.
//
// The same thread watches the running streams: when their callbacks stop passing buffers for
// `stallMs`, or a stream ends by itself, the device is lost. The streams are then released and
// closed on a thread of their own, which may stay stuck without holding anything up; the user
// is told once, and the device is opened again (the chosen devices, else the default ones)
// until it works, while calls go on; then the user is told that sound is back. A return is told
// after any failure that was told or could be read (failing()) since the last return, whatever
// was wanted meanwhile: the library, which knows what each call heard, drops the others. The
// first retry comes after `retryMs`, and each failed one doubles the pause up to
// `longestRetryMs`: a machine without a sound server would otherwise load the sound libraries
// again every two seconds.
//
// Streams that cannot be opened when they are wanted are treated the same way: the user is
// told (StartFailed) and they are tried again for as long as they are wanted.
//
// An opening may itself hang (a sound server that stopped without going away keeps its plug-in
// waiting in Pa_OpenStream): a watchdog thread, which never touches the device, tells the loss
// once an opening has not returned within `openWaitMs`; when it returns and works, the return
// is told as after any loss.
//
// The device thread looks at the streams every `tickMs` only while they are open, and wakes for
// a retry when it is due; otherwise it sleeps until the library asks for something.
//
// Threads: every AudioDriver operation may be called from any thread, one at a time (the
// library's lock or processing thread), and none waits for the device, except destroy, which
// waits at most `exitWaitMs` and then leaves the device thread behind. Sound data (input,
// output, sounds) goes straight to the driver's rings. The notice, fatal-message and log
// callbacks run on the device thread, the input notification on the streams' threads; once
// destroy has returned none of them is called again, whatever a left-behind thread still does.
// A destroyed control is not initialised again.

#include "voip/audiodriver.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace telarix::voip {

// AudioControl's pace.
struct AudioTiming
{
    // How often the device thread looks at open streams, in real time.
    int tickMs = 100;
    // Without a buffer for this long, running streams are lost (the watchdog's clock).
    int64_t stallMs = 3000;
    // Before the first attempt to open a lost device again (the watchdog's clock); doubled after
    // each failed attempt, up to longestRetryMs.
    int64_t retryMs = 2000;
    // How long closing lost streams may take before they are left to their own thread
    // (real time).
    int closeWaitMs = 2000;
    // How long destroy waits for the device thread (real time).
    int exitWaitMs = 3000;
    // How long initialize waits for the driver's device list (real time).
    int prepareWaitMs = 3000;
    // An opening of the device that has not returned after this long is told as a loss (the
    // watchdog's clock).
    int64_t openWaitMs = 4000;
    // The longest pause between attempts to open a device that does not work (the watchdog's
    // clock): a server that comes back is used within this.
    int64_t longestRetryMs = 30000;
};

class AudioControl : public AudioDriver
{
public:
    // `nowMs` is the watchdog's clock (null: the steady clock).
    explicit AudioControl(std::unique_ptr<AudioDriver> device, std::function<int64_t()> nowMs = {},
                          AudioTiming timing = {});
    ~AudioControl() override;
    AudioControl(const AudioControl&) = delete;
    AudioControl& operator=(const AudioControl&) = delete;

    // Starts the device thread, which prepares the driver (reads its devices) and starts the
    // streams; waits at most `prepareWaitMs` for the device list. Always 0: without a default
    // microphone and speaker the list stays empty, and the driver is prepared again at each
    // retry while sound is wanted; a list found later is told (DeviceNotice::DevicesChanged).
    int initialize(int rate) override;
    int destroy() override;
    // -1 at once for a device the list does not offer; otherwise the streams restart on the
    // device thread.
    int selectDevices(int input, int output, int ring) override;
    int selectedDevices(int* input, int* output, int* ring) override;
    int start() override;
    // 1 while a sound plays (nothing changes), else 0: the streams stop on the device thread.
    int stop() override;
    int output(const int16_t* samples, int count) override;
    int input(int16_t* buffer, int& count) override;
    int playSound(const SoundRecord& sound, bool ring) override;
    int stopSound(int id) override;
    // The latest list the device thread found (calls from one thread at a time).
    const std::vector<AudioDevice>& devices() override;
    void setInputNotify(std::function<void(size_t)> notify) override;
    void setLog(const VoiceLog* log) override;
    void setFatalMessage(std::function<void(const char*)> fatal) override;
    void setDeviceNotice(std::function<void(DeviceNotice)> notice) override;

    int inputLatency() override;
    int setInputLatency(int ms) override;
    int outputLatency() override;
    int setOutputLatency(int ms) override;
    // Whether the streams are wanted running (the device thread may still be opening them).
    int isRunning() override;
    double inputLevel() override;
    double outputLevel() override;
    int setInputLevel(double level) override;
    int setOutputLevel(double level) override;
    int micBoost() override;
    int setMicBoost(bool enable) override;
    bool soundsPlaying() override;
    // Whether the device failed for what wants it now: an opening failed or hangs, or the
    // streams were lost, and the device has not worked since (false once nothing wants it).
    bool failing() override;

    // For tests: the device driver, whether its streams are open now, and the closes of lost
    // streams that have not returned.
    AudioDriver& device();
    bool streamsOpen() const;
    int closesPending() const;
    // Has the device thread look at the streams now rather than at its next tick, and the
    // watchdog at an opening under way; looked(ticket) says when a look begun after it ended.
    uint64_t poke();
    bool looked(uint64_t ticket) const;
    // How many times the device thread has looked at the requests and the streams.
    uint64_t looks() const;
    // Device calls (openings, preparations) begun so far, and whether one is under way.
    uint64_t deviceCalls() const;
    bool deviceCallUnderWay() const;

private:
    // Everything the device thread and the closing threads use: it lives as long as the last
    // of them, which may outlive this object when a device never returns.
    struct State;

    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::thread m_watchdog;
    std::vector<AudioDevice> m_devices;
};

} // namespace telarix::voip
