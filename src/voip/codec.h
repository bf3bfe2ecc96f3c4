#pragma once

// Voice codecs of the voice library: G.711 mu-law and A-law, GSM 06.10 full rate (libgsm)
// and Speex narrowband (libspeex). The first three share a packet-loss concealment after
// G.711 Appendix I; Speex conceals with its own decoder.
//
// Threads: a codec object is used by one thread at a time (the processing thread); creating
// and destroying codecs of different objects from several threads is safe.

#include "voip/voicelog.h"

#include <cstdint>
#include <memory>
#include <string>

namespace telarix::voip {

// IAX2 format bits of the codecs (RFC 5456 media format subclass values).
enum VoiceFormat : int {
    FormatGsm = 2,
    FormatUlaw = 4,
    FormatAlaw = 8,
    FormatSpeex = 512,
};

class Codec
{
public:
    virtual ~Codec() = default;
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    // "ulaw", "alaw", "gsm 06.10" or "speex".
    const std::string& name() const { return m_name; }
    int format() const { return m_format; }
    // Smallest number of samples the encoder turns into a frame.
    int minimumFrameSize() const { return m_minimumFrameSize; }
    // Where the codec's info lines go (may be null; it outlives the codec).
    void setLog(const VoiceLog* log) { m_log = log; }

    // Encodes from `samples`; `samplesLeft` is lowered by the samples consumed and `roomLeft`
    // by the bytes written to `out`. Samples short of a frame stay unconsumed. Returns 0.
    virtual int encode(int& samplesLeft, const int16_t* samples, int& roomLeft, uint8_t* out) = 0;

    // Decodes from `data`; `bytesLeft` is lowered by the bytes consumed and `roomLeft` by the
    // samples written to `out`. `bytesLeft` of 0 asks for one concealed lost frame. Returns 0,
    // or -1 on a codec error.
    virtual int decode(int& bytesLeft, const uint8_t* data, int& roomLeft, int16_t* out) = 0;

protected:
    Codec(std::string name, int format, int minimumFrameSize)
        : m_name(std::move(name)), m_format(format), m_minimumFrameSize(minimumFrameSize) {}

    std::string m_name;
    int m_format;
    int m_minimumFrameSize;
    const VoiceLog* m_log = nullptr;
};

// Makes a codec for an IAX2 format bit; null (with the info line "ERROR: Codec not
// supported: %d") for any other format, or when the library cannot create its states.
// The codec writes its lines to `log` (may be null), which outlives it.
std::unique_ptr<Codec> createCodec(int format, const VoiceLog* log = nullptr);

// Single-sample G.711 conversions as the codecs use them (exposed for tests and tools).
uint8_t ulawEncode(int16_t sample);
int16_t ulawDecode(uint8_t code);
uint8_t alawEncode(int16_t sample);
int16_t alawDecode(uint8_t code);

} // namespace telarix::voip
