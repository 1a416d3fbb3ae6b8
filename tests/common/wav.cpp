/*
 * Turns the disk driver's headerless float output into interleaved stereo samples and measures it:
 * peak level, the first frame above a threshold, and a tone's frequency counted from rising
 * crossings of a band around zero.
 */
#include "wav.h"

#include "testing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvaro::testing {

StereoAudio readDiskAudio(const std::filesystem::path& file) {
    StereoAudio audio;
    const std::string bytes = readFile(file);
    // Rounds down to whole stereo frames: a 20-byte file gives 5 floats, kept as 4 (2 frames), so
    // a trailing partial frame is dropped.
    audio.samples.resize(bytes.size() / sizeof(float) / 2 * 2);
    std::memcpy(audio.samples.data(), bytes.data(), audio.samples.size() * sizeof(float));
    return audio;
}

double toneFrequency(const StereoAudio& audio, std::size_t start, std::size_t count, int channel) {
    if (start >= audio.frames() || count < 2) {
        return 0.0;
    }
    count = std::min(count, audio.frames() - start);
    const float peak = peakLevel(audio, start, count, channel);
    if (peak < 1e-3f) {
        return 0.0;
    }
    // Crossings of a hysteresis band around zero, so that coding noise does not count.
    const float band = peak * 0.2f;
    int sign = 0;
    std::size_t firstRise = 0;
    std::size_t lastRise = 0;
    int rises = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float s = audio.samples[(start + i) * 2 + static_cast<std::size_t>(channel)];
        // A rise counts only after the signal has been below -band; the first swing above the band
        // from the start (sign 0) only arms the counter.
        if (s > band && sign <= 0) {
            if (sign < 0) {
                if (rises == 0) {
                    firstRise = i;
                }
                lastRise = i;
                ++rises;
            }
            sign = 1;
        } else if (s < -band) {
            sign = -1;
        }
    }
    if (rises < 2) {
        return 0.0;
    }
    // rises - 1 full periods span lastRise - firstRise frames: 11 rises over 480 frames at 48000
    // Hz give 10 * 48000 / 480 = 1000 Hz.
    return static_cast<double>(rises - 1) * audio.rate / static_cast<double>(lastRise - firstRise);
}

float peakLevel(const StereoAudio& audio, std::size_t start, std::size_t count, int channel) {
    float peak = 0.0f;
    for (std::size_t i = start; i < std::min(audio.frames(), start + count); ++i) {
        peak = std::max(peak, std::fabs(audio.samples[i * 2 + static_cast<std::size_t>(channel)]));
    }
    return peak;
}

std::size_t firstSoundFrame(const StereoAudio& audio, float threshold, std::size_t from) {
    for (std::size_t i = from; i < audio.frames(); ++i) {
        if (std::fabs(audio.samples[i * 2]) > threshold || std::fabs(audio.samples[i * 2 + 1]) > threshold) {
            return i;
        }
    }
    return audio.frames();
}

}  // namespace tolvaro::testing
