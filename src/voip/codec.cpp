#include "voip/codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <gsm.h>
#include <speex/speex.h>
}

namespace telarix::voip {

namespace {

// 160 samples = 20 ms at 8000 Hz: the frame of G.711 and GSM, and the unit of concealment.
constexpr int kFrameSamples = 160;
// GSM 06.10 full rate: 160 samples <-> 33 bytes.
constexpr int kGsmFrameBytes = 33;

// mu-law encoder table indexed by the sample's 16-bit pattern divided by 4, so that -1 and -3
// share a code. Built once, on the first codec creation or conversion.
std::array<uint8_t, 16384> g_ulawTable;
std::once_flag g_ulawOnce;

uint8_t ulawOf(int value)
{
    const int sign = value < 0 ? 1 : 0;
    const int magnitude = std::abs(value);
    // 132 is G.711's bias; 32636 + 132 is the largest value the 8 segments represent.
    const int x = magnitude >= 32636 ? 32767 : magnitude + 132;
    int highest = 0;
    for (int bit = 14; bit >= 0; --bit) {
        if (x & (1 << bit)) {
            highest = bit;
            break;
        }
    }
    const int exponent = highest - 7;
    const int mantissa = (x >> (exponent + 3)) & 15;
    uint8_t code = static_cast<uint8_t>(~(sign * 128 + exponent * 16 + mantissa));
    // Zero trap: some old trunks treat an all-zero byte as a line signal, so it is never sent.
    if (code == 0x00)
        code = 0x02;
    return code;
}

void buildUlawTable()
{
    std::call_once(g_ulawOnce, [] {
        for (int value = -32767; value < 32768; value += 4)
            g_ulawTable[static_cast<uint16_t>(static_cast<int16_t>(value)) >> 2] = ulawOf(value);
    });
}

const std::array<int16_t, 256> g_ulawDecode = [] {
    static constexpr int kSegmentBase[8] = {0, 132, 396, 924, 1980, 4092, 8316, 16764};
    std::array<int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) {
        const int inverted = ~code & 0xFF;
        const int exponent = (inverted >> 4) & 7;
        const int mantissa = inverted & 15;
        const int magnitude = (mantissa << (exponent + 3)) + kSegmentBase[exponent];
        table[code] = static_cast<int16_t>((code & 0x80) ? magnitude : -magnitude);
    }
    return table;
}();

// Packet-loss concealment shared by the G.711 and GSM decoders, after the method of ITU-T
// G.711 Appendix I: a lost frame is filled by repeating the last pitch period of what was
// heard, joined by overlap-add so no click marks the seams; from 10 ms into a loss two and
// then three periods are cycled so a long gap does not buzz, the level falls by a fifth every
// 10 ms after the first 10 ms (silence after 60 ms), and the first good samples after a loss
// are faded in over the synthetic signal. Unlike the appendix, output is not delayed: the
// seam between the last sample heard and the synthetic signal is closed by a short ramp.
class Concealment
{
public:
    bool valid() const { return true; }

    // Feeds decoded samples; after a loss the start of them is blended with the synthetic
    // signal (in place).
    void received(int16_t* samples, int count)
    {
        if (count <= 0)
            return;
        if (m_lost) {
            // 4 ms of blend, 4 ms more for every further 10 ms lost, at most 10 ms.
            m_blendLength = std::min(kBlendMax, kBlendFirst + kBlendFirst * ((m_erased - 1) / kStep10ms));
            m_blendDone = 0;
            m_lost = false;
            m_blending = true;
        }
        if (m_blending) {
            for (int i = 0; i < count && m_blendDone < m_blendLength; ++i, ++m_blendDone) {
                const float w = float(m_blendDone + 1) / float(m_blendLength + 1);
                const float synthetic = nextSynthetic();
                samples[i] = clamp16(w * float(samples[i]) + (1.0f - w) * synthetic);
            }
            if (m_blendDone >= m_blendLength)
                m_blending = false;
        }
        remember(samples, count);
    }

    // Fills min(room, one frame) samples with the synthesised continuation.
    void conceal(int& roomLeft, int16_t* out)
    {
        const int count = std::min(roomLeft, kFrameSamples);
        if (count <= 0)
            return;
        // A loss during the fade-in after the last one continues that synthesis.
        if (!m_lost && !m_blending)
            startLoss();
        m_blending = false;
        m_lost = true;
        for (int i = 0; i < count; ++i)
            out[i] = clamp16(nextSynthetic());
        remember(out, count);
        roomLeft -= count;
    }

private:
    // 48.75 ms of history: three periods of the lowest pitch searched plus a quarter period.
    static constexpr int kHistory = 390;
    static constexpr int kMinPitch = 40;  // 5 ms, 200 Hz
    static constexpr int kMaxPitch = 120; // 15 ms, 66.7 Hz
    static constexpr int kCorrelationWindow = 160;
    static constexpr int kStep10ms = 80;
    static constexpr int kSilentAfter = 480; // 60 ms
    static constexpr int kBlendFirst = 32;
    static constexpr int kBlendMax = 80;

