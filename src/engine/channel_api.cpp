// The channel functions of the interface: play state, attributes and slides, user data,
// information, levels and positions.
#include <algorithm>
#include <cmath>

#include "engine/engine_core.h"

namespace tolvaro::engine {

using namespace detail;

namespace {

// Publishes a volume command for the mixer (see VolumeCommand). Call with apiMutex held.
void publishVolumeCommand(ChannelState& ch, VolumeCommandKind kind, float target, std::uint32_t frames) {
    // This must be called with apiMutex held, so there is only one writer. seq goes odd while the
    // fields change, for example 4 to 5, then to 6 once they are written. A mixer that read an odd
    // or changed seq retries on its next block.
    VolumeCommand& cmd = ch.volumeCommand;
    const std::uint32_t seq = cmd.seq.load();
    cmd.seq.store(seq + 1);
    cmd.kind.store(static_cast<int>(kind));
    cmd.target.store(target);
    cmd.frames.store(frames);
    cmd.seq.store(seq + 2);
}

// Stops a channel; an auto-free channel is freed at once.
bool stopChannel(ChannelState& ch) {
    // The auto-free path returns freeChannel's result. Otherwise the dispatcher is woken so it
    // sees the new state.
    ch.state.store(kStopped);
    ch.stalled.store(false);
    if ((ch.flags & kStreamAutoFree) != 0) {
        return freeChannel(ch.handle);
    }
    wakeDispatcher();
    return true;
}

// Copies one of the fields the decoder side fills in, under the lock they are written with.
template <typename T>
bool copyOut(Channel channel, T* out, T ChannelState::*field) {
    ChannelPtr ch = lookup(channel);
    if (!ch || out == nullptr) {
        // An unknown handle returns false at once. A null output pointer on a valid channel
        // records kErrorIllParam.
        return ch ? fail(kErrorIllParam, false) : false;
    }
    // This is the lock the decoder side writes these fields under, so the copy is taken whole.
    std::lock_guard lock(ch->infoMutex);
    *out = (*ch).*field;
    return fail(kOk, true);
}

}  // namespace

Activity channelIsActive(Channel channel) {
    ChannelPtr ch = lookup(channel);
    // An unknown handle reads as kStopped.
    return ch ? fail(kOk, activityOf(*ch)) : kStopped;
}

bool channelPlay(Channel channel, bool /*restart: streams here cannot seek back*/) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return false;
    }
    {
        std::lock_guard lock(ch->apiMutex);
        // A channel that has played all its data after the producer finished cannot be played
        // again.
        if (ch->ended.load()) {
            return fail(kErrorEnded, false);
        }
        if (ch->state.load() != kPlaying) {
            // Stopped by its slide or its end, an auto-free channel is as good as freed: the
            // dispatcher frees it next, and a play in that moment must not keep it alive. The
            // mixer marks it before it stops it, so a stop seen here comes with its mark.
            if ((ch->flags & kStreamAutoFree) != 0 && ch->autoStopped.load()) {
                return fail(kErrorHandle, false);
            }
            // Playback resumes stalled while the ring holds fewer than startFrames and more data
            // is still to come. For example, with startFrames 4800 and 1000 available, stalled
            // becomes true. Once the producer is done, whatever is left plays at once.
            const bool starving = ch->ring.available() < ch->startFrames.load() && !ch->producerDone.load();
            ch->stalled.store(starving);
            ch->autoStopped.store(false);
            ch->state.store(kPlaying);
        }
    }
    // A channel that is already playing still wakes both threads and reports success.
    wakeOutput();
    wakeDispatcher();
    return fail(kOk, true);
}

bool channelStop(Channel channel) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return false;
    }
    return stopChannel(*ch) ? fail(kOk, true) : false;
}

bool channelPause(Channel channel) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return false;
    }
    int playing = kPlaying;
    // Only a playing channel can pause. A stopped or paused channel leaves its state unchanged and
    // records kErrorNotAvail.
    if (!ch->state.compare_exchange_strong(playing, kPaused)) {
        return fail(kErrorNotAvail, false);
    }
    ch->stalled.store(false);
    wakeDispatcher();
    return fail(kOk, true);
}

bool channelSetAttribute(Channel channel, Attribute attrib, float value) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return false;
    }
    // Volume is the only attribute that can be set, and NaN is rejected.
    if (attrib != kAttribVolume || std::isnan(value)) {
        return fail(kErrorIllParam, false);
    }
    std::lock_guard lock(ch->apiMutex);
    ch->volume.store(std::max(0.0f, value));
    // Setting the volume ends any slide on the API side. The Set command also tells the mixer to
    // drop its own slide.
    ch->sliding.store(false);
    publishVolumeCommand(*ch, VolumeCommandKind::Set, value, 0);
    return fail(kOk, true);
}

bool channelGetAttribute(Channel channel, Attribute attrib, float* value) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return false;
    }
    if (value == nullptr) {
        return fail(kErrorIllParam, false);
    }
    switch (attrib) {
    case kAttribVolume: *value = ch->volume.load(); break;
    case kAttribBitrate: *value = ch->bitrate.load(); break;
    default: return fail(kErrorIllParam, false);
    }
    return fail(kOk, true);
}

