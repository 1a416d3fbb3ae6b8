// What the desktop's media controls show of the player, and the pure rules that turn the
// player's own values into them.
#pragma once

#include <optional>
#include <string>

namespace tolvaro::desktop {

struct MediaState {
    bool playing = false;     // a station plays or is starting (a live stream is never paused)
    std::string station;      // the station's name while one plays; "" otherwise
    std::string title;        // the now-playing title as the window shows it; "" when none
    std::string picture;      // local file of the station picture or cover shown; "" when none
    double volume = 1.0;      // 0 silent .. 1 loudest
    bool canGoNext = false;   // the current list has another station to go to
    bool canGoPrevious = false;

    bool operator==(const MediaState&) const = default;
};

// The now-playing title as artist and title: split at the first " - " (stream titles are
// "Artist - Title", and titles themselves often carry a " - Live" or "- Remix"). Without a
// separator, or with nothing on one side of it, the whole trimmed text is the title.
struct TrackFields {
    std::string artist;
    std::string title;
};
TrackFields SplitNowPlaying(const std::string& nowPlaying);

// A volume a client asks for: clamped to 0..1; nothing for a value that is not a number.
std::optional<double> AcceptedVolume(double requested);

// The volume control's position (-10000 loudest .. 0 silent) and the 0..1 volume.
inline constexpr int kVolumeScrollLoudest = -10000;
double VolumeOfScroll(int scrollValue);
int ScrollOfVolume(double volume);

}  // namespace tolvaro::desktop
