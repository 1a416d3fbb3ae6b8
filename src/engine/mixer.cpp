// The mixer: runs in the audio callback. It mixes every playing channel's ring into the output
// block with the channel's volume (moving slides on per block), the global stream volume and
// level peaks, and records positions and events in atomics. It allocates nothing, takes no lock
// and logs nothing; anything that needs work elsewhere wakes the dispatcher.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/engine_core.h"
#include "engine/wake_word.h"

namespace tolvaro::engine::detail {

namespace {
constexpr int kMaxMixing = 128;
}

struct MixerShared {
    std::array<std::atomic<ChannelState*>, kMaxMixing> slots{};
    std::atomic<int> high{0};
    std::atomic<std::int64_t> outputFrames{0};
};

MixerShared& mixer() {
    static MixerShared shared;
    return shared;
}

int mixerAdd(ChannelState* channel) {
    MixerShared& m = mixer();
    for (int i = 0; i < kMaxMixing; ++i) {
        ChannelState* expected = nullptr;
        if (m.slots[i].compare_exchange_strong(expected, channel)) {
            int high = m.high.load();
            while (high < i + 1 && !m.high.compare_exchange_weak(high, i + 1)) {
            }
            return i;
        }
    }
    return -1;
}

void mixerRemove(int index) {
    if (index >= 0 && index < kMaxMixing) {
        mixer().slots[index].store(nullptr);
    }
}

std::int64_t mixerOutputFrames() { return mixer().outputFrames.load(); }

void mixerReset() {
    mixer().outputFrames.store(0);
    mixer().high.store(0);
}

namespace {

// Takes a new volume command from the API, if one was published completely.
void takeVolumeCommand(ChannelState& ch) {
    MixerPrivate& mp = ch.mix;
    const std::uint32_t s1 = ch.volumeCommand.seq.load();
    if ((s1 & 1u) != 0 || s1 == mp.seenSeq) {
        return;
    }
    const auto kind = static_cast<VolumeCommandKind>(ch.volumeCommand.kind.load());
    const float target = ch.volumeCommand.target.load();
    const std::uint32_t frames = ch.volumeCommand.frames.load();
    if (ch.volumeCommand.seq.load() != s1) {
        return;  // being rewritten; take it on the next block
    }
    mp.seenSeq = s1;
    if (kind == VolumeCommandKind::Slide) {
        mp.sliding = true;
        mp.slideFrom = std::max(0.0f, ch.volume.load());
        mp.slideTo = target;
        mp.slideTotal = std::max<std::uint32_t>(frames, 1);
        mp.slideDone = 0;
    } else {
        mp.sliding = false;
    }
}

void stopByMixer(ChannelState& ch) {
    ch.state.store(kStopped);
    ch.stalled.store(false);
}

struct BlockGain {
    float start;
    float end;
};

// Moves a running slide on by one block; returns the gain ramp of the block and whether the
// dispatcher must look (a slide to a negative volume ended and stopped the channel).
BlockGain advanceVolume(ChannelState& ch, int frames, bool& wake) {
    MixerPrivate& mp = ch.mix;
    takeVolumeCommand(ch);
    const float before = std::max(0.0f, ch.volume.load());
    if (!mp.sliding) {
        return {before, before};
    }
    const float start = std::max(0.0f, mp.slideFrom + (std::max(0.0f, mp.slideTo) - mp.slideFrom) *
                                                          static_cast<float>(mp.slideDone) /
                                                          static_cast<float>(mp.slideTotal));
    mp.slideDone = std::min<std::uint64_t>(mp.slideTotal, mp.slideDone + static_cast<std::uint64_t>(frames));
    const bool finished = mp.slideDone >= mp.slideTotal;
    // A slide to a negative volume is heard as a fade to silence; the stop comes at its end.
    const float end = finished ? std::max(0.0f, mp.slideTo)
                               : mp.slideFrom + (std::max(0.0f, mp.slideTo) - mp.slideFrom) *
                                                    static_cast<float>(mp.slideDone) /
                                                    static_cast<float>(mp.slideTotal);
    float expected = ch.volume.load();
    // An immediate set from the API in between wins over the slide's own step.
    ch.volume.compare_exchange_strong(expected, end);
    if (finished) {
        mp.sliding = false;
        if (ch.volumeCommand.seq.load() == mp.seenSeq) {
            ch.sliding.store(false);
        }
        if (mp.slideTo < 0.0f) {
            ch.autoStopped.store(true);  // before the stop: a play that sees the stop sees this too
            stopByMixer(ch);
            wake = true;
        }
    }
    return {start, end};
}

inline std::uint32_t levelValue(float peak) {
    const float scaled = std::min(1.0f, peak) * 32768.0f;
    return static_cast<std::uint32_t>(std::lround(scaled));
}

// Mixes one channel; returns whether the dispatcher should run.
bool mixChannel(ChannelState& ch, float* out, int frames, float globalGain) {
    bool wake = false;
    const BlockGain gain = advanceVolume(ch, frames, wake);
    if (ch.state.load() != kPlaying) {
        ch.level.store(0);
        return wake;
    }
    FrameRing& ring = ch.ring;
    // Producers set producerDone after their last write: read it first, so that frames written
    // just before it are never taken for an empty ring at the end.
    const bool done = ch.producerDone.load();
    const std::size_t available = ring.available();
    if (ch.stalled.load()) {
        if (available < ch.startFrames.load() && !done) {
            ch.level.store(0);
            return wake;
        }
        ch.stalled.store(false);
        wake = true;
    }
    if (available == 0) {
        ch.level.store(0);
        if (done) {
            ch.ended.store(true);
            ch.autoStopped.store(true);
            stopByMixer(ch);
        } else {
            ch.stalled.store(true);
        }
        return true;
    }
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    const float g0 = gain.start * globalGain;
    const float step = (gain.end - gain.start) * globalGain / static_cast<float>(frames);
    const std::size_t used = ring.consume(static_cast<std::size_t>(frames),
        [&](const float* src, std::size_t count, std::size_t offset) {
            float* dst = out + offset * 2;
            float g = g0 + step * static_cast<float>(offset);
            for (std::size_t i = 0; i < count; ++i) {
                const float left = src[2 * i];
                const float right = src[2 * i + 1];
                peakLeft = std::max(peakLeft, std::fabs(left));
                peakRight = std::max(peakRight, std::fabs(right));
                dst[2 * i] += left * g;
                dst[2 * i + 1] += right * g;
                g += step;
            }
        });
    ch.level.store(levelValue(peakLeft) | (levelValue(peakRight) << 16));
    if (used < static_cast<std::size_t>(frames) && !done) {
        ch.stalled.store(true);
        wake = true;
    }
    ch.consumedTick.fetch_add(1);
    if (const std::size_t wants = ch.producerWants.load(); wants != 0 && ring.space() >= wants) {
        wakeSleepers(ch.consumedTick, false);
    }
    if (ch.nextSyncFrame.load() <= static_cast<std::int64_t>(ring.read())) {
        wake = true;
    }
    return wake;
}

}  // namespace

void mixInto(float* out, int frames) {
    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
    MixerShared& m = mixer();
    if (mixerResting()) {
        // Nothing can be heard: the channels stay as they are until the output wakes.
        m.outputFrames.fetch_add(frames);
        return;
    }
    const float globalGain = static_cast<float>(configValue(kConfigGlobalStreamVolume)) / 10000.0f;
    bool wake = false;
    const int high = m.high.load();
    for (int i = 0; i < high; ++i) {
        ChannelState* ch = m.slots[i].load();
        if (ch != nullptr) {
            wake = mixChannel(*ch, out, frames, globalGain) || wake;
        }
    }
    for (int i = 0; i < frames * 2; ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
    m.outputFrames.fetch_add(frames);
    if (wake) {
        wakeDispatcher();
    }
}

}  // namespace tolvaro::engine::detail
