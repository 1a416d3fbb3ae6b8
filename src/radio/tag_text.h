// The texts the now-playing display makes of a channel's tags: the title joined from its pieces,
// the station's name, genre and description from the response headers, the title's delay, and
// the lines the title label shows. Pure functions, no window and no engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tags/tags.h"

namespace tolvaro {

// How much of a header value is taken after its marker, in characters.
inline constexpr std::size_t kHeaderValueLimit = 128;
// The title's delay in seconds: a delay that is negative, above the most or not a number (no
// bitrate, a failed count) becomes the fallback.
inline constexpr float kTitleDelayFallback = 0.2f;
inline constexpr float kTitleDelayMax = 5.0f;
// The pieces of a title are joined with this, and the label shows one piece per line.
inline constexpr const char* kTitleSeparator = " - ";
// Header markers and the labels lbinonda(0..2) they fill.
inline constexpr const char* kHeaderName = "icy-name:";
inline constexpr const char* kHeaderGenre = "icy-genre:";
inline constexpr const char* kHeaderDescription = "icy-description:";

// The text after the first startMarker: up to endMarker (empty when endMarker does not follow),
// or, with an empty endMarker, up to 128 characters. Empty when startMarker is not in text.
std::string TextBetween(const std::string& startMarker, const std::string& endMarker, const std::string& text);

// A zero-terminated UTF-16 string as program text; a null address gives empty text.
std::string WidePtrToText(const char16_t* text);

// What one reading of the tags shows.
struct TagTexts {
    std::string title;  // the pieces joined with " - "; empty when the tags hold none
    std::optional<std::string> name, genre, description;  // from the headers, when present
};

// Walks the tags in order: "artist", "title" and "caption" values and the title inside a
// "streamtitle" packet become pieces of the title; "http tag" lines carry the station headers.
TagTexts TagTextsOf(const std::vector<tags::Tag>& tags);

// Seconds until the sound that was arriving with the tags is decoded: the undecoded bytes (the
// low 32 bits of the engine's count, signed) at the stream's bitrate, bounded as above.
float TitleDelay(std::int64_t bufferedBytes, float bitrateKbps);

// The title label's text: each piece between " - " on a line of its own.
std::string TitleLabelText(const std::string& title);

}  // namespace tolvaro
