#pragma once

// Helpers shared by the voice tests: running the command-line reference tools on raw
// samples, and signal measures.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <cstdint>
#include <vector>

namespace telarix::voip::test {

// Runs a tool with `input` on standard input and returns its standard output; empty output
// and a failed expectation when it does not finish cleanly within a minute.
inline QByteArray runTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

inline QByteArray samplesToBytes(const std::vector<int16_t>& samples)
{
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
}

inline std::vector<int16_t> bytesToSamples(const QByteArray& bytes)
{
    std::vector<int16_t> samples(size_t(bytes.size() / 2));
    memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Power of one frequency in a block of samples at 8000 Hz (Goertzel), relative to the block's
// total power: near 0.5 for a pure tone at that frequency mixed with another of equal level.
inline double relativePower(const int16_t* samples, int count, double frequency)
{
    const double w = 2.0 * M_PI * frequency / 8000.0;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (int i = 0; i < count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(samples[i]) * samples[i];
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return total > 0 ? 2.0 * power / (count * total) : 0.0;
}

// Lag (0..maxLag) at which `b` best matches `a` (normalised cross-correlation), and that match.
inline std::pair<int, double> bestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag)
{
    int best = 0;
    double bestScore = -2;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i + size_t(lag) < b.size() && i < a.size(); ++i) {
            ab += double(a[i]) * b[i + size_t(lag)];
            aa += double(a[i]) * a[i];
            bb += double(b[i + size_t(lag)]) * b[i + size_t(lag)];
        }
        const double score = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return {best, bestScore};
}

// Signal-to-noise ratio in dB of `decoded` (shifted by `lag`) against `original`.
inline double snrDb(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, int lag, size_t skip)
{
    double signal = 0, noise = 0;
    for (size_t i = skip; i < original.size() && i + size_t(lag) < decoded.size(); ++i) {
        const double d = double(original[i]) - decoded[i + size_t(lag)];
        signal += double(original[i]) * original[i];
        noise += d * d;
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

// A voice-band test signal: three partials with a slow vibrato, peak about 12000.
inline std::vector<int16_t> voiceLike(int count)
{
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i / 8000.0;
        const double f = 220.0 + 30.0 * std::sin(2 * M_PI * 3 * t);
        samples[size_t(i)] = int16_t(6000 * std::sin(2 * M_PI * f * t) + 4000 * std::sin(2 * M_PI * 2.5 * f * t)
                                     + 2000 * std::sin(2 * M_PI * 4.1 * f * t));
    }
    return samples;
}

} // namespace telarix::voip::test
