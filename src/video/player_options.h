// The options every player starts with, in the order they are set.
#pragma once

#include <array>
#include <utility>

#include "video/mpv_calls.h"

namespace tolvaro::video {

using Option = std::pair<const char*, const char*>;

// Before mpv_initialize, for every player: kStageA, kNoScripts, kWindowInput.
inline constexpr std::array<Option, 12> kStageA{{
    {"keep-open", "always"},
    {"keep-open-pause", "no"},
    {"cache", "yes"},
    {"demuxer-seekable-cache", "no"},
    {"demuxer-max-back-bytes", "50M"},
    {"audio-display", "no"},
    {"aid", "no"},
    {"background", "#000000"},
    // Drawing: whatever the system offers, and software rendering where there is no GPU
    // (without it a display with no GPU shows nothing and plays nothing).
    {"gpu-context", "auto"},
    {"gpu-api", "auto"},
    {"hwdec", "auto-safe"},
    {"gpu-sw", "yes"},
}};

// Addresses come from station lists on the network: a player must not hand them to an outside
// downloader program. Nor does it run scripts: a script thread could also outlive its player and
// run into the library after it was unloaded (the version check unloads a library it rejects).
inline constexpr std::array<Option, 6> kNoScripts{{
    {"ytdl", "no"},
    {"load-scripts", "no"},
    {"osc", "no"},
    {"load-osd-console", "no"},
    {"load-stats-overlay", "no"},
    {"load-auto-profiles", "no"},
}};

// Clicks and keys on the picture belong to the window (a click or Escape leaves full-window
// mode), not to the player's own window inside the panel.
inline constexpr std::array<Option, 3> kWindowInput{{
    {"input-cursor", "no"},
    {"input-vo-keyboard", "no"},
    {"input-default-bindings", "no"},
}};

// After mpv_initialize, for a new push stream with sound: the player writes its sound into the
// bridge FIFO ("ao-pcm-file" is set between "ao" and "ao-pcm-waveheader"). The player times its
// pictures by the sound it has written, which then still crosses the FIFO (one page, 21 ms), the
// push stream's queue (kept at a mixer block, 100 ms and a video frame's 40 ms) and the output
// device (a block or two): "audio-delay" moves the sound ahead by about that path, so that it is
// heard with its picture (bench/tv_timing measures it).
inline constexpr std::array<Option, 4> kStageBBeforeFile{{
    {"gapless-audio", "no"},
    {"audio-pitch-correction", "no"},
    {"aid", "auto"},
    {"ao", "pcm"},
}};
inline constexpr const char* kPcmFileOption = "ao-pcm-file";
inline constexpr std::array<Option, 6> kStageBAfterFile{{
    {"ao-pcm-waveheader", "no"},
    {"ao-pcm-append", "yes"},
    {"audio-format", "s16"},
    {"audio-samplerate", "48000"},
    {"audio-channels", "stereo"},
    {"audio-delay", "-0.19"},
}};

// Sets a list of options in order (a failing one is logged and skipped).
template <std::size_t N>
void SetOptions(mpv_handle* player, const std::array<Option, N>& options) {
    for (const auto& [name, value] : options) {
        MPVSetPropertyString(player, name, value);
    }
}

}  // namespace tolvaro::video
