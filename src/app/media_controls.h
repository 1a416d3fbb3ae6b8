// The desktop's media controls (MPRIS on the session bus) wired to the main window and the
// playback state: media keys, the sound menu and playerctl act as a user at the window would.
#pragma once

#include <cstdint>
#include <string>

namespace tolvaro {

class MainWindow;

// Puts the player on the session bus; without a bus the program runs on (one log line).
void StartMediaControls(MainWindow& window);
void StopMediaControls();

// What the window shows of a channel, for the controls: the now-playing title and the file of the
// station picture or cover. Only the current channel's count; a new channel starts without.
void NowPlayingTitle(std::uint32_t channel, const std::string& title);
void NowPlayingPicture(std::uint32_t channel, const std::string& file);

}  // namespace tolvaro