bool channelSlideAttribute(Channel channel, Attribute attrib, float value, std::uint32_t time_ms) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return false;
    }
    if (attrib != kAttribVolume || std::isnan(value)) {
        return fail(kErrorIllParam, false);
    }
    if (time_ms == 0) {
        // A zero-time slide to a negative value mutes and then stops the channel. Any other
        // zero-time slide is a plain set.
        if (value < 0.0f) {
            {
                std::lock_guard lock(ch->apiMutex);
                ch->volume.store(0.0f);
                ch->sliding.store(false);
                publishVolumeCommand(*ch, VolumeCommandKind::Set, 0.0f, 0);
            }
            return stopChannel(*ch) ? fail(kOk, true) : false;
        }
        return channelSetAttribute(channel, attrib, value);
    }
    std::lock_guard lock(ch->apiMutex);
    ch->sliding.store(true);
    // Time is converted to output frames in 64 bits and capped at the 32-bit maximum. For example,
    // 500 ms gives 500 * 48000 / 1000 = 24000 frames.
    const auto frames = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(0xFFFFFFFFu, std::uint64_t{time_ms} * kOutputRate / 1000));
    publishVolumeCommand(*ch, VolumeCommandKind::Slide, value, frames);
    wakeOutput();  // a slide moves only while the mixer runs
    return fail(kOk, true);
}

bool channelIsSliding(Channel channel, Attribute attrib) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return false;
    }
    // Only volume can slide. Any other attribute returns false with kOk.
    return fail(kOk, attrib == kAttribVolume && ch->sliding.load());
}

bool channelSetUserData(Channel channel, const UserData& data) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return false;
    }
    std::lock_guard lock(ch->infoMutex);
    ch->user = data;
    return fail(kOk, true);
}

bool channelGetUserData(Channel channel, UserData* data) {
    return copyOut(channel, data, &ChannelState::user);
}

bool channelGetInfo(Channel channel, ChannelInfo* info) {
    return copyOut(channel, info, &ChannelState::info);
}

bool channelGetTags(Channel channel, ChannelTags* tags) {
    return copyOut(channel, tags, &ChannelState::tags);
}

std::uint32_t channelGetLevel(Channel channel) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return 0xFFFFFFFFu;
    }
    // A level is given only while the channel plays; otherwise the result is 0xFFFFFFFF with
    // kErrorNotAvail.
    if (ch->state.load() != kPlaying) {
        return fail(kErrorNotAvail, 0xFFFFFFFFu);
    }
    return fail(kOk, ch->level.load());
}

std::int64_t channelGetPosition(Channel channel, std::uint32_t mode) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return -1;
    }
    // Only byte mode is accepted, optionally with the decode flag. Decode position counts frames
    // written to the ring, and the other position counts frames the mixer has read. For example,
    // 48000 frames give 384000 bytes.
    if ((mode & ~kPosDecode) != kPosByte) {
        return fail(kErrorIllParam, std::int64_t{-1});
    }
    const std::uint64_t frames = (mode & kPosDecode) != 0 ? ch->ring.written() : ch->ring.read();
    return fail(kOk, static_cast<std::int64_t>(frames) * kOutputBytesPerFrame);
}

double channelBytes2Seconds(Channel channel, std::int64_t bytes) {
    if (!lookup(channel)) {
        return -1.0;
    }
    if (bytes < 0) {
        return fail(kErrorIllParam, -1.0);
    }
    // For example, 384000 bytes / (48000 * 8) gives 1.0 s.
    return fail(kOk, static_cast<double>(bytes) / (kOutputRate * kOutputBytesPerFrame));
}

std::int64_t channelSeconds2Bytes(Channel channel, double seconds) {
    if (!lookup(channel)) {
        return -1;
    }
    // The negated comparison rejects NaN as well as negative values.
    if (!(seconds >= 0.0)) {
        return fail(kErrorIllParam, std::int64_t{-1});
    }
    // The result is rounded to whole frames: 0.5 s gives 24000 frames, which is 192000 bytes.
    return fail(kOk, std::llround(seconds * kOutputRate) * kOutputBytesPerFrame);
}

bool streamFree(Channel channel) {
    if (!lookup(channel)) {
        return false;
    }
    return freeChannel(channel) ? fail(kOk, true) : false;
}

std::int64_t streamGetFilePosition(Channel channel, FilePosMode mode) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return -1;
    }
    // Push streams have no file to report a position in.
    if (ch->kind == ChannelKind::Push) {
        return fail(kErrorNotAvail, std::int64_t{-1});
    }
    const std::int64_t downloaded = ch->downloaded.load();
    const std::int64_t consumed = ch->consumedBytes.load();
    switch (mode) {
    case kFilePosCurrent: return fail(kOk, consumed);
    case kFilePosDownload: return fail(kOk, downloaded);
    case kFilePosEnd: {
        const std::int64_t total = ch->totalBytes.load();
        // A live stream keeps totalBytes at -1, so it has no end position.
        return total < 0 ? fail(kErrorNotAvail, std::int64_t{-1}) : fail(kOk, total);
    }
    // The buffered amount is what was downloaded but not yet consumed, never below 0.
    case kFilePosBuffer: return fail(kOk, std::max<std::int64_t>(0, downloaded - consumed));
    }
    // Any mode outside the four handled above records kErrorIllParam.
    return fail(kErrorIllParam, std::int64_t{-1});
}

}  // namespace tolvaro::engine
