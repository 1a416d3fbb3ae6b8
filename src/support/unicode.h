// Internal: code point level UTF-8 and UTF-16 work shared by the text converters.
#pragma once

#include <string>
#include <string_view>

namespace tolvaro::detail {

// Stands for one invalid UTF-8 sequence (a maximal subpart, as Unicode recommends counting them).
inline constexpr char32_t kInvalidSequence = 0xFFFFFFFF;
// The system's default character for what cannot be converted from UTF-16.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code points of UTF-8 bytes; each invalid sequence gives one kInvalidSequence.
std::u32string CodePointsOfUTF8(std::string_view bytes);

// The code points of UTF-16 code units; an unpaired surrogate gives kReplacementCharacter.
std::u32string CodePointsOfUTF16(std::u16string_view units);

void AppendUTF8(std::string& out, char32_t codePoint);
void AppendUTF16LE(std::string& out, char32_t codePoint);

}  // namespace tolvaro::detail
