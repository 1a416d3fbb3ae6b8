// Push streams: PCM handed in by the program (the video bridge) from its own thread. The queue is
// the channel's ring. While the channel plays, the caller waits once the queue holds what a
// stalled stream needs to resume (a mixer block and a margin) and one video frame's sound more:
// this paces a writer that is faster than real time to the output without growing memory, and
// keeps what is queued, which all delays the sound behind a video player's picture, that small.
// A free of the channel ends the wait at once. A channel that is not being played cannot make
// room, so there the ring fills and the rest is dropped, counted and reported as an error.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libswresample/swresample.h>
}

#include "engine/audio_decoder.h"
#include "engine/engine_core.h"
#include "support/log.h"

namespace tolvaro::engine {

using namespace detail;

struct PushFeed {
    std::mutex mutex;  // one caller at a time
    int rate = kOutputRate;
    int chans = 2;
    std::unique_ptr<SwrContext, SwrDeleter> swr;  // only when the input is not 48 kHz stereo
    std::vector<float> converted;
    std::uint8_t carry[64] = {};  // a partial frame left over from the last call
    std::size_t carryBytes = 0;
    std::uint64_t dropped = 0;
    bool dropping = false;
};

namespace {

constexpr std::size_t kPushRingFrames = 16384;  // about a third of a second, for a stream not played yet
// Sound that arrives in bursts (a video player writes one frame's worth, 40 ms, at a time) must
// not starve the mixer between two bursts: a stalled push stream resumes only with a whole mixer
// block plus this margin queued.
constexpr std::uint32_t kPushJitterFrames = 4800;  // 100 ms
// A writer that hands over a video frame's sound at once (40 ms) finds room for it on top of the
// resume level, so the margin above still holds between two of its frames.
constexpr std::size_t kPushBurstFrames = 1920;
constexpr auto kWaitStep = std::chrono::milliseconds(2);

// Converts whole frames of 16-bit input to 48 kHz stereo float in feed.converted.
std::size_t convertInput(PushFeed& feed, const std::uint8_t* data, std::size_t frames) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(data);
    if (!feed.swr) {
        feed.converted.resize(frames * 2);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            std::int16_t s;
            std::memcpy(&s, samples + i, sizeof s);
            feed.converted[i] = static_cast<float>(s) / 32768.0f;
        }
        return frames;
    }
    const int capacity = swr_get_out_samples(feed.swr.get(), static_cast<int>(frames));
    feed.converted.resize(static_cast<std::size_t>(std::max(capacity, 0)) * 2);
    auto* out = reinterpret_cast<std::uint8_t*>(feed.converted.data());
    const int made = swr_convert(feed.swr.get(), &out, capacity, &data, static_cast<int>(frames));
    return made > 0 ? static_cast<std::size_t>(made) : 0;
}

// Writes converted frames, waiting for room while the channel is being played. Returns false when
// frames were dropped (the channel does not play, or it was freed meanwhile).
bool queueFrames(ChannelState& ch, PushFeed& feed, const float* frames, std::size_t count) {
    for (;;) {
        const bool consuming = ch.state.load() == kPlaying && !deviceStopped();
        std::size_t take = count;
        if (consuming) {
            const std::size_t queued = ch.ring.available();
            const std::size_t level = ch.startFrames.load() + kPushBurstFrames;
            take = queued < level ? std::min(count, level - queued) : 0;
        }
        const std::size_t written = take > 0 ? ch.ring.write(frames, take) : 0;
        frames += written * 2;
        count -= written;
        noteProduced(ch);
        if (count == 0 || !consuming || ch.abort.load()) {
            break;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
    if (count > 0) {
        feed.dropped += count;
        if (!feed.dropping) {
            feed.dropping = true;
            LogLine("Audio engine: push stream " + std::to_string(ch.handle) +
                    " queue full, dropping data (" + std::to_string(feed.dropped) + " frames so far)");
        }
        return false;
    }
    feed.dropping = false;
    return true;
}

}  // namespace

Channel streamCreatePush(int frequency, int chans, std::uint32_t flags) {
    if (!initialized()) {
        return fail(kErrorInit, Channel{0});
    }
    if (frequency < 1000 || frequency > 384000 || chans < 1 || chans > 8) {
        return fail(kErrorIllParam, Channel{0});
    }
    auto ch = std::make_shared<ChannelState>(ChannelKind::Push, flags, kPushRingFrames);
    ch->startFrames.store(static_cast<std::uint32_t>(mixerBlockFrames()) + kPushJitterFrames);
    auto feed = std::make_shared<PushFeed>();
    feed->rate = frequency;
    feed->chans = chans;
    if (frequency != kOutputRate || chans != 2) {
        SwrContext* raw = nullptr;
        AVChannelLayout in{};
        av_channel_layout_default(&in, chans);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, kOutputRate, &in, AV_SAMPLE_FMT_S16, frequency,
                                0, nullptr) < 0 ||
            swr_init(raw) < 0) {
            swr_free(&raw);
            return fail(kErrorFormat, Channel{0});
        }
        feed->swr.reset(raw);
    }
    ch->push = feed;
    ch->info.freq = static_cast<std::uint32_t>(frequency);
    ch->info.chans = static_cast<std::uint32_t>(chans);
    ch->info.flags = flags;
    ch->info.ctype = kTypeStream;
    ch->info.origres = 16;
    const Channel handle = registerChannel(ch, nullptr);
    return handle != 0 ? fail(kOk, handle) : 0;
}

long streamPutData(Channel channel, const void* data, std::uint32_t bytes) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return -1;
    }
    if (!ch->push) {
        return fail(kErrorNotAvail, -1L);
    }
    PushFeed& feed = *ch->push;
    const bool end = (bytes & kStreamEnd) != 0;
    std::size_t length = bytes & ~kStreamEnd;
    if (length > 0 && data == nullptr) {
        return fail(kErrorIllParam, -1L);
    }
    std::lock_guard lock(feed.mutex);
    if (ch->producerDone.load() && length > 0) {
        return fail(kErrorEnded, -1L);
    }
    const std::size_t frameBytes = static_cast<std::size_t>(feed.chans) * 2;
    const auto* in = static_cast<const std::uint8_t*>(data);
    bool complete = true;
    // Complete a frame split over two calls first.
    if (feed.carryBytes > 0 && length > 0) {
        const std::size_t take = std::min(length, frameBytes - feed.carryBytes);
        std::memcpy(feed.carry + feed.carryBytes, in, take);
        feed.carryBytes += take;
        in += take;
        length -= take;
        if (feed.carryBytes == frameBytes) {
            const std::size_t made = convertInput(feed, feed.carry, 1);
            complete = queueFrames(*ch, feed, feed.converted.data(), made);
            feed.carryBytes = 0;
        }
    }
    const std::size_t frames = length / frameBytes;
    if (frames > 0) {
        const std::size_t made = convertInput(feed, in, frames);
        complete = queueFrames(*ch, feed, feed.converted.data(), made) && complete;
    }
    const std::size_t rest = length - frames * frameBytes;
    std::memcpy(feed.carry + feed.carryBytes, in + frames * frameBytes, rest);
    feed.carryBytes += rest;
    if (end) {
        ch->producerDone.store(true);
    }
    noteProduced(*ch);
    if (!complete) {
        return fail(ch->abort.load() ? kErrorHandle : kErrorNotAvail, -1L);
    }
    const double queuedFrames = static_cast<double>(ch->ring.available()) * feed.rate / kOutputRate;
    return fail(kOk, static_cast<long>(queuedFrames) * static_cast<long>(frameBytes));
}

}  // namespace tolvaro::engine