    static int16_t clamp16(float v) { return int16_t(std::clamp(std::lround(v), -32768L, 32767L)); }

    void remember(const int16_t* samples, int count)
    {
        if (count >= kHistory) {
            std::copy(samples + count - kHistory, samples + count, m_history.begin());
            return;
        }
        // Shifting towards the front: the destination starts before the source, which
        // std::copy allows.
        std::copy(m_history.begin() + count, m_history.end(), m_history.begin());
        std::copy(samples, samples + count, m_history.end() - count);
    }

    // The lag in [kMinPitch, kMaxPitch] whose earlier segment best matches the last 20 ms.
    int findPitch() const
    {
        const int16_t* end = m_history.data() + kHistory;
        const int16_t* window = end - kCorrelationWindow;
        int best = kMinPitch;
        double bestScore = -1e300;
        for (int lag = kMinPitch; lag <= kMaxPitch; ++lag) {
            double correlation = 0, energy = 0;
            for (int i = 0; i < kCorrelationWindow; ++i) {
                const double earlier = window[i - lag];
                correlation += double(window[i]) * earlier;
                energy += earlier * earlier;
            }
            const double score = energy > 0 ? correlation / std::sqrt(energy) : 0;
            if (score > bestScore) {
                bestScore = score;
                best = lag;
            }
        }
        return best;
    }

    void startLoss()
    {
        m_source = m_history;
        m_pitch = findPitch();
        m_overlap = m_pitch / 4;
        m_periods = 1;
        m_position = 0;
        m_erased = 0;
        m_switchLeft = 0;
        // The gap between the last sample heard and the one a period earlier, closed over
        // the first quarter period of the synthetic signal.
        m_seam = float(m_source[kHistory - 1]) - float(m_source[kHistory - 1 - m_pitch]);
    }

    // Sample `position` of the signal that cycles the last `periods` pitch periods, in the
    // phase of the single-period cycle. The end of the cycle is cross-faded into the samples
    // just before its start, so the wrap joins smoothly.
    float cycled(int periods, int position) const
    {
        const int length = periods * m_pitch;
        const int first = kHistory - length;
        const int i = (position + (periods - 1) * m_pitch) % length;
        const float plain = m_source[size_t(first + i)];
        const int fadeFrom = length - m_overlap;
        if (i < fadeFrom)
            return plain;
        const float w = float(i - fadeFrom + 1) / float(m_overlap + 1);
        return (1.0f - w) * plain + w * float(m_source[size_t(first - m_overlap + (i - fadeFrom))]);
    }

    float nextSynthetic()
    {
        const int t = m_erased;
        if (t > 0 && t % kStep10ms == 0 && t / kStep10ms < 3 && m_periods < 3) {
            m_previousPeriods = m_periods;
            ++m_periods;
            m_switchLeft = m_overlap;
        }
        float v = cycled(m_periods, m_position);
        if (m_switchLeft > 0) {
            const float w = float(m_overlap - m_switchLeft + 1) / float(m_overlap + 1);
            v = w * v + (1.0f - w) * cycled(m_previousPeriods, m_position);
            --m_switchLeft;
        }
        if (m_position < m_overlap)
            v += m_seam * float(m_overlap - m_position) / float(m_overlap + 1);
        float gain = 1.0f;
        if (t >= kSilentAfter)
            gain = 0.0f;
        else if (t > kStep10ms)
            gain = 1.0f - 0.2f * float(t - kStep10ms) / float(kStep10ms);
        ++m_position;
        ++m_erased;
        return v * gain;
    }

    std::array<int16_t, kHistory> m_history{};
    std::array<int16_t, kHistory> m_source{};
    int m_pitch = kMinPitch;
    int m_overlap = kMinPitch / 4;
    int m_periods = 1;
    int m_previousPeriods = 1;
    int m_switchLeft = 0;
    int m_position = 0;
    float m_seam = 0;
    // Synthetic samples made since the loss began (the fade-in's included).
    int m_erased = 0;
    bool m_lost = false;
    bool m_blending = false;
    int m_blendLength = 0;
    int m_blendDone = 0;
};

class G711Codec : public Codec
{
public:
    G711Codec(bool alaw)
        : Codec(alaw ? "alaw" : "ulaw", alaw ? FormatAlaw : FormatUlaw, kFrameSamples), m_alaw(alaw) {}

