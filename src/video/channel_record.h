// What a channel knows about its video: the record kept in the channel's 24 bytes of user data,
// and the kind of media a player was started with.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace tolvaro::video {

// Media kinds.
inline constexpr std::int32_t kMediaStream = 0;   // a stream or anything not recognised
inline constexpr std::int32_t kMediaVideoFile = 1;
inline constexpr std::int32_t kMediaPicture = 2;  // a still picture or a filter source

struct ChannelRecord {
    // The channel's player: the number under which the player table keeps it (a libmpv handle
    // is a pointer and does not fit the record's 32 bits); 0 when the channel has no player.
    std::uint32_t MpvHandle = 0;
    std::int32_t PlayerIndex = 0;     // the videoplayer panel (0..2) it draws into
    std::int32_t MediaKindField = 0;  // MediaKind of what it was started with
    std::int32_t reserved[3] = {0, 0, 0};
};
static_assert(sizeof(ChannelRecord) == sizeof(engine::UserData));

// The record of the channel; all zeros when it cannot be read.
void GetChannelRecord(engine::Channel channel, ChannelRecord& record);
void SetChannelRecord(engine::Channel channel, const ChannelRecord& record);

// 1 for a video file, 2 for a picture (by the extension) or an "av://lavfi" source, else 0.
std::int32_t MediaKind(const std::string& address);

}  // namespace tolvaro::video
