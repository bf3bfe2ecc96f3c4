#pragma once

// Sample-rate converter of the audio path: mono 16-bit samples from one rate to another.
// Equal rates make an inactive converter whose every conversion is a plain copy (the audio
// path opens its devices at 8000 Hz, so that is the only kind it makes); unequal rates use
// libsoxr's band-limited resampler.
//
// Threads: one converter is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

struct soxr;

namespace telarix::voip {

class RateConverter
{
public:
    // Null when the resampler cannot be created.
    static std::unique_ptr<RateConverter> create(int inputRate, int outputRate);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    int inputRate() const { return m_inputRate; }
    int outputRate() const { return m_outputRate; }
    bool active() const { return m_resampler != nullptr; }

    // n x ratio, truncated, when active; else n.
    int expectedOutput(int n) const;

    // Converts `count` input samples into at most `room` output samples; returns the number
    // of samples produced. Input the resampler could not take in now is kept for the next
    // call, so nothing is lost while `room` is at least expectedOutput(count) + a few.
    int convert(const int16_t* input, int count, int16_t* output, int room);

    // Converts a whole sound and drains the resampler: the result holds every sample.
    std::vector<int16_t> convertAll(const int16_t* input, int count);

private:
    RateConverter(int inputRate, int outputRate, soxr* resampler);

    soxr* m_resampler;
    int m_inputRate;
    int m_outputRate;
    double m_ratio;
};

} // namespace telarix::voip
