// The video engine library, loaded at run time. The program is built against libmpv's client API
// declarations only; the library itself is the private copy in the data folder (mpv/libmpv.so.2)
// or, when there is none, the system's libmpv.so.2. All its functions are reached through the
// table below, which exists only while a library is loaded.
#pragma once

#include <mpv/client.h>

#include <string>

namespace tolvaro::video {

// The libmpv calls the program makes.
struct MpvApi {
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&mpv_set_property_string) setPropertyString = nullptr;
    decltype(&mpv_set_property) setProperty = nullptr;
    decltype(&mpv_get_property) getProperty = nullptr;
    decltype(&mpv_get_property_string) getPropertyString = nullptr;
    decltype(&mpv_free) free = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_error_string) errorString = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_event_name) eventName = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
};

// The system's library, found by its file name in the usual places.
inline constexpr const char* kSystemMpvLibrary = "libmpv.so.2";

// Loads the library at `path` (a path, or a bare file name that the loader looks up) unless that
// one is loaded already; another loaded library is unloaded first. false when it cannot be loaded
// or lacks one of the calls; the reason is logged.
bool LoadMpvLibrary(const std::string& path);

// Unloads the library (a no-op when none is loaded). No player may be alive.
void UnloadMpvLibrary();

// The loaded library's calls, or nullptr when none is loaded. GUI thread; the table stays valid
// until UnloadMpvLibrary.
const MpvApi* Mpv();

// What LoadMpvLibrary was given for the loaded library; empty when none is loaded.
std::string LoadedMpvLibrary();

// The video engine draws only into X11 windows: on a Wayland session that also offers X11
// (XWayland) the toolkit must run on X11 too. The platform to force from the session's
// WAYLAND_DISPLAY and DISPLAY values (null when unset), or nullptr to leave the choice alone.
const char* PlatformForVideo(const char* waylandDisplay, const char* x11Display);
// Applies it to the toolkit's platform setting; before the application object is made.
void PreferX11ForVideo();

// libmpv and the program's players need numbers written the C way ("0.5", not "0,5"), and a
// player writing its sound into a FIFO whose reader has gone must get an error, not a signal
// that ends the program. Called before every mpv_create.
void PrepareProcessForMpv();

}  // namespace tolvaro::video
