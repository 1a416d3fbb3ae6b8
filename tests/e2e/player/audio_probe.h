// Reads what SDL's disk audio driver wrote (32-bit float, 48 kHz, stereo) and measures it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tolvaro::e2e {

inline constexpr int kOutputRate = 48000;

class AudioProbe {
public:
    explicit AudioProbe(std::filesystem::path file) : file_(std::move(file)) {}

    // The left channel of frames [from, to) of the written output (fewer when the file is shorter).
    std::vector<float> left(std::int64_t from, std::int64_t to) const;

    // Amplitude of a sine tone of frequency hz in the frames (a full-scale sine reads 1.0).
    double tone(double hz, std::int64_t from, std::int64_t to) const;
    // RMS above 1.6 kHz, where the tuner noise lies and no station tone does.
    double noise(std::int64_t from, std::int64_t to) const;

    static std::int64_t seconds(double s) { return static_cast<std::int64_t>(s * kOutputRate); }

private:
    std::filesystem::path file_;
};

// Pure measurements, for samples at kOutputRate.
double ToneAmplitude(const std::vector<float>& samples, double hz);
double HighBandRms(const std::vector<float>& samples, double cutoffHz);

}  // namespace tolvaro::e2e
