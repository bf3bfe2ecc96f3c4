#pragma once

// The sound side shared by the audio drivers: the four byte rings between the stream
// callbacks and the processing thread, the latency guard on decoded audio, DC removal on
// captured audio, and the short sounds (tones) mixed into the speaker or the ring output.
//
// Threads:
// - streamCallback and ringCallback run on the platform's audio threads. They take no lock,
//   allocate nothing and free nothing.
// - input, output, playSound, stopSound and soundsPlaying run on the library's side (the
//   processing thread, or a caller holding the library lock): one such thread at a time.
// - The sound list crosses between the two as a fixed table of slots. The library side
//   publishes a sound by storing its pointer; the callback marks a sound it finished; the
//   library side frees a record only once no callback that could still be reading it is
//   running (each callback kind counts its passes), so nothing is freed under a callback.

#include "voip/bytering.h"
#include "voip/rateconverter.h"
#include "voip/sound.h"
#include "voip/voicelog.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace telarix::voip {

class AudioPath
{
public:
    // Rates of the devices and of the codecs; all 8000 in this system.
    static constexpr int kRate = 8000;
    static constexpr int kMaxSounds = 64;

    AudioPath();
    ~AudioPath();

    // --- audio threads ---
    // One buffer of the main stream: fills `out` (when not null) from the output ring, zero
    // where it runs short, and mixes the speaker sounds (and the ring sounds too when
    // `mixRingSounds`); takes `in` (when not null) through DC removal into the input ring and
    // then calls the input notification. With separate input and output streams, one call with
    // only `in` and one with only `out` may run at the same time on two threads.
    void streamCallback(const int16_t* in, bool inStereo, int16_t* out, bool outStereo, int frames, bool mixRingSounds);
    // One buffer of a separate ring stream: silence plus the ring sounds.
    void ringCallback(int16_t* out, bool outStereo, int frames);

    // --- library side ---
    // Moves captured audio into the codec input ring; then takes exactly `count` samples when
    // that many are there (else count := 0). Returns 0.
    int input(int16_t* buffer, int& count);
    // Queues decoded audio for the speaker, unless both the queue and its running average
    // exceed 100 ms (then the samples are dropped). Returns the samples taken.
    int output(const int16_t* samples, int count);
    // Starts a sound (the samples are copied); returns its id, or 1 when it cannot be added.
    int playSound(const SoundRecord& sound, bool ring);
    // Stops one sound; 0, or 1 for an id that is not playing.
    int stopSound(int id);
    bool soundsPlaying();
    // Frees finished and stopped sounds whose callbacks are done with them.
    void reap();
    // With both streams stopped: empties the rings.
    void flushRings();

    // Called by streamCallback after each captured buffer with the readable bytes of the
    // input ring; set before the streams start.
    void setInputNotify(std::function<void(size_t readableBytes)> notify) { m_notify = std::move(notify); }

    // Where the path's info and debug lines go (may be null; it outlives the path).
    void setLog(const VoiceLog* log) { m_log = log; }

    ByteRing& outputRing() { return m_outputRing; }
    ByteRing& decodedRing() { return m_decodedRing; }
    ByteRing& inputRing() { return m_inputRing; }
    int averageLatencyMs() const { return m_averageLatency; }

private:
    struct Sound
    {
        std::vector<int16_t> samples;
        int channel = 0;
        int repeat = 0;
        int position = 0;
        int id = 0;
        std::atomic<bool> finished{false};
    };
    struct Retired
    {
        Sound* sound;
        uint64_t passes[2];
    };

    void mixSounds(int16_t* buffer, int frames, bool stereo, int channel);
    // Pass counters per callback kind (0 main, 1 ring): odd while a pass runs.
    bool callbackDoneWith(const Retired& retired) const;

    // Four seconds: a capture stream of its own is paced by its source, and a sound server's
    // source may hand over two seconds at once (PulseAudio's tone source does); the processing
    // thread takes them out a frame per captured buffer.
    ByteRing m_inputRing{65536};
    ByteRing m_codecInputRing{4096};
    ByteRing m_decodedRing{32768};
    ByteRing m_outputRing{32768};
    std::unique_ptr<RateConverter> m_decoderConverter;

    std::array<std::atomic<Sound*>, kMaxSounds> m_slots{};
    std::array<std::atomic<uint64_t>, 2> m_passes{};
    std::vector<Retired> m_retired;
    int m_nextSoundId = 1;

    std::function<void(size_t)> m_notify;
    const VoiceLog* m_log = nullptr;
    int32_t m_dcState = 0;
    int m_averageLatency = 0;
    // Scratch for stereo conversion and sound mixing, one per direction: with separate input
    // and output streams the two callbacks run at once on different threads. Sized for the
    // largest callback buffer.
    std::array<int16_t, 8192> m_inputScratch{};
    std::array<int16_t, 8192> m_outputScratch{};
};

} // namespace telarix::voip
