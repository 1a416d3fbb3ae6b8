// The status bar's two panels (play time and message) and the one-line description of a stream:
// codec, channel layout and bitrate.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace tolvaro {

// The message panel holds at most this many characters.
inline constexpr std::size_t kStatusMessageLimit = 250;

// Writes the play time of CurrentChannel (empty when there is none) and the first 250 characters
// of message into the status bar. The only writer of the status bar.
void ShowStatus(const std::string& message);

// Seconds as "hh:mm:ss"; hours are not limited ("100:00:00"). A negative time gives "00:00:00";
// a time that is not a finite number is logged and gives empty text.
std::string sectotime(float seconds);

// The codec's short name for an engine channel type, or the type in decimal when unknown.
std::string CodecName(std::uint32_t channelType);

// "MP3 STEREO  128 kb" and the like; empty when the channel has no information.
std::string StreamInfoText(engine::Channel channel);

// The one-second tick of the status bar for a stream without video: its description, or an empty
// message when nothing plays. Messages of other callers so stay for at most about a second.
void ShowStreamInfo();

// The text StreamInfoText builds from what it reads: codec, " MONO " / " STEREO " for one or two
// channels, then " <whole kbit/s> kb" when the bitrate is above 0.
std::string StreamInfoTextOf(std::uint32_t channelType, std::uint32_t channelCount, float bitrateKbps);

// The first `limit` characters (not bytes) of UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t limit);

}  // namespace tolvaro
