// The program's entry: start-up, the wait loop and the shutdown.
#pragma once

#include <string>

namespace tolvaro {

inline constexpr const char* kUserAgentPrefix = "TOLVAROPLAYER/";
inline constexpr const char* kTunerFileName = "tuner.mp3";
inline constexpr const char* kObsoleteVideoEngineFile = "libmpv.so.2";
inline constexpr int kOutputRate = 48000;
inline constexpr int kNetTimeoutMs = 10000;
inline constexpr int kNetPlaylistAlways = 2;

// Exit statuses.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoLanguage = 2;
inline constexpr int kExitNoAudio = 3;

// Runs the whole program on the GUI thread (the QApplication must exist) and returns the
// process's exit status.
int RunPlayer();

// Start-up, up to the request of the remembered station. Returns kExitNormal when the wait loop
// should follow, or the status the program ends with (nothing to shut down then).
int Startup();

// Whether the main window's close handler has marked it for the shutdown.
bool CloseRequested();

// The last shutdown step: closes and destroys the main window.
void CloseMainWindow();

// The message for a failed audio output initialisation, for standard error and the log.
std::string AudioInitFailureText(int errorCode);

}  // namespace tolvaro
