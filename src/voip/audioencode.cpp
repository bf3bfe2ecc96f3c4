/*
 * Turns microphone frames into codec frames for the network and received frames into speaker
 * samples, keeping a smoothed level for each direction. The codecs live in the caller's CallAudio:
 * each is created on first use and replaced when the format changes, so codec state carries over
 * between frames of one call. The levels and their timestamps belong to AudioEncode and are shared
 * by every call passed to it. Results leave through VoiceSink.
 */
#include "voip/audioencode.h"

#include <cmath>
#include <cstdio>

namespace telarix::voip {

namespace {
constexpr int kEncodeBuffer = 1024;
constexpr int kDecodeRoom = 4096;
constexpr int64_t kSecondUs = 1000000;
// Comfort-noise level sent once when the microphone becomes muted (RFC 3389 level, -dBov).
constexpr int kComfortNoiseLevel = 10;
} // namespace

AudioEncode::AudioEncode(std::function<int64_t()> nowUs) : m_now(std::move(nowUs)) {}

// Moves the level a fifth of the way to this frame's peak: from 0, two full-scale frames give 0.2,
// then 0.36. Widening to int before abs lets -32768 become 32768.
void AudioEncode::measure(double& level, const int16_t* samples, int count)
{
    int peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    level += (peak / 32767.0 - level) / 5.0;
}

void AudioEncode::considerLevels(VoiceSink& sink)
{
    const int64_t now = m_now();
    // Both directions share this limit, so the sink gets one report a second at most. The starting
    // timestamp lies far enough back for the first call to pass.
    if (now - m_lastLevels <= 999999)
        return;
    m_lastLevels = now;
    // The tiny addend keeps log10 off zero: a level of 0 gives -1980 dB. A direction without a
    // frame for a second reports -99.9 instead.
    const double in = now - m_lastInput < kSecondUs ? 20.0 * std::log10(m_inputLevel + 1e-99) : -99.9;
    const double out = now - m_lastOutput < kSecondUs ? 20.0 * std::log10(m_outputLevel + 1e-99) : -99.9;
    sink.levels(float(in), float(out));
}

int AudioEncode::sendEncodedAudio(CallAudio& call, VoiceSink& sink, const int16_t* samples, int format, int count)
{
    m_lastInput = m_now();
    // A threshold of exactly 0.0 means muted; only the first muted frame can send comfort noise.
    if (m_silenceThreshold == 0.0) {
        if (call.sendingSilence)
            return 0;
        call.sendingSilence = true;
        if (call.hasSession && (m_filters & kFilterComfortNoise))
            sink.sendComfortNoise(kComfortNoiseLevel);
        return 0;
    }
    if (count > 0) {
        measure(m_inputLevel, samples, count);
        considerLevels(sink);
    }
    call.sendingSilence = false;
    // Done before the format 0 return, so losing the format also frees an encoder left from
    // another one.
    if (call.encoder && call.encoder->format() != format)
        call.encoder.reset();
    if (format == 0)
        return 0;
    if (!call.encoder) {
        call.encoder = createCodec(format, m_log);
        if (!call.encoder) {
            VOICE_LOG(m_log, info, "ERROR: Codec could not be created: %d", format);
            return 0;
        }
    }
    uint8_t buffer[kEncodeBuffer];
    int samplesLeft = count, room = kEncodeBuffer;
    const int result = call.encoder->encode(samplesLeft, samples, room, buffer);
    if (result != 0) {
        VOICE_LOG(m_log, info, "ERROR: encode error: %d", result);
        return 0;
    }
    if (samplesLeft == count) {
        VOICE_LOG(m_log, info, "ERROR encoding (no samples output (samples=%d)", count);
        return -1;
    }
    // Both counts come back as remainders: room 991 of 1024 means 33 bytes to send.
    if (!sink.sendVoice(format, buffer, kEncodeBuffer - room, count - samplesLeft)) {
        std::fputs("Failed to send voice!\n", stdout);
        return -1;
    }
    return 0;
}

int AudioEncode::decodeAudio(CallAudio& call, VoiceSink& sink, int16_t* out, const uint8_t* data, int length, int format,
                             int& samples)
{
    m_lastOutput = m_now();
    if (format == 0) {
        VOICE_LOG(m_log, info, "decode_audio: Format is zero (should't happen)!");
        return -1;
    }
    if (call.decoder && call.decoder->format() != format)
        call.decoder.reset();
    if (!call.decoder) {
        call.decoder = createCodec(format, m_log);
        if (!call.decoder) {
            VOICE_LOG(m_log, info, "ERROR: Codec could not be created: %d", format);
            return -1;
        }
    }
    int bytesLeft = length, room = samples;
    const int result = call.decoder->decode(bytesLeft, data, room, out);
    if (result != 0) {
        VOICE_LOG(m_log, info, "ERROR: decode error: %d", result);
        return -1;
    }
    // Capacity becomes the number produced: 4096 with 3936 left gives 160.
    samples -= room;
    measure(m_outputLevel, out, samples);
    considerLevels(sink);
    return length - bytesLeft;
}

void AudioEncode::handleAudioEvent(CallAudio& call, VoiceSink& sink, const uint8_t* data, int length, int format)
{
    int16_t out[kDecodeRoom];
    int offset = 0;
    // The body runs once even for length 0, which lets the decoder conceal a lost frame.
    do {
        int samples = kDecodeRoom;
        const int consumed = decodeAudio(call, sink, out, data ? data + offset : nullptr, length - offset, format, samples);
        if (consumed < 0) {
            VOICE_LOG(m_log, debug, "Bad or incomplete voice packet.  Unable to decode. dropping");
            sink.status("Bad or incomplete voice packet.  Unable to decode. dropping");
            return;
        }
        // A refused play doesn't end the loop: the rest is still decoded, keeping decoder and
        // level current.
        if (m_outputMode == 0 && samples > 0 && !sink.play(out, samples)) {
            VOICE_LOG(m_log, debug, "No OUTPUT device set.  Unable to play. dropping");
            sink.status("No OUTPUT device set.  Unable to play. dropping");
        }
        // A pass that consumed nothing (a partial codec frame is left) cannot make progress.
        if (consumed == 0)
            break;
        offset += consumed;
    } while (offset < length);
}

} // namespace telarix::voip
