// The two clean-ups that paths, converters and readers of fixed-size fields apply to their input.
#pragma once

#include <string_view>

namespace tolvaro::detail {

// The text up to its first zero byte (program texts may carry a fixed-size buffer's tail).
inline std::string_view BeforeZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// Without blanks (spaces) at both ends.
inline std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace tolvaro::detail
