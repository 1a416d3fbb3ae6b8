// The four wrappers through which all option, property and command traffic goes to a player.
// A failing call becomes one line in the debug log and the caller goes on. Names and values are
// handed over byte for byte; a caller with text beyond ASCII converts it to UTF-8 first.
// Every wrapper needs a loaded library (Mpv() not null) and a player handle that stays alive for
// the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "video/mpv_library.h"

namespace tolvaro::video {

// Runs a command (its name first); true on success. On failure logs "Error on MPVCommand - ",
// every text followed by " | ", and libmpv's error text.
bool MPVCommand(mpv_handle* player, const std::vector<std::string>& texts);

// The property as text; empty when libmpv has none (nothing is logged).
std::string MPVGetPropertyString(mpv_handle* player, const std::string& name);

// Sets an option or property from text; a failure is logged with the name, value and error text.
void MPVSetPropertyString(mpv_handle* player, const std::string& name, const std::string& value);

// Sets an option or property as a 64-bit integer; a failure is logged like the text form.
void MPVSetPropertyInt(mpv_handle* player, const std::string& name, std::int64_t value);

// Reads a property as a 64-bit integer or a double; 0 when it cannot be read.
std::int64_t MPVGetPropertyInt(mpv_handle* player, const std::string& name);
double MPVGetPropertyDouble(mpv_handle* player, const std::string& name);

}  // namespace tolvaro::video
