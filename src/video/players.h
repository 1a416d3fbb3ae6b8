// The table of live players. A channel's record names its player by number; the number leads here
// to the libmpv handle, under a lock that the GUI thread holds for every call into the player.
// The channel's free takes the handle out under that same lock, so no event drain or property
// read can overlap the destruction, and the destruction itself then runs on the player reaper
// thread: never on the engine thread that frees an auto-free channel (its title and stall
// notices would wait), and never on the GUI thread (a player takes a while to wind down).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/engine.h"
#include "video/audio_bridge.h"
#include "video/mpv_library.h"

namespace tolvaro::video {

struct Player {
    std::mutex mutex;              // held by every user of handle
    mpv_handle* handle = nullptr;  // null once the player was handed over for destruction
    std::shared_ptr<AudioBridge> bridge;  // told when the player is gone; may be null
};

// Adds a player; its number (never 0).
std::uint32_t AddPlayer(mpv_handle* handle, std::shared_ptr<AudioBridge> bridge);
// The player of a number, or null once it was released.
std::shared_ptr<Player> FindPlayer(std::uint32_t number);

// Takes the player out of the table and has it destroyed on the reaper thread. Any thread.
void ReleasePlayer(std::uint32_t number);

// The engine's free notification for a player: `user` is the player's number.
void MPVFreeSync(engine::Sync sync, engine::Channel channel, std::uint32_t data, void* user);

// Players still alive or waiting for their destruction.
std::size_t PlayerCount();

// Waits (at most `seconds`) until every released player has been destroyed. Shutdown, after the
// engine has freed every channel.
bool WaitForPlayerReaper(double seconds);

}  // namespace tolvaro::video
