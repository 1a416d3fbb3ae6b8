// Starting players: a TV or video channel (a new push stream that carries the player's sound
// through the audio bridge), or a picture shown for a radio channel; and the handlers of the
// player-events and load-media messages.
#pragma once

#include <string>

#include "engine/engine.h"

namespace tolvaro::video {

// The longest a start waits for the first picture, counted from the call (a library download
// counts too), in milliseconds.
inline constexpr int kStartWaitMs = 30000;
// Push stream of a video channel: the bridge's format.
inline constexpr int kBridgeRate = 48000;
inline constexpr int kBridgeChannels = 2;

// channel 0: starts a player for `address` with a new push stream and returns that stream (0 when
// no player could be started). channel not 0: gives that channel a player that shows `address`
// (a picture), and returns the channel or 0. GUI thread; processes window events while it waits
// for the first picture.
engine::Channel MPVPlayerInit(const std::string& address, engine::Channel channel);

// The load-media message: shows the picture file `text` (a heap text it frees) for the channel,
// in its player when it has one. Outdated messages (the channel is no longer current) only free
// the text.
void MPVLoadMedia(engine::Channel channel, char* text);

// Reads the player's pending events without waiting: the first picture shows its panel; the end
// of the file (or a failure to open it) frees a video channel's push stream. GUI thread.
void mpvcodaeventi(engine::Channel channel);

// libmpv's wake-up callback (data: the channel): posts the player-events message, nothing else.
void MPVWakeup(void* data);

// Shutdown, after the engine has freed every channel and the worker threads were waited for:
// waits (at most 10 s) for the players' destruction, then removes the bridge folder.
void ShutdownVideo();

}  // namespace tolvaro::video
