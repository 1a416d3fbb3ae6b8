// Stream start and switching: the playback state of the GUI thread, PlayStation, the tuner noise
// and the site button.
#pragma once

#include <string>

#include "engine/engine.h"
#include "radio/catalogue.h"

namespace tolvaro {


// Playback state. GUI thread only.
extern int CurrentKind;                   // kind of the station playing or last requested
extern int CurrentStation;                // its number in StationTable
extern engine::Channel CurrentChannel;    // the playing stream; 0 while none
extern engine::Channel TunerChannel;      // looping tuner noise; 0 when it could not be made
extern int LastChannelState;              // activity seen by the previous watchdog pass
extern double StallStart;                 // seconds clock when the current stall began; 0 when none
extern bool AppClosing;                   // the main window is closing: waiting loops give up
extern std::string UserAgent;             // "TOLVAROPLAYER/" + file version
extern std::string TunerFile;             // data folder + "/tuner.mp3"

// Status pictures of imgplayer.
inline constexpr const char* kPictureConnecting = ":tolvaroplayer_server_to_client";
inline constexpr const char* kPicturePlaying = ":tolvaroplayer_radio";
inline constexpr const char* kPictureWarning = ":tolvaroplayer_server_warning";
inline constexpr const char* kPictureOk = ":tolvaroplayer_server_ok";

// Fades and waits, in milliseconds.
inline constexpr int kFadeOutOldMs = 3000;
inline constexpr int kFadeInNewMs = 4000;
inline constexpr int kTunerInMs = 2000;
inline constexpr int kTunerOutMs = 3000;
inline constexpr int kTunerRestDelayMs = 100;  // after a fade-out, before the silent tuner rests
inline constexpr float kTunerLevel = 0.5f;
inline constexpr double kBufferingWaitSeconds = 15.0;

// Stream-open flags: the channel frees itself once stopped, and decodes to float.
inline constexpr std::uint32_t kStationStreamFlags = engine::kStreamAutoFree | engine::kSampleFloat;

// The seconds clock behind the stall and buffering limits: monotonic, with fractions.
double SecondsClock();

// A channel handle counts as live when the engine reports a device for it.
bool IsLiveChannel(engine::Channel channel);

// Opens a TV station's stream through the video engine: the channel that carries its sound, or 0.
// Start-up installs it; without one a TV station cannot start.
using TvStreamOpener = engine::Channel (*)(const std::string& address);
void SetTvStreamOpener(TvStreamOpener opener);

// Starts (or restarts) the station selected in cblistaemittenti(kind). The only place where a
// station's stream is started or replaced; the handler of message 0x8053.
void PlayStation(int kind);

// true: the tuner noise fades in to half volume; false: it fades out unless already silent.
void FadeTuner(bool on);

// Pauses the tuner noise when it is silent and no fade is running; FadeTuner(true) wakes it.
void RestTunerIfSilent();

// Opens the web site of the station selected in the list of the current kind (http and https only).
void cmdaprisito_Click();

// Whether the site address may be opened in the browser: http or https with a host.
bool IsOpenableSite(const std::string& site);

// Waits, handling window events, while the current channel is stalled: at most maxSeconds, and
// not once the program is closing. Event-driven: it sleeps until something happens.
void WaitWhileStalled(double maxSeconds);

// True while a PlayStation call is under way (possibly nested): the stall watchdog stays out of it.
bool PlayStationRunning();

// Told when a station start begins or ends and when a station is stopped: the moments the
// current station or channel may change. GUI thread; nullptr clears.
using PlaybackListener = void (*)();
void SetPlaybackListener(PlaybackListener listener);
void NotifyPlaybackChanged();

}  // namespace tolvaro
