/*
 * Measures the disk driver's output file: the left channel of a frame range is read straight from
 * disk, then either one tone's amplitude is taken from a Goertzel bin or the RMS above a cutoff is
 * taken after a cascaded Butterworth high-pass. Both AudioProbe measures go through left(), which
 * reopens and seeks on every call, so repeated calls on a growing file see its newest frames.
 */
#include "audio_probe.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace tolvaro::e2e {

namespace {

// One frame is a left and a right float, 8 bytes; file offsets and frame counts both derive from
// it.
constexpr std::int64_t kFrameBytes = 2 * sizeof(float);
// The tuner noise is mostly static between 1.9 and 2.6 kHz; every station tone lies below 1 kHz.
constexpr double kNoiseCutoffHz = 1600.0;

}  // namespace

std::vector<float> AudioProbe::left(std::int64_t from, std::int64_t to) const {
    std::vector<float> samples;
    if (from < 0) {
        from = 0;
    }
    if (to <= from) {
        return samples;
    }
    std::ifstream in(file_, std::ios::binary);
    in.seekg(from * kFrameBytes);
    std::vector<float> frames(static_cast<std::size_t>(to - from) * 2);
    in.read(reinterpret_cast<char*>(frames.data()), static_cast<std::streamsize>(frames.size() * sizeof(float)));
    // A short read at the end of the file leaves gcount below the request; only complete frames
    // are kept, so a range past the end yields fewer or no samples.
    const auto got = static_cast<std::size_t>(in.gcount()) / kFrameBytes;
    samples.reserve(got);
    for (std::size_t i = 0; i < got; ++i) {
        samples.push_back(frames[2 * i]);
    }
    return samples;
}

double AudioProbe::tone(double hz, std::int64_t from, std::int64_t to) const {
    return ToneAmplitude(left(from, to), hz);
}

double AudioProbe::noise(std::int64_t from, std::int64_t to) const {
    return HighBandRms(left(from, to), kNoiseCutoffHz);
}

double ToneAmplitude(const std::vector<float>& samples, double hz) {
    if (samples.empty()) {
        return 0.0;
    }
    // Goertzel: the magnitude of one frequency bin.
    const double w = 2.0 * std::numbers::pi * hz / kOutputRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Scaling by 2/N turns the bin magnitude into a sine amplitude: N samples of a full-scale sine
    // at hz give a magnitude near N/2, read back as 1.0; max keeps a tiny negative power from
    // rounding out of sqrt.
    return 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(samples.size());
}

double HighBandRms(const std::vector<float>& samples, double cutoffHz) {
    if (samples.empty()) {
        return 0.0;
    }
    // An 8th-order Butterworth high-pass: four biquads with the Butterworth pole qualities, so a
    // station's tone below 1 kHz is down by 80 dB and more.
    struct Biquad {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double step(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    const double w = 2.0 * std::numbers::pi * cutoffHz / kOutputRate;
    std::vector<Biquad> stages;
    for (double q : {0.5098, 0.6013, 0.9000, 2.5629}) {
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double c = std::cos(w);
        stages.push_back({(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
                          (1.0 - alpha) / a0});
    }
    double sum = 0.0;
    std::size_t counted = 0;
    // The filter's own start-up is left out of the measure.
    const std::size_t settle = std::min<std::size_t>(samples.size() / 4, kOutputRate / 100);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double y = samples[i];
        for (Biquad& stage : stages) {
            y = stage.step(y);
        }
        if (i >= settle) {
            sum += y * y;
            ++counted;
        }
    }
    return counted == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(counted));
}

}  // namespace tolvaro::e2e
