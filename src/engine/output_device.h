// Internal: the output device and its rest. While nothing can be heard (no channel plays, or
// the playing ones wait for data) the mixer does no work and the device is closed, so no audio
// thread wakes every block; whatever may make a channel heard again wakes the output.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "engine/channel_state.h"

namespace tolvaro::engine::detail {

// Opens the audio driver and the device (device 0 = the driver without sound), paused; false
// with the error code set. Then startOutput() lets it play.
bool openOutput(int device);
void startOutput();
// Closes the device and the driver (engine free).
void closeOutput();
// Stops the output for good until the engine is freed: a rest ends no more.
void stopOutput();

int outputDeviceNumber();
int mixerBlockFrames();  // frames the mixer fills per audio callback
bool deviceStopped();

// After a channel left the mixer: waits until a block that may still use it has ended.
void waitForMixerBlock();

// Read by the mixer at every block: resting, it leaves the channels alone.
bool mixerResting();
// Something may be audible now (a play, a slide, data for a waiting channel): a resting output
// wakes up if a channel needs it. Cheap when the output is awake.
void wakeOutput();
// A producer wrote to the ring of a channel: wakes the output once a waiting channel has
// enough to start (the mixer would notice that itself if it ran).
void noteProduced(ChannelState& channel);

// The dispatcher's look at the output after each pass over the live channels: puts the output
// to rest after a quiet while, or wakes it. Returns how long the dispatcher may sleep before
// it must look again; none means until it is woken.
std::optional<std::chrono::milliseconds> tendOutput(const std::vector<ChannelPtr>& channels);

}  // namespace tolvaro::engine::detail