    bool valid() const { return m_plc.valid(); }

    int encode(int& samplesLeft, const int16_t* samples, int& roomLeft, uint8_t* out) override
    {
        while (samplesLeft > 0 && roomLeft > 0) {
            *out++ = m_alaw ? alawEncode(*samples) : ulawEncode(*samples);
            ++samples;
            --samplesLeft;
            --roomLeft;
        }
        return 0;
    }

    int decode(int& bytesLeft, const uint8_t* data, int& roomLeft, int16_t* out) override
    {
        if (bytesLeft == 0) {
            m_plc.conceal(roomLeft, out);
            return 0;
        }
        int16_t* const first = out;
        while (bytesLeft > 0 && roomLeft > 0) {
            *out++ = m_alaw ? alawDecode(*data) : ulawDecode(*data);
            ++data;
            --bytesLeft;
            --roomLeft;
        }
        m_plc.received(first, static_cast<int>(out - first));
        return 0;
    }

private:
    bool m_alaw;
    Concealment m_plc;
};

class GsmCodec : public Codec
{
public:
    GsmCodec() : Codec("gsm 06.10", FormatGsm, kFrameSamples), m_encoder(gsm_create()), m_decoder(gsm_create()) {}
    ~GsmCodec() override
    {
        if (m_encoder)
            gsm_destroy(m_encoder);
        if (m_decoder)
            gsm_destroy(m_decoder);
    }

    bool valid() const { return m_encoder && m_decoder && m_plc.valid(); }

    int encode(int& samplesLeft, const int16_t* samples, int& roomLeft, uint8_t* out) override
    {
        while (samplesLeft >= kFrameSamples && roomLeft >= kGsmFrameBytes) {
            // libgsm takes a non-const pointer but does not write through it.
            gsm_encode(m_encoder, const_cast<gsm_signal*>(samples), out);
            samples += kFrameSamples;
            out += kGsmFrameBytes;
            samplesLeft -= kFrameSamples;
            roomLeft -= kGsmFrameBytes;
        }
        return 0;
    }

    int decode(int& bytesLeft, const uint8_t* data, int& roomLeft, int16_t* out) override
    {
        if (bytesLeft == 0) {
            m_plc.conceal(roomLeft, out);
            return 0;
        }
        // Bytes that do not make a whole frame stay unconsumed.
        while (bytesLeft >= kGsmFrameBytes && roomLeft >= kFrameSamples) {
            if (gsm_decode(m_decoder, const_cast<gsm_byte*>(data), out) < 0) {
                VOICE_LOG(m_log, info, "codec_gsm: gsm_decode returned error");
                return -1;
            }
            m_plc.received(out, kFrameSamples);
            data += kGsmFrameBytes;
            out += kFrameSamples;
            bytesLeft -= kGsmFrameBytes;
            roomLeft -= kFrameSamples;
        }
        return 0;
    }

private:
    gsm m_encoder;
    gsm m_decoder;
    Concealment m_plc;
};

// The fixed Speex settings: decoder enhancement on, complexity 3, narrowband, no quality,
// bit rate, variable or average bit rate set (the library's own defaults hold for those).
constexpr int kSpeexEnhancement = 1;
constexpr int kSpeexComplexity = 3;
// Speex in-band terminator code, appended after the frames of one packet.
constexpr int kSpeexTerminator = 15;

class SpeexCodec : public Codec
{
public:
    SpeexCodec() : Codec("speex", FormatSpeex, kFrameSamples)
    {
        m_encoder = speex_encoder_init(&speex_nb_mode);
        m_decoder = speex_decoder_init(&speex_nb_mode);
        if (!m_encoder || !m_decoder)
            return;
        speex_bits_init(&m_encoderBits);
        speex_bits_init(&m_decoderBits);
        m_bitsReady = true;
        int enhancement = kSpeexEnhancement;
        speex_decoder_ctl(m_decoder, SPEEX_SET_ENH, &enhancement);
        int complexity = kSpeexComplexity;
        speex_encoder_ctl(m_encoder, SPEEX_SET_COMPLEXITY, &complexity);
        speex_encoder_ctl(m_encoder, SPEEX_GET_FRAME_SIZE, &m_encoderFrame);
        speex_decoder_ctl(m_decoder, SPEEX_GET_FRAME_SIZE, &m_decoderFrame);
        if (m_encoderFrame <= 0)
            m_encoderFrame = kFrameSamples;
        if (m_decoderFrame <= 0)
            m_decoderFrame = kFrameSamples;
        m_minimumFrameSize = std::max({kFrameSamples, m_encoderFrame, m_decoderFrame});
    }
    ~SpeexCodec() override
    {
        if (m_bitsReady) {
            speex_bits_destroy(&m_encoderBits);
            speex_bits_destroy(&m_decoderBits);
        }
        if (m_encoder)
            speex_encoder_destroy(m_encoder);
        if (m_decoder)
            speex_decoder_destroy(m_decoder);
    }

