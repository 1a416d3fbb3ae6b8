// Reading what SDL's disk audio driver wrote (raw 32-bit float, interleaved stereo, 48 kHz, no
// header) and measuring tones in it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace tolvaro::testing {

struct StereoAudio {
    std::vector<float> samples;  // left, right, left, right, ...
    int rate = 48000;
    std::size_t frames() const { return samples.size() / 2; }
    std::size_t framesOf(double seconds) const { return static_cast<std::size_t>(seconds * rate); }
};

// The disk driver's output file; empty when it cannot be read.
StereoAudio readDiskAudio(const std::filesystem::path& file);

// The frequency of a steady tone in one channel (0 left, 1 right) over [start, start + count),
// from its zero crossings; 0 when the span is silent or out of range.
double toneFrequency(const StereoAudio& audio, std::size_t start, std::size_t count, int channel = 0);

// Largest absolute sample of one channel over the span.
float peakLevel(const StereoAudio& audio, std::size_t start, std::size_t count, int channel = 0);

// The first frame at or after `from` where either channel exceeds threshold; frames() if none.
std::size_t firstSoundFrame(const StereoAudio& audio, float threshold, std::size_t from = 0);

}  // namespace tolvaro::testing
