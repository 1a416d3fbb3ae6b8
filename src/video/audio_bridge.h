// The audio bridge: a video player writes its decoded sound (s16 stereo 48 kHz, no header) into a
// FIFO, and a bridge thread reads it and pushes it into the channel's push stream, so that video
// sound goes through the engine like radio: same device, volume, mute, meter and fades.
//
// The FIFO lives in a private folder (mode 0700) under the user's runtime folder and is made with
// mode 0600; its reading end is opened (non-blocking) before the player is told to write, since a
// writer would otherwise block in its open. The reader waits with poll on the FIFO and on an
// eventfd, so the channel's free wakes it at once. After the free it goes on reading (and drops
// what it reads) until the player has been destroyed: a player whose writes block cannot finish.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace tolvaro::video {

class AudioBridge {
public:
    // Makes the channel's FIFO and opens its reading end; nullptr (logged) when that fails.
    static std::shared_ptr<AudioBridge> Open(engine::Channel channel);
    ~AudioBridge();
    AudioBridge(const AudioBridge&) = delete;
    AudioBridge& operator=(const AudioBridge&) = delete;

    engine::Channel channel() const { return channel_; }
    // The FIFO's path: the player's "ao-pcm-file".
    const std::string& path() const { return path_; }

    // The bridge thread's body (AudioPipeIn): reads until the player is gone after the channel
    // was freed (or at most kGoneWaitMs after the free), then frees the channel (harmless when
    // it is gone already) and closes the FIFO.
    void run();

    // The channel is being freed (PipeFreeSync): stop pushing. Any thread, any number of times.
    void cancel() noexcept;
    // The player has been destroyed: nothing will be written any more. Any thread.
    void playerGone() noexcept;

    // How long the reader goes on after the free while the player is not destroyed yet.
    static constexpr int kGoneWaitMs = 10000;

private:
    AudioBridge(engine::Channel channel, std::string path, int fifo, int wake);
    bool reopen();

    const engine::Channel channel_;
    const std::string path_;
    int fifo_;
    int wake_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> gone_{false};
};

// The FIFO name for a channel: the decimal absolute value of the handle read as a signed 32-bit
// number, in the bridge folder.
std::string PipeName(engine::Channel channel);

// The engine's free notification for a bridge: `user` is a heap-allocated
// std::shared_ptr<AudioBridge>, which it releases.
void PipeFreeSync(engine::Sync sync, engine::Channel channel, std::uint32_t data, void* user);

// Bridge threads whose run() has not returned yet.
int RunningBridges();

// Removes the bridge folder once no bridge is left (shutdown).
void RemoveBridgeFolder() noexcept;

}  // namespace tolvaro::video
