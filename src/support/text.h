// Converters between program text (UTF-8), UTF-16 and Windows-1252, and a text replacement.
// None of them raises an error: a failure inside is logged and gives empty (or partial) text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvaro {

// Replaces what cannot be decoded from UTF-8 input (one "_" per invalid sequence).
inline constexpr char kInvalidTextMark = '_';

// UTF-8 text (a language file line, a text from the video engine) to program text. Input is cut at
// its first zero byte; blank-only input gives empty text; invalid sequences become "_".
std::string DecodeUTF8(const std::string& text);

// Program text to UTF-8 for the video engine. Program text is already UTF-8, so this is the same
// validation as DecodeUTF8.
std::string EncodeUTF8(const std::string& text);

// A zero-terminated UTF-16 string owned by the caller to program text. An unpaired surrogate
// becomes U+FFFD, the system's default character. A null address gives empty text.
std::string Decodews(const char16_t* text);

// The text as UTF-16LE bytes (two per code unit), followed by two zero bytes when addTerminator
// is true. Invalid UTF-8 sequences become "_".
std::string Wide(std::string_view value, bool addTerminator);

// UTF-16LE bytes to program text. Empty or odd-length input gives empty text; one trailing zero
// character is dropped. An unpaired surrogate becomes U+FFFD.
std::string FromWideBytes(std::string_view bytes);

// The text with up to maxCount occurrences of search replaced (case-sensitive, left to right; an
// inserted replacement is never searched again). At least the first occurrence is replaced, even
// for maxCount 0. An empty search returns the text unchanged.
std::string filtraqualcosa(const std::string& text, const std::string& search,
                           const std::string& replacement, std::int32_t maxCount);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUTF8(std::string_view bytes);

// Windows-1252 bytes to UTF-8. The five bytes that code page leaves undefined map to the C1
// control characters of the same value, as the system's converter does.
std::string Windows1252ToUTF8(std::string_view bytes);

// Bytes of unknown encoding (station lists, stream titles) to program text: valid UTF-8 stays as
// it is, anything else is read as Windows-1252.
std::string TextFromUTF8OrWindows1252(std::string_view bytes);

}  // namespace tolvaro
