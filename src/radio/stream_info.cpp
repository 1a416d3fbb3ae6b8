/*
 * Fills the status bar: ShowStatus pairs the current channel's play time with a message cut to the
 * panel limit, and ShowStreamInfo feeds it either the codec, layout and bitrate text that
 * StreamInfoText reads from the channel, or an empty message when no live channel exists.
 */
#include "radio/stream_info.h"

#include "radio/playback.h"
#include "radio/playback_window.h"

namespace tolvaro {

void ShowStatus(const std::string& message) {
    try {
        std::string time;
        // Only a channel with a device has a position to show; otherwise the time panel is left
        // empty.
        if (engine::channelGetDevice(CurrentChannel) >= 0) {
            const std::int64_t position = engine::channelGetPosition(CurrentChannel, engine::kPosByte);
            const auto seconds = static_cast<float>(engine::channelBytes2Seconds(CurrentChannel, position));
            time = sectotime(seconds);
        }
        if (PlaybackWindow* window = Playback()) {
            window->setStatusPanels(time, FirstCharacters(message, kStatusMessageLimit));
        }
    } catch (const std::exception&) {
        // The status bar is a courtesy: a failure to write it must not disturb the caller.
    }
}

std::string StreamInfoText(engine::Channel channel) {
    engine::ChannelInfo info;
    if (!engine::channelGetInfo(channel, &info)) {
        return {};
    }
    float bitrate = 0;
    // A failed bitrate read leaves 0, which StreamInfoTextOf then omits.
    if (!engine::channelGetAttribute(channel, engine::kAttribBitrate, &bitrate)) {
        bitrate = 0;
    }
    return StreamInfoTextOf(info.ctype, info.chans, bitrate);
}

void ShowStreamInfo() {
    if (!IsLiveChannel(CurrentChannel)) {
        ShowStatus("");
    } else {
        ShowStatus(StreamInfoText(CurrentChannel));
    }
}

}  // namespace tolvaro
