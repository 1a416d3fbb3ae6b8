/*
 * Pure conversions between the player's values and the desktop's media controls: splitting a
 * now-playing text, clamping volumes and mapping the volume scroll position.
 */
#include "desktop/media_state.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tolvaro::desktop {

namespace {

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace

TrackFields SplitNowPlaying(const std::string& nowPlaying) {
    static constexpr std::string_view kSeparator = " - ";
    const std::size_t at = nowPlaying.find(kSeparator);
    // "Artist - Song - Live" splits at the first separator into "Artist" and "Song - Live".
    if (at != std::string::npos) {
        std::string artist = trimmed(std::string_view(nowPlaying).substr(0, at));
        std::string title = trimmed(std::string_view(nowPlaying).substr(at + kSeparator.size()));
        if (!artist.empty() && !title.empty()) {
            return {std::move(artist), std::move(title)};
        }
    }
    // " - Song" has an empty artist side, so the title becomes "- Song".
    return {"", trimmed(nowPlaying)};
}

std::optional<double> AcceptedVolume(double requested) {
    if (std::isnan(requested)) {
        return std::nullopt;
    }
    return std::clamp(requested, 0.0, 1.0);
}

double VolumeOfScroll(int scrollValue) {
    // Dividing by -10000 maps -5000 to 0.5; positive positions fall below zero and clamp to
    // silent.
    return std::clamp(static_cast<double>(scrollValue) / kVolumeScrollLoudest, 0.0, 1.0);
}

int ScrollOfVolume(double volume) {
    // A NaN volume counts as silent; 0.5 rounds to -5000.
    const double accepted = AcceptedVolume(volume).value_or(0.0);
    return static_cast<int>(std::lround(accepted * kVolumeScrollLoudest));
}

}  // namespace tolvaro::desktop
