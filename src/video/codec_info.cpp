/*
 * Builds the status bar's codec line. The timer tick finds the current channel's player through
 * its channel record. For a live stream that has advanced, it reads codec, size, bitrates and
 * frame rate under the player's mutex and formats them with VideoCodecText. Otherwise it shows the
 * stream's own description.
 */
#include "video/codec_info.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "radio/playback.h"
#include "radio/stream_info.h"
#include "support/text_edges.h"
#include "video/channel_record.h"
#include "video/mpv_calls.h"
#include "video/players.h"

namespace tolvaro::video {

namespace {

// The Mb divisor and threshold is 1024000, not 1048576: 2406400 bit/s shows as "2.35 Mb".
constexpr std::int64_t kMegabit = 1024000;
constexpr std::int64_t kKilobit = 1024;

// libmpv describes a codec as its short name followed by the long one in brackets
// ("h264 (H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)"); the status bar has room for the short one.
std::string shortCodecName(const std::string& described) {
    // Without " (" the whole text is kept, and an empty text stays empty.
    return described.substr(0, described.find(" ("));
}

VideoCodecFacts readFacts(mpv_handle* player) {
    VideoCodecFacts facts;
    facts.videoCodec = shortCodecName(MPVGetPropertyString(player, "video-codec"));
    facts.width = MPVGetPropertyString(player, "width");
    facts.height = MPVGetPropertyString(player, "height");
    facts.audioCodec = shortCodecName(MPVGetPropertyString(player, "audio-codec"));
    facts.videoBitrate = MPVGetPropertyInt(player, "video-bitrate");
    facts.audioBitrate = MPVGetPropertyInt(player, "audio-bitrate");
    facts.framesPerSecond = MPVGetPropertyDouble(player, "estimated-vf-fps");
    return facts;
}

}  // namespace

std::string VideoCodecText(const VideoCodecFacts& facts) {
    // The two rates are summed, and an unreadable one counts as 0.
    const std::int64_t total = facts.videoBitrate + facts.audioBitrate;
    char rate[64];
    if (total >= kMegabit) {
        std::snprintf(rate, sizeof rate, "%.2f Mb", static_cast<double>(total) / kMegabit);
    } else {
        // Below the threshold the kilobit count is rounded and padded to three digits: 98304 bit/s
        // gives 96, shown as "096 kb".
        std::snprintf(rate, sizeof rate, "%03lld kb", static_cast<long long>(std::llround(static_cast<double>(total) / kKilobit)));
    }
    // A NaN or infinite estimate shows as 0 fps.
    const long long fps = std::isfinite(facts.framesPerSecond) ? std::llround(facts.framesPerSecond) : 0;
    return "Video:" + facts.videoCodec + " " + std::string(tolvaro::detail::TrimBlanks(facts.width)) + "x" +
           std::string(tolvaro::detail::TrimBlanks(facts.height)) + " - Audio " + std::string(tolvaro::detail::TrimBlanks(facts.audioCodec)) + " - Bitrate=" + rate + " " + std::to_string(fps) + " fps";
}

void aggiornacodecvideo_Timer() {
    const engine::Channel channel = CurrentChannel;
    // A channel that is not live clears the line.
    if (!IsLiveChannel(channel)) {
        ShowStatus("");
        return;
    }
    ChannelRecord record;
    GetChannelRecord(channel, record);
    const std::int64_t position = engine::channelGetPosition(channel, engine::kPosByte);
    const bool played = position > 0 && engine::channelSeconds2Bytes(channel, static_cast<double>(position)) >= 1;
    std::shared_ptr<Player> player;
    // The player is looked up only when the record names one, the media is a stream rather than a
    // file or picture, the byte position has advanced and the library is loaded.
    if (record.MpvHandle != 0 && record.MediaKindField == kMediaStream && played && Mpv() != nullptr) {
        player = FindPlayer(record.MpvHandle);
    }
    if (player) {
        // The lock keeps the handle from being torn down while its properties are read; a null
        // handle means the player is already gone.
        std::unique_lock use(player->mutex);
        if (player->handle != nullptr) {
            const VideoCodecFacts facts = readFacts(player->handle);
            // Unlocked before the status bar update, so GUI work does not hold the player's mutex.
            use.unlock();
            ShowStatus(VideoCodecText(facts));
            return;
        }
    }
    // Files, pictures, channels without a player and players already torn down all fall back to
    // the stream's description.
    ShowStatus(StreamInfoText(channel));
}

}  // namespace tolvaro::video
