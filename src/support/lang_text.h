// The user's language texts, numbered 0..2000: entry n holds line n + 1 of the language file.
// Filled once at start-up, before any other thread exists, and only read afterwards.
#pragma once

#include <array>
#include <string>

namespace tolvaro {

inline constexpr int kLangTextCount = 2001;

extern std::array<std::string, kLangTextCount> LangText;

// Every number the program shows a text for. Both language files must have a text at each.
inline constexpr std::array<int, 23> kLangTextUsed = {
    2, 19, 191, 291, 324, 325, 391, 401, 407, 475, 573, 612,
    711, 1048, 1049, 1050, 1052, 1053, 1055, 1154, 1389, 1489, 1577,
};

}  // namespace tolvaro
