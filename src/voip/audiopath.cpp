#include "voip/audiopath.h"

#include <algorithm>

namespace telarix::voip {

namespace {
// The speaker queue is kept near this many milliseconds (instantaneous and running average).
constexpr int kLatencyGuardMs = 100;
// Largest single move between rings, and the largest output call converted at once.
constexpr size_t kInputChunk = 4096;
constexpr size_t kOutputChunk = 1024;
constexpr int kMaxOutputSamples = 2048;
} // namespace

AudioPath::AudioPath() = default;

AudioPath::~AudioPath()
{
    // The streams are closed before the path is destroyed: no callback runs any more.
    for (auto& slot : m_slots)
        delete slot.exchange(nullptr);
    for (const Retired& r : m_retired)
        delete r.sound;
}

void AudioPath::streamCallback(const int16_t* in, bool inStereo, int16_t* out, bool outStereo, int frames,
                               bool mixRingSounds)
{
    frames = std::min<int>(frames, int(m_outputScratch.size()));
    if (out) {
        // Only the output side reads sounds, so only it counts as a pass: an input-only
        // stream's callback running beside the output stream's would break the odd/even
        // rule that tells reap() whether a pass is under way.
        m_passes[0].fetch_add(1);
        int16_t* mono = outStereo ? m_outputScratch.data() : out;
        const size_t got = m_outputRing.read(mono, size_t(frames) * 2);
        std::fill(reinterpret_cast<uint8_t*>(mono) + got, reinterpret_cast<uint8_t*>(mono) + size_t(frames) * 2, 0);
        if (outStereo) {
            for (int i = 0; i < frames; ++i)
                out[2 * i] = out[2 * i + 1] = mono[i];
        }
        mixSounds(out, frames, outStereo, 0);
        if (mixRingSounds)
            mixSounds(out, frames, outStereo, 1);
        m_passes[0].fetch_add(1);
    }
    if (in) {
        int16_t* mono = m_inputScratch.data();
        for (int i = 0; i < frames; ++i) {
            const int32_t x = inStereo ? in[2 * i] : in[i];
            // One-pole DC blocker in 32-bit fixed point: b tracks x x 32768.
            m_dcState += (x * 32768 - m_dcState) >> 14;
            mono[i] = int16_t(x - (m_dcState >> 15));
        }
        m_inputRing.write(mono, size_t(frames) * 2);
        if (m_notify)
            m_notify(m_inputRing.readable());
    }
}

void AudioPath::ringCallback(int16_t* out, bool outStereo, int frames)
{
    m_passes[1].fetch_add(1);
    std::fill(out, out + size_t(frames) * (outStereo ? 2 : 1), int16_t(0));
    mixSounds(out, frames, outStereo, 1);
    m_passes[1].fetch_add(1);
}

void AudioPath::mixSounds(int16_t* buffer, int frames, bool stereo, int channel)
{
    for (auto& slot : m_slots) {
        Sound* sound = slot.load();
        if (!sound || sound->channel != channel || sound->samples.empty()
            || sound->finished.load(std::memory_order_acquire))
            continue;
        const int length = int(sound->samples.size());
        int at = 0;
        while (at < frames) {
            if (sound->position >= length) {
                if (sound->repeat == 0) {
                    // Finished: the library side unlinks and frees it later.
                    sound->finished.store(true, std::memory_order_release);
                    break;
                }
                sound->position = 0;
                if (sound->repeat > 0)
                    --sound->repeat;
            }
            const int k = std::min(length - sound->position, frames - at);
            for (int i = 0; i < k; ++i) {
                int16_t& target = buffer[stereo ? 2 * (at + i) : at + i];
                int sum = target + sound->samples[size_t(sound->position + i)];
                if (sum > 32767)
                    sum = 32766;
                else if (sum <= -32768)
                    sum = -32766;
                target = int16_t(sum);
                if (stereo)
                    buffer[2 * (at + i) + 1] = int16_t(sum);
            }
            sound->position += k;
            at += k;
        }
    }
}

int AudioPath::input(int16_t* buffer, int& count)
{
    uint8_t chunk[kInputChunk];
    for (;;) {
        const size_t n = std::min({m_inputRing.readable(), m_codecInputRing.writable(), kInputChunk});
        if (n == 0)
            break;
        m_inputRing.read(chunk, n);
        m_codecInputRing.write(chunk, n);
    }
    const size_t wanted = size_t(std::max(count, 0)) * 2;
    if (wanted == 0 || m_codecInputRing.readable() < wanted) {
        count = 0;
        return 0;
    }
    m_codecInputRing.read(buffer, wanted);
    return 0;
}

int AudioPath::output(const int16_t* samples, int count)
{
    const size_t queuedOut = m_outputRing.readable();
    const int deviceBytes = int(float(queuedOut) * float(kRate) / float(kRate));
    const int deviceMs = (deviceBytes / 2) / (kRate / 1000);
    const size_t queuedDecoded = m_decodedRing.readable();
    const int codecMs = int(queuedDecoded / 2) / (kRate / 1000);
    const int current = deviceMs + codecMs;
    m_averageLatency = (current + 9 * m_averageLatency) / 10;
    if (current > kLatencyGuardMs && m_averageLatency > kLatencyGuardMs) {
        VOICE_LOG(m_log, info,
                  "DROP buffer-size:%d  write-pos:%d  read-pos:%d  mask:0x%08X  millisec: %dms AvgLen: %dms  dec %dHz  "
                  "play %dHz device:%d/%dms codec:%d/%dms",
                  int(m_outputRing.size()), int(m_outputRing.writeIndex()), int(m_outputRing.readIndex()),
                  unsigned(m_outputRing.mask()), deviceMs, m_averageLatency, kRate, kRate, deviceBytes, deviceMs,
                  int(queuedDecoded), codecMs);
        return 0;
    }
    if (!m_decoderConverter || m_decoderConverter->inputRate() != kRate || m_decoderConverter->outputRate() != kRate) {
        VOICE_LOG(m_log, debug, "Decoder resample from %d to %d", kRate, kRate);
        m_decoderConverter = RateConverter::create(kRate, kRate);
    }
    // Larger calls are taken in part: the caller learns how many samples went in.
    count = std::clamp(count, 0, kMaxOutputSamples);
    int16_t converted[kMaxOutputSamples];
    const int produced = m_decoderConverter ? m_decoderConverter->convert(samples, count, converted, kMaxOutputSamples) : count;
    m_decodedRing.write(m_decoderConverter ? converted : samples, size_t(produced) * 2);
    uint8_t chunk[kOutputChunk];
    for (;;) {
        const size_t n = std::min({m_decodedRing.readable(), m_outputRing.writable(), kOutputChunk});
        if (n == 0)
            break;
        m_decodedRing.read(chunk, n);
        m_outputRing.write(chunk, n);
    }
    return count;
}

bool AudioPath::callbackDoneWith(const Retired& retired) const
{
    for (int kind = 0; kind < 2; ++kind) {
        const uint64_t then = retired.passes[kind];
        // Even: no pass was running when the sound was unlinked, so none can hold it.
        if ((then & 1) && m_passes[size_t(kind)].load() == then)
            return false;
    }
    return true;
}

void AudioPath::reap()
{
    for (auto& slot : m_slots) {
        Sound* sound = slot.load(std::memory_order_acquire);
        if (sound && sound->finished.load(std::memory_order_acquire)) {
            // Sequentially consistent store, then load: a pass that began before the store is
            // seen as running, and a pass that begins after it cannot find the sound.
            slot.store(nullptr);
            m_retired.push_back({sound, {m_passes[0].load(), m_passes[1].load()}});
        }
    }
    auto done = std::remove_if(m_retired.begin(), m_retired.end(), [this](const Retired& r) {
        if (!callbackDoneWith(r))
            return false;
        delete r.sound;
        return true;
    });
    m_retired.erase(done, m_retired.end());
}

int AudioPath::playSound(const SoundRecord& record, bool ring)
{
    reap();
    auto it = std::find_if(m_slots.begin(), m_slots.end(), [](const auto& s) { return s.load() == nullptr; });
    if (it == m_slots.end())
        return 1;
    auto converter = RateConverter::create(kRate, kRate);
    if (!converter)
        return 1;
    auto* sound = new Sound;
    sound->samples = converter->convertAll(record.samples.data(), int(record.samples.size()));
    sound->channel = ring ? 1 : 0;
    sound->repeat = record.repeat;
    sound->id = m_nextSoundId++;
    // Nothing to play, however often: over at once, so it never keeps the streams running.
    if (sound->samples.empty())
        sound->finished.store(true, std::memory_order_relaxed);
    it->store(sound, std::memory_order_release);
    return sound->id;
}

int AudioPath::stopSound(int id)
{
    int result = 1;
    for (auto& slot : m_slots) {
        Sound* sound = slot.load(std::memory_order_acquire);
        if (sound && sound->id == id && !sound->finished.load(std::memory_order_acquire)) {
            sound->finished.store(true, std::memory_order_release);
            result = 0;
        }
    }
    reap();
    return result;
}

bool AudioPath::soundsPlaying()
{
    reap();
    return std::any_of(m_slots.begin(), m_slots.end(), [](const auto& s) { return s.load() != nullptr; });
}

void AudioPath::flushRings()
{
    m_inputRing.flush();
    m_codecInputRing.flush();
    m_decodedRing.flush();
    m_outputRing.flush();
}

} // namespace telarix::voip
