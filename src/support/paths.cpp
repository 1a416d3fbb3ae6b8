#include "support/paths.h"

#include "support/text_edges.h"

namespace tolvaro {
namespace {

constexpr std::string_view kSeparators = "/\\";

std::string_view prepared(const std::string& path) { return detail::TrimBlanks(detail::BeforeZero(path)); }

}  // namespace

std::string PathFolder(const std::string& path) {
    const std::string_view text = prepared(path);
    const std::size_t separator = text.find_last_of(kSeparators);
    return separator == std::string_view::npos ? std::string() : std::string(text.substr(0, separator + 1));
}

std::string PathFileName(const std::string& path) {
    const std::string_view text = prepared(path);
    const std::size_t separator = text.find_last_of(kSeparators);
    return std::string(separator == std::string_view::npos ? text : text.substr(separator + 1));
}

std::string PathBaseName(const std::string& path) {
    const std::string name = PathFileName(path);
    return name.substr(0, name.rfind('.'));
}

std::string PathExtension(const std::string& path) {
    const std::string_view text = prepared(path);
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    // The dot and four characters; a character of program text may take several bytes.
    std::size_t end = dot + 1;
    for (int characters = 0; end < text.size(); ++end) {
        const bool starts = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (starts && ++characters > 4) {
            break;
        }
    }
    return std::string(text.substr(dot, end - dot));
}

}  // namespace tolvaro
