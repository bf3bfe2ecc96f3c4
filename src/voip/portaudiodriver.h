#pragma once

// The device driver of the audio path on PortAudio 19: streams at 8000 Hz with 20 ms
// buffers (one duplex stream where the devices allow it, else an input and an output
// stream; on a sound server's device the two streams first), an optional separate ring
// stream, and the ALSA mixer of the chosen card.
//
// Threads: every operation may block on the device for as long as the device takes (an ALSA
// plug-in whose sound server died can keep a stream's abort waiting for ever), so the voice
// library reaches this driver through AudioControl, whose thread alone calls start, stop,
// selectDevices, releaseStreams and destroy; they take the driver lock. The levels take only the
// mixer lock, which no device call holds. The stream callbacks run on PortAudio's threads and
// reach the driver through their stream set only; they use the audio path's rings and sound
// table and nothing else, and a set that was released answers no more of them.

#include "voip/audiodriver.h"
#include "voip/audiopath.h"
#include "voip/mixer.h"

#include <portaudio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace telarix::voip {

// Whether a JACK server of user `uid` runs under `serverName` (null: $JACK_DEFAULT_SERVER, else
// "default"), judged by the socket or folder it keeps in `shmDir`. Without one, the driver's start
// is no JACK client at all (see portaudiodriver.cpp).
bool JackServerPresent(const char* shmDir, const char* serverName, unsigned uid);

// Whether ALSA's device of this name is a sound server's plug-in (PulseAudio's or JACK's), by
// the type of its definition in ALSA's configuration; hardware devices ("... (hw:0,0)") never are.
bool SoundServerDevice(const char* alsaName);

class PortAudioDriver : public AudioDriver
{
public:
    PortAudioDriver();
    ~PortAudioDriver() override;

    // prepare, then start.
    int initialize(int rate) override;
    // PortAudio and the device list, with the default devices selected; no stream yet.
    int prepare(int rate) override;
    int destroy() override;
    int selectDevices(int input, int output, int ring) override;
    int selectedDevices(int* input, int* output, int* ring) override;
    int start() override;
    int stop() override;
    int output(const int16_t* samples, int count) override { return m_path.output(samples, count); }
    int input(int16_t* buffer, int& count) override { return m_path.input(buffer, count); }
    int playSound(const SoundRecord& sound, bool ring) override;
    int stopSound(int id) override;
    int addSound(const SoundRecord& sound, bool ring) override { return m_path.playSound(sound, ring); }
    bool soundsPlaying() override { return m_path.soundsPlaying(); }
    // Passes in which both the capture and the playback passed a buffer, since the streams started.
    int64_t streamPasses() const override { return m_passes.load(); }
    bool streamStopped() override;
    std::function<void()> releaseStreams() override;

    int inputLatency() override { return m_inputLatency; }
    int setInputLatency(int ms) override { m_inputLatency = ms; return 0; }
    int outputLatency() override { return m_outputLatency; }
    int setOutputLatency(int ms) override { m_outputLatency = ms; return 0; }
    int isRunning() override;
    double inputLevel() override;
    double outputLevel() override;
    int setInputLevel(double level) override;
    int setOutputLevel(double level) override;

    // Wakes the processing thread; called on the audio thread with the readable bytes of
    // the input ring. Set before start.
    void setInputNotify(std::function<void(size_t)> notify) override { m_path.setInputNotify(std::move(notify)); }

    // Receives the fatal-error user message after more than five failed starts in a row.
    void setFatalMessage(std::function<void(const char*)> fatal) override { m_fatal = std::move(fatal); }
    void setLog(const VoiceLog* log) override
    {
        m_log = log;
        m_path.setLog(log);
    }

    // Opens a stream as Pa_OpenStream does; the default is Pa_OpenStream itself. Tests put a
    // wrapper here to refuse some openings or to watch the callbacks. Set before start.
    using StreamOpener = std::function<PaError(PaStream** stream, const PaStreamParameters* input,
                                               const PaStreamParameters* output, double rate, unsigned long frames,
                                               PaStreamCallback* callback, void* user)>;
    void setStreamOpener(StreamOpener opener) { m_openStream = std::move(opener); }

    // Opens the mixer back end of a device (null: the device has no mixer). The default
    // finds the ALSA card in the device's name. A driver given its own opener also keeps its
    // own once-only flag for the first start's choice of the microphone source and level, as
    // a new process would. Set before start.
    using MixerOpener = std::function<std::unique_ptr<MixerBackend>(int device)>;
    void setMixerOpener(MixerOpener opener);

    AudioPath& path() { return m_path; }
    int failedStarts() const { return m_failedStarts; }

private:
    // The streams of one start. The callbacks' user value: once released, a set's callbacks
    // touch nothing of the driver (a stream whose close is stuck may still call them later).
    struct StreamSet
    {
        PortAudioDriver* driver = nullptr;
        std::atomic<bool> live{true};
        PaStream* input = nullptr;
        PaStream* output = nullptr; // the input stream too when it is one duplex stream
        PaStream* ring = nullptr;
        bool single = false;
        bool inputStereo = false;
        bool outputStereo = false;
        // Read by the main stream's callback: the ring stream may fail after that one started.
        std::atomic<bool> separateRing{false};
    };

    void enumerateDevices();
    int open(StreamSet& set, bool duplex, bool inputMono, bool outputMono);
    int startLocked();
    int stopLocked();
    void closeStreams();
    // Aborts and closes the streams of a released set, then frees it. Any thread.
    static void closeSet(std::unique_ptr<StreamSet> set);
    // Keeps a set whose start never returned for the rest of the process, unclosed.
    static void leaveSet(std::unique_ptr<StreamSet> set);
    std::unique_ptr<Mixer> openMixer(int device);
    // An ALSA device of a sound server (SoundServerDevice).
    static bool onSoundServer(int device);
    static int streamCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags, void* user);
    static int ringCallback(const void* input, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags, void* user);

    AudioPath m_path;
    // Guards start, stop, the running flag, device selection and destroy.
    std::recursive_mutex m_lock;
    // Guards the mixers, which the levels read from other threads; never held over a device call.
    std::mutex m_mixerLock;
    bool m_initialized = false;
    bool m_running = false;
    int m_rate = 8000;
    std::atomic<int> m_inputLatency{0};
    std::atomic<int> m_outputLatency{200};
    int m_inputDevice = -1;
    int m_outputDevice = -1;
    int m_ringDevice = -1;
    std::unique_ptr<StreamSet> m_streams;
    // The watchdog's sign of life (see streamCallback), for AudioControl: the passes, and the
    // directions (1 capture, 2 playback) that passed a buffer since the last pass.
    std::atomic<int64_t> m_passes{0};
    std::atomic<int> m_directions{0};
    int m_failedStarts = 0;
    std::unique_ptr<Mixer> m_inputMixer;
    std::unique_ptr<Mixer> m_outputMixer;
    std::function<void(const char*)> m_fatal;
    StreamOpener m_openStream;
    MixerOpener m_openMixer;
    // The once-only flag of the microphone set-up: the process-wide one, or m_ownMixerSetUp.
    std::atomic<bool>* m_mixerSetUp;
    std::atomic<bool> m_ownMixerSetUp{false};
};

} // namespace telarix::voip
