#include "support/text.h"

#include "support/guarded.h"
#include "support/text_edges.h"
#include "support/unicode.h"

namespace tolvaro {
namespace {

// Program text is UTF-8, so both directions are the same checked copy: what is not valid UTF-8
// becomes "_", one per invalid sequence.
std::string validUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t point : detail::CodePointsOfUTF8(text)) {
        if (point == detail::kInvalidSequence) {
            out += kInvalidTextMark;
        } else {
            detail::AppendUTF8(out, point);
        }
    }
    return out;
}

std::string fromCodePoints(const std::u32string& points) {
    std::string out;
    out.reserve(points.size());
    for (const char32_t point : points) {
        detail::AppendUTF8(out, point);
    }
    return out;
}

std::string convertUTF8(std::string_view name, const std::string& text) {
    return guardedPlain(name, [&] {
        const std::string_view input = detail::BeforeZero(text);
        return detail::TrimBlanks(input).empty() ? std::string() : validUTF8(input);
    });
}

}  // namespace

std::string DecodeUTF8(const std::string& text) { return convertUTF8("DecodeUTF8", text); }

std::string EncodeUTF8(const std::string& text) { return convertUTF8("EncodeUTF8", text); }

std::string Decodews(const char16_t* text) {
    return guardedPlain("Decodews", [&] {
        if (text == nullptr) {
            return std::string();
        }
        return fromCodePoints(detail::CodePointsOfUTF16(std::u16string_view(text)));
    });
}

std::string Wide(std::string_view value, bool addTerminator) {
    std::string bytes;
    bytes.reserve(value.size() * 2 + 2);
    for (const char32_t point : detail::CodePointsOfUTF8(value)) {
        detail::AppendUTF16LE(bytes, point == detail::kInvalidSequence ? char32_t(kInvalidTextMark) : point);
    }
    if (addTerminator) {
        bytes.append(2, '\0');
    }
    return bytes;
}

std::string FromWideBytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % 2 != 0) {
        return {};
    }
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    std::string text = fromCodePoints(detail::CodePointsOfUTF16(units));
    if (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

bool IsValidUTF8(std::string_view bytes) {
    for (const char32_t point : detail::CodePointsOfUTF8(bytes)) {
        if (point == detail::kInvalidSequence) {
            return false;
        }
    }
    return true;
}

std::string Windows1252ToUTF8(std::string_view bytes) {
    // 0x80..0x9F; zero marks the five undefined bytes, which keep their own value.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char32_t point = byte;
        if (byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80] != 0) {
            point = kHigh[byte - 0x80];
        }
        detail::AppendUTF8(out, point);
    }
    return out;
}

std::string TextFromUTF8OrWindows1252(std::string_view bytes) {
    return IsValidUTF8(bytes) ? std::string(bytes) : Windows1252ToUTF8(bytes);
}

}  // namespace tolvaro
