// Internal: the engine's shared state (channel table, mixer slots, configuration, dispatcher) and
// the helpers the stream and channel functions build on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/channel_state.h"
#include "engine/engine.h"
#include "engine/output_device.h"

namespace tolvaro::engine::detail {

void setError(int code);
template <typename T>
T fail(int code, T result) {
    setError(code);
    return result;
}

// Configuration, readable from any thread.
int configValue(ConfigOption option);
std::string userAgent();
std::string caFile();

bool initialized();

// The live channel of a handle, or null (error code kErrorHandle, or kErrorInit before init).
ChannelPtr lookup(Channel handle);
// Gives the channel a handle and a mixer slot, and starts its producer thread when there is
// one. Returns 0 (error code set) when the engine is not running or full.
Channel registerChannel(const ChannelPtr& channel, std::unique_ptr<Producer> producer);
// Frees a channel: invalid at once, off the mixer, free syncs fired on the calling thread, its
// producer thread told to end (joined later by the dispatcher, or by free()).
bool freeChannel(Channel handle);

// Fires the syncs of `type` on the calling thread (one-time ones are removed first); nothing
// once the channel's free sync has begun.
void fireSyncs(ChannelState& channel, std::uint32_t type, std::uint32_t data);
// Fires the syncs of `type` when playback reaches `frame` (frames written to the ring before a
// new link or segment begins).
void fireSyncsAtPlayout(ChannelState& channel, std::uint32_t type, std::uint64_t frame);
// Adds a sync unless the free sync has begun; false then.
bool addSync(ChannelState& channel, const SyncEntry& entry);
// Lets the dispatcher look at the channels now (position syncs, auto-free, activity).
void wakeDispatcher();
// Recomputes the earliest pending position sync or playout mark of a channel (call with
// syncMutex held).
void updateNextSyncFrame(ChannelState& channel);

// Abort generation of blocking opens: abortOpens() bumps it.
std::uint32_t abortGeneration();

// The activity of a channel as channelIsActive reports it.
Activity activityOf(const ChannelState& channel);

// Producer side of the ring: waits (without spinning) until `frames` frames fit or the channel
// is told to finish; false when it should finish.
bool waitForSpace(ChannelState& channel, std::size_t frames);

// Mixer (audio callback side), see mixer.cpp.
struct MixerShared;
MixerShared& mixer();
void mixInto(float* out, int frames);
int mixerAdd(ChannelState* channel);    // slot index or -1 when full
void mixerRemove(int index);            // the caller then waits for the running block to end
std::int64_t mixerOutputFrames();
void mixerReset();

}  // namespace tolvaro::engine::detail
