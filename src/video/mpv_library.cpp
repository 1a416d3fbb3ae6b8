/*
 * Loads one libmpv at a time with dlopen and binds the entry points the program uses into an
 * MpvApi table. The single Loaded record holds the handle, its path and the table. Mpv() hands out
 * the table only while a handle is open, and loading another path unloads the current one first.
 * It also prepares the process and the Qt platform choice for video.
 */
#include "video/mpv_library.h"

#include <dlfcn.h>

#include <clocale>
#include <csignal>
#include <cstdlib>

#include "support/log.h"

namespace tolvaro::video {

namespace {

struct Loaded {
    void* handle = nullptr;
    std::string path;
    MpvApi api;
};

Loaded loaded;

template <typename Fn>
bool bind(void* handle, const char* name, Fn& slot) {
    // dlsym gives null for a missing symbol, which makes the bind fail.
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    return slot != nullptr;
}

}  // namespace

bool LoadMpvLibrary(const std::string& path) {
    // Loading the path that is already loaded does nothing, so repeated probes of one file do not
    // reopen it.
    if (loaded.handle != nullptr && loaded.path == path) {
        return true;
    }
    // The current library is closed before the new one is opened, so a failed load leaves none
    // loaded.
    UnloadMpvLibrary();
    // RTLD_NOW resolves all symbols at load time, and RTLD_LOCAL keeps them out of the global
    // symbol namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        LogLine("Video engine: cannot load " + path + " - " + (why != nullptr ? why : "unknown error"));
        return false;
    }
    MpvApi api;
    // The chain stops at the first missing symbol, and all fourteen must be present.
    const bool complete = bind(handle, "mpv_create", api.create) && bind(handle, "mpv_initialize", api.initialize) &&
                          bind(handle, "mpv_terminate_destroy", api.terminateDestroy) &&
                          bind(handle, "mpv_request_log_messages", api.requestLogMessages) &&
                          bind(handle, "mpv_set_property_string", api.setPropertyString) &&
                          bind(handle, "mpv_set_property", api.setProperty) &&
                          bind(handle, "mpv_get_property", api.getProperty) &&
                          bind(handle, "mpv_get_property_string", api.getPropertyString) &&
                          bind(handle, "mpv_free", api.free) && bind(handle, "mpv_command", api.command) &&
                          bind(handle, "mpv_error_string", api.errorString) &&
                          bind(handle, "mpv_wait_event", api.waitEvent) &&
                          bind(handle, "mpv_event_name", api.eventName) &&
                          bind(handle, "mpv_set_wakeup_callback", api.setWakeupCallback);
    if (!complete) {
        LogLine("Video engine: " + path + " lacks a libmpv call");
        dlclose(handle);
        return false;
    }
    // The record changes only after every symbol has been bound.
    loaded.handle = handle;
    loaded.path = path;
    loaded.api = api;
    return true;
}

void UnloadMpvLibrary() {
    if (loaded.handle != nullptr) {
        dlclose(loaded.handle);
    }
    // Resetting also clears the path, so LoadedMpvLibrary then reports empty.
    loaded = Loaded{};
}

const MpvApi* Mpv() {
    return loaded.handle != nullptr ? &loaded.api : nullptr;
}

std::string LoadedMpvLibrary() {
    return loaded.path;
}

const char* PlatformForVideo(const char* waylandDisplay, const char* x11Display) {
    const bool wayland = waylandDisplay != nullptr && *waylandDisplay != '\0';
    const bool x11 = x11Display != nullptr && *x11Display != '\0';
    // X11 is chosen only when both a Wayland and an X11 display are set and non-empty; otherwise
    // null leaves the platform as it is.
    return wayland && x11 ? "xcb" : nullptr;
}

void PreferX11ForVideo() {
    if (const char* platform = PlatformForVideo(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"))) {
        // Overwrites any value already set; Qt reads this variable when its application object is
        // created.
        setenv("QT_QPA_PLATFORM", platform, 1);
    }
}

void PrepareProcessForMpv() {
    std::setlocale(LC_NUMERIC, "C");
    // With SIGPIPE ignored, a write to a pipe without a reader fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tolvaro::video
