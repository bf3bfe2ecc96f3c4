/*
 * Resamples mono 16-bit audio through one soxr stream, or copies it when both rates match. The
 * resampler pointer, null for equal rates, is the switch that every conversion tests.
 * Block-by-block conversion carries the stream's state from call to call, while whole-sound
 * conversion ends the stream and resets it, so the two should not be interleaved on one converter.
 */
#include "voip/rateconverter.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace telarix::voip {

std::unique_ptr<RateConverter> RateConverter::create(int inputRate, int outputRate)
{
    if (inputRate <= 0 || outputRate <= 0)
        return nullptr;
    soxr_t resampler = nullptr;
    if (inputRate != outputRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        // Medium quality: band-limited, and cheap enough for a 20 ms voice frame.
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
        resampler = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
        if (error || !resampler)
            return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<RateConverter>(new RateConverter(inputRate, outputRate, resampler));
}

RateConverter::RateConverter(int inputRate, int outputRate, soxr* resampler)
    : m_resampler(resampler), m_inputRate(inputRate), m_outputRate(outputRate),
      m_ratio(double(outputRate) / double(inputRate))
{
}

RateConverter::~RateConverter()
{
    if (m_resampler)
        soxr_delete(m_resampler);
}

int RateConverter::expectedOutput(int n) const
{
    // Truncates: from 16000 to 8000 Hz the ratio is 0.5, so 161 samples give 80.
    return active() ? int(n * m_ratio) : n;
}

int RateConverter::convert(const int16_t* input, int count, int16_t* output, int room)
{
    if (count <= 0 || room <= 0)
        return 0;
    if (!active()) {
        // Without a resampler nothing is held back: input beyond `room` is not copied, and the
        // return value shows how much was.
        const int n = std::min(count, room);
        std::memcpy(output, input, size_t(n) * sizeof(int16_t));
        return n;
    }
    size_t used = 0;
    size_t produced = 0;
    // soxr buffers the input it takes internally, which replaces a held-back sample store.
    soxr_process(m_resampler, input, size_t(count), &used, output, size_t(room), &produced);
    return int(produced);
}

std::vector<int16_t> RateConverter::convertAll(const int16_t* input, int count)
{
    if (!active())
        return std::vector<int16_t>(input, input + std::max(count, 0));
    std::vector<int16_t> result(size_t(expectedOutput(count)) + 64);
    size_t total = 0;
    size_t used = 0;
    size_t produced = 0;
    soxr_process(m_resampler, input, size_t(count), &used, result.data(), result.size(), &produced);
    total += produced;
    // Drain: a null input tells soxr the stream has ended.
    for (;;) {
        // With no room left soxr would produce 0, which the loop would take for the end and cut
        // off the tail.
        if (total == result.size())
            result.resize(result.size() * 2);
        produced = 0;
        soxr_process(m_resampler, nullptr, 0, nullptr, result.data() + total, result.size() - total, &produced);
        if (produced == 0)
            break;
        total += produced;
    }
    result.resize(total);
    // The drained stream has ended; clearing it lets the converter take another sound.
    soxr_clear(m_resampler);
    return result;
}

} // namespace telarix::voip
