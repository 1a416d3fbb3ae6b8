// Stopping the station without starting another: the media controls' Stop and Pause (a live
// stream cannot be paused). The next start goes through PlayStation as always.
#pragma once

namespace tolvaro {

// Fades the current station out as a switch does and leaves nothing playing: CurrentChannel
// becomes 0, so the stall watchdog does not start it again, and the restart timers are off.
// Returns false, doing nothing, while a start is under way: that start is not cut short.
bool StopStation();

}  // namespace tolvaro
