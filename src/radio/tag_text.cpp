#include "radio/tag_text.h"

#include <cctype>
#include <cmath>

#include "radio/stream_info.h"
#include "support/text.h"

namespace tolvaro {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Header values may be written with blanks after the colon ("icy-name: Station"); they are
// not part of the value.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void appendPiece(std::string& title, const std::string& piece) {
    if (piece.empty()) {
        return;
    }
    if (!title.empty()) {
        title += kTitleSeparator;
    }
    title += piece;
}

}  // namespace

std::string TextBetween(const std::string& startMarker, const std::string& endMarker, const std::string& text) {
    const auto found = text.find(startMarker);
    if (found == std::string::npos) {
        return {};
    }
    const auto start = found + startMarker.size();
    if (endMarker.empty()) {
        return FirstCharacters(text.substr(start), kHeaderValueLimit);
    }
    const auto end = text.find(endMarker, start);
    if (end == std::string::npos) {
        return {};
    }
    return text.substr(start, end - start);
}

std::string WidePtrToText(const char16_t* text) {
    return text == nullptr ? std::string() : Decodews(text);
}

TagTexts TagTextsOf(const std::vector<tags::Tag>& tags) {
    TagTexts texts;
    for (const tags::Tag& tag : tags) {
        const std::string name = lowerCase(tag.name);
        if (name == "artist" || name == "title" || name == "caption") {
            appendPiece(texts.title, tag.value);
        } else if (name == tags::kStreamTitleTagName) {
            // Not the first "';" but the one that ends the field, so a title with "';" in it
            // is shown whole.
            appendPiece(texts.title, tags::streamTitleOfPacket(tag.value));
        } else if (name == tags::kHttpTagName) {
            const struct {
                const char* marker;
                std::optional<std::string>* label;
            } headers[] = {{kHeaderName, &texts.name}, {kHeaderDescription, &texts.description}, {kHeaderGenre, &texts.genre}};
            for (const auto& header : headers) {
                const std::string piece = trimmed(TextBetween(header.marker, "", tag.value));
                if (!piece.empty()) {
                    *header.label = piece;
                }
            }
        }
    }
    return texts;
}

float TitleDelay(std::int64_t bufferedBytes, float bitrateKbps) {
    const float buffered = static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bufferedBytes))) / 1000.0f;
    const float delay = buffered / (bitrateKbps / 8.0f);
    // Not the least delay as a floor: the undecoded bytes are few here (the engine reads in
    // small blocks), so a floor would show every title that much late.
    if (std::isnan(delay) || delay < 0.0f || delay > kTitleDelayMax) {
        return kTitleDelayFallback;
    }
    return delay;
}

std::string TitleLabelText(const std::string& title) {
    const std::string separator = kTitleSeparator;
    std::string text;
    std::size_t from = 0;
    for (;;) {
        const auto at = title.find(separator, from);
        text += title.substr(from, at == std::string::npos ? std::string::npos : at - from);
        text += '\n';
        if (at == std::string::npos) {
            return text;
        }
        from = at + separator.size();
    }
}

}  // namespace tolvaro
