// Opening a station's stream without freezing the window: the engine's open blocks until the
// stream plays or fails (up to the network time-out), so it runs on a worker thread while the GUI
// thread goes on delivering events, as the buffering wait does.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace tolvaro {

// Opens the address with the engine and returns the channel, 0 when it cannot be opened. Window
// events are handled meanwhile, so handlers may run nested in the call (the caller guards
// against a second start as for the buffering wait). Once AppClosing is set the open is aborted
// and the call returns at once.
engine::Channel OpenStreamAnswering(const std::string& address, std::uint32_t flags);

}  // namespace tolvaro
