// The codec line of the status bar, refreshed once a second: for a live video stream what its
// player reports, for everything else the stream's own description.
#pragma once

#include <cstdint>
#include <string>

namespace tolvaro::video {

// What the player reports; texts as read, missing ones empty, numbers 0 when unreadable.
struct VideoCodecFacts {
    std::string videoCodec;
    std::string width;
    std::string height;
    std::string audioCodec;
    std::int64_t videoBitrate = 0;  // bits per second
    std::int64_t audioBitrate = 0;
    double framesPerSecond = 0;     // the estimate is fractional (25 can read 24.99): rounded
};

// "Video:h264 640x360 - Audio aac - Bitrate=2.35 Mb 25 fps" (kb below 1024000 bit/s: "096 kb").
std::string VideoCodecText(const VideoCodecFacts& facts);

// The tick of the codec timer (aggiornacodecvideo): GUI thread.
void aggiornacodecvideo_Timer();

}  // namespace tolvaro::video
