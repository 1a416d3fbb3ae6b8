#include "support/unicode.h"

namespace tolvaro::detail {
namespace {

struct LeadByte {
    int continuations;    // bytes that must follow
    unsigned char low;    // range of the first continuation byte: it rules out overlong forms,
    unsigned char high;   // surrogates and values above U+10FFFF
    char32_t bits;        // payload of the lead byte
};

// -1 continuations: a byte that cannot start a sequence.
LeadByte leadByte(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF, char32_t(byte & 0x1F)};
    if (byte == 0xE0) return {2, 0xA0, 0xBF, 0};
    if (byte == 0xED) return {2, 0x80, 0x9F, 0xD};
    if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF, char32_t(byte & 0x0F)};
    if (byte == 0xF0) return {3, 0x90, 0xBF, 0};
    if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF, char32_t(byte & 0x07)};
    if (byte == 0xF4) return {3, 0x80, 0x8F, 4};
    return {-1, 0, 0, 0};
}

}  // namespace

std::u32string CodePointsOfUTF8(std::string_view bytes) {
    std::u32string points;
    points.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            points.push_back(byte);
            ++at;
            continue;
        }
        const LeadByte lead = leadByte(byte);
        ++at;
        if (lead.continuations < 0) {
            points.push_back(kInvalidSequence);
            continue;
        }
        char32_t point = lead.bits;
        unsigned char low = lead.low;
        unsigned char high = lead.high;
        bool complete = true;
        for (int i = 0; i < lead.continuations; ++i) {
            const auto next = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
            if (at >= bytes.size() || next < low || next > high) {
                // The bytes so far form one invalid sequence; the offending byte starts afresh.
                complete = false;
                break;
            }
            point = (point << 6) | (next & 0x3F);
            low = 0x80;
            high = 0xBF;
            ++at;
        }
        points.push_back(complete ? point : kInvalidSequence);
    }
    return points;
}

std::u32string CodePointsOfUTF16(std::u16string_view units) {
    std::u32string points;
    points.reserve(units.size());
    for (std::size_t at = 0; at < units.size(); ++at) {
        const char16_t unit = units[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
            units[at + 1] <= 0xDFFF) {
            points.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[at + 1]) - 0xDC00));
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            points.push_back(kReplacementCharacter);
        } else {
            points.push_back(unit);
        }
    }
    return points;
}

void AppendUTF8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

void AppendUTF16LE(std::string& out, char32_t point) {
    const auto unit = [&out](char32_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
    };
    if (point < 0x10000) {
        unit(point);
    } else {
        point -= 0x10000;
        unit(0xD800 + (point >> 10));
        unit(0xDC00 + (point & 0x3FF));
    }
}

}  // namespace tolvaro::detail
