// Now playing: the tags of the radio channel on screen, the title in step with the sound.
//
// The engine calls MetaSyncProc on its own threads whenever tags arrive; it only posts a message,
// whose handler runs ReadTags on the GUI thread. ReadTags shows the station headers at once and
// sets a one-time position sync where the sound that was arriving with the title will be heard;
// TitleSyncProc then posts the title, and ShowTitle writes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine.h"

namespace tolvaro {

// How the sync callbacks reach the GUI thread; the application installs these before any
// station starts. Each returns whether the message was posted; a posted heap text belongs to
// the message from then on (and is freed with it when nobody takes it).
struct NowPlayingMessages {
    bool (*readTags)(engine::Channel channel, int kind) = nullptr;       // 0x8080
    bool (*showTitle)(engine::Channel channel, char* title) = nullptr;   // 0x8042
    bool (*loadMedia)(engine::Channel channel, char* path) = nullptr;    // 0x800D
};
void SetNowPlayingMessages(const NowPlayingMessages& messages);

// Told of every title ShowTitle writes (the desktop's media controls show it too); GUI thread.
void SetTitleListener(std::function<void(engine::Channel channel, const std::string& title)> listener);

// Sync callback for the metadata, chained-Ogg and segment syncs; user = the station kind.
void MetaSyncProc(engine::Sync sync, engine::Channel channel, std::uint32_t data, void* user);

// Reads the channel's tags: header texts into lbinonda(0..2), the title shown on its sync (at
// once for Opus and FLAC in Ogg), the first embedded picture handed to the video panel.
void ReadTags(engine::Channel channel);

// One-time position sync callback; user = the heap text of the title.
void TitleSyncProc(engine::Sync sync, engine::Channel channel, std::uint32_t data, void* user);

// Writes the title into lbinonda(3), one piece per line, if the channel still plays; an empty
// title changes nothing.
void ShowTitle(engine::Channel channel, const std::string& title);

// The decode position plus the delay, in the channel's bytes: where the title's sound is heard.
std::int64_t TitleSyncPosition(engine::Channel channel, float delay);

// Title heap texts whose sync has not fired yet (for tests: none may be left once the channels
// are gone).
std::size_t PendingTitleCount();

}  // namespace tolvaro