    bool valid() const { return m_bitsReady; }

    int encode(int& samplesLeft, const int16_t* samples, int& roomLeft, uint8_t* out) override
    {
        speex_bits_reset(&m_encoderBits);
        while (samplesLeft >= m_encoderFrame) {
            speex_encode_int(m_encoder, const_cast<spx_int16_t*>(samples), &m_encoderBits);
            samples += m_encoderFrame;
            samplesLeft -= m_encoderFrame;
        }
        speex_bits_pack(&m_encoderBits, kSpeexTerminator, 5);
        const int written = speex_bits_write(&m_encoderBits, reinterpret_cast<char*>(out), roomLeft);
        roomLeft -= written;
        return 0;
    }

    int decode(int& bytesLeft, const uint8_t* data, int& roomLeft, int16_t* out) override
    {
        if (bytesLeft == 0) {
            // The codec's own concealment of one lost frame.
            if (roomLeft >= m_decoderFrame) {
                speex_decode_int(m_decoder, nullptr, out);
                roomLeft -= m_decoderFrame;
            }
            return 0;
        }
        speex_bits_read_from(&m_decoderBits, reinterpret_cast<const char*>(data), bytesLeft);
        bytesLeft = 0;
        while (speex_bits_remaining(&m_decoderBits) > 0 && roomLeft >= m_decoderFrame) {
            const int before = speex_bits_remaining(&m_decoderBits);
            const int result = speex_decode_int(m_decoder, &m_decoderBits, out);
            if (result == 0) {
                out += m_decoderFrame;
                roomLeft -= m_decoderFrame;
            } else if (result == -1) {
                // End of stream: the terminator, or padding up to the byte boundary.
                const int bitsInByte = speex_bits_remaining(&m_decoderBits) % 8;
                if (bitsInByte >= 5)
                    speex_bits_advance(&m_decoderBits, bitsInByte);
                else
                    break;
            } else {
                VOICE_LOG(m_log, info, "decode_int returned non-zero => %d", result);
                break;
            }
            // A decode that read nothing would otherwise repeat forever on hostile data.
            if (speex_bits_remaining(&m_decoderBits) >= before)
                break;
        }
        return 0;
    }

private:
    void* m_encoder = nullptr;
    void* m_decoder = nullptr;
    SpeexBits m_encoderBits{};
    SpeexBits m_decoderBits{};
    bool m_bitsReady = false;
    int m_encoderFrame = kFrameSamples;
    int m_decoderFrame = kFrameSamples;
};

template<class T>
std::unique_ptr<Codec> validOrNull(std::unique_ptr<T> codec, const VoiceLog* log)
{
    if (!codec->valid())
        return nullptr;
    codec->setLog(log);
    return codec;
}

} // namespace

uint8_t ulawEncode(int16_t sample)
{
    buildUlawTable();
    return g_ulawTable[static_cast<uint16_t>(sample) >> 2];
}

int16_t ulawDecode(uint8_t code)
{
    return g_ulawDecode[code];
}

uint8_t alawEncode(int16_t sample)
{
    int mask = 0xD5;
    int magnitude = sample;
    if (sample < 0) {
        mask = 0x55;
        magnitude = sample == -32768 ? 32767 : -sample;
    }
    static constexpr int kSegmentEnd[8] = {255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
    int segment = 0;
    while (segment < 7 && kSegmentEnd[segment] < magnitude)
        ++segment;
    const int mantissa = (segment <= 1 ? magnitude >> 4 : magnitude >> (segment + 3)) & 15;
    return static_cast<uint8_t>((segment * 16 + mantissa) ^ mask);
}

int16_t alawDecode(uint8_t code)
{
    const int a = code ^ 0x55;
    int t = (a & 15) * 16;
    const int segment = (a & 0x70) >> 4;
    if (segment >= 1)
        t = (t + 256) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

std::unique_ptr<Codec> createCodec(int format, const VoiceLog* log)
{
    switch (format) {
    case FormatUlaw:
        buildUlawTable();
        return validOrNull(std::make_unique<G711Codec>(false), log);
    case FormatAlaw:
        return validOrNull(std::make_unique<G711Codec>(true), log);
    case FormatGsm:
        return validOrNull(std::make_unique<GsmCodec>(), log);
    case FormatSpeex:
        return validOrNull(std::make_unique<SpeexCodec>(), log);
    default:
        VOICE_LOG(log, info, "ERROR: Codec not supported: %d", format);
        return nullptr;
    }
}

} // namespace telarix::voip
