/*
 * Replaces matches from left to right, at least one even when maxCount is 0 or less; on failure
 * the bare description is logged and the partly replaced text is returned.
 */
#include "support/guarded.h"
#include "support/text.h"

namespace tolvaro {

std::string filtraqualcosa(const std::string& text, const std::string& search,
                           const std::string& replacement, std::int32_t maxCount) {
    // An empty search would match everywhere without end.
    if (search.empty()) {
        return text;
    }
    std::string result = text;
    guardedPlain("filtraqualcosa", [&] {
        std::size_t position = 0;
        std::int32_t count = 0;
        do {
            const std::size_t match = result.find(search, position);
            if (match == std::string::npos) {
                break;
            }
            result.replace(match, search.size(), replacement);
            // Searching resumes past the inserted text: replacing "a" with "aa" in "aa" gives
            // "aaaa".
            position = match + replacement.size();
            ++count;
        } while (count < maxCount);
    });
    return result;
}

}  // namespace tolvaro
