// The wait loop with its stall watchdog, and the orderly shutdown.
#pragma once

#include "engine/engine.h"

namespace tolvaro {

// A stall this long (seconds) or a stopped channel restarts the station.
inline constexpr double kStallRestartSeconds = 30.0;
// While a stall over the limit goes on without the channel being replaced, the restart is asked
// for again at this interval.
inline constexpr int kStallRetryMs = 1000;

// Posts message 0x8053 with the kind to the main window and returns at once, so that the station
// starts from the window's message dispatch after the current event has finished.
void RequestStation(int kind);

// The handler of message 0x8053: PlayStation, then a watchdog pass over whatever it left playing.
void HandleStationRequest(int kind);

// Hooks the watchdog to the engine's activity notices. Call once the engine is initialised.
void StartStallWatchdog();
// Unhooks it (before the engine is freed).
void StopStallWatchdog();

// One pass of the stall watchdog over CurrentChannel.
void WatchdogPass();

// Lets the toolkit deliver events until the main window's close handler marks it; sleeps while
// nothing happens.
void RunWaitLoop();

// Stops and frees the engine, waits for the worker threads and closes the main window.
void Shutdown();

}  // namespace tolvaro
