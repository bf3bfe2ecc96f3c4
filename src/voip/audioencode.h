#pragma once

// The sending and receiving steps of the voice library: captured 16-bit frames to codec
// frames for the network, received voice frames back to samples for the speaker, the muted
// microphone's comfort noise, and the input and output levels.
//
// Threads: the processing thread only.

#include "voip/codec.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace telarix::voip {

// Codec states and the muted flag of one call.
struct CallAudio
{
    std::unique_ptr<Codec> encoder;
    std::unique_ptr<Codec> decoder;
    // Set while the microphone is muted; 1 after initialisation, so a call that starts muted
    // sends no comfort-noise frame.
    bool sendingSilence = true;
    bool hasSession = true;
};

// What the steps need from the protocol engine and the library.
class VoiceSink
{
public:
    virtual ~VoiceSink() = default;
    // Sends one voice frame; false when sending failed.
    virtual bool sendVoice(int format, const uint8_t* data, int bytes, int samples) = 0;
    virtual void sendComfortNoise(int level) = 0;
    // Levels event, in dB.
    virtual void levels(float inputDb, float outputDb) = 0;
    // Decoded samples for the speaker (the audio driver's output); false without an output.
    virtual bool play(const int16_t* samples, int count) = 0;
    // A status message for the user (the format of a user message: translated, no arguments).
    virtual void status(const char* text) { (void)text; }
};

class AudioEncode
{
public:
    // Filter word bits (the others are stored and change nothing here).
    static constexpr int kFilterComfortNoise = 16;

    // `nowUs` is a monotonic clock in microseconds (injected for tests).
    explicit AudioEncode(std::function<int64_t()> nowUs);

    void setSilenceThreshold(double db) { m_silenceThreshold = db; }
    void setFilters(int filters) { m_filters = filters; }
    // 0 plays decoded voice; any other value only decodes it.
    void setAudioOutput(int mode) { m_outputMode = mode; }
    // Where the info and debug lines of these steps and their codecs go (may be null; it
    // outlives this object).
    void setLog(const VoiceLog* log) { m_log = log; }

    // 0, or -1 when nothing could be encoded or sending failed.
    int sendEncodedAudio(CallAudio& call, VoiceSink& sink, const int16_t* samples, int format, int count);
    // Decodes `length` bytes (0: conceal a lost frame) into at most `samples` samples;
    // `samples` := the number produced. Returns the bytes consumed, or -1.
    int decodeAudio(CallAudio& call, VoiceSink& sink, int16_t* out, const uint8_t* data, int length, int format, int& samples);
    // Decodes a whole voice frame and plays it. A pass that consumes nothing ends the frame,
    // so a frame with a partial codec frame at its end cannot loop forever.
    void handleAudioEvent(CallAudio& call, VoiceSink& sink, const uint8_t* data, int length, int format);

    double inputLevel() const { return m_inputLevel; }
    double outputLevel() const { return m_outputLevel; }

private:
    void measure(double& level, const int16_t* samples, int count);
    void considerLevels(VoiceSink& sink);

    std::function<int64_t()> m_now;
    const VoiceLog* m_log = nullptr;
    double m_silenceThreshold = -99.0;
    int m_filters = kFilterComfortNoise;
    int m_outputMode = 0;
    double m_inputLevel = 0;
    double m_outputLevel = 0;
    int64_t m_lastInput = INT64_MIN / 2;
    int64_t m_lastOutput = INT64_MIN / 2;
    int64_t m_lastLevels = INT64_MIN / 2;
};

} // namespace telarix::voip
