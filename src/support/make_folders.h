// Internal: creating a folder with every missing level.
#pragma once

#include <string>

namespace tolvaro::detail {

// Mode of every folder the program creates: the user's files are nobody else's business.
inline constexpr unsigned kNewFolderMode = 0700;

// Creates each missing level of `path`. Returns 0 when the folder exists afterwards, otherwise the
// errno value of the step that failed (ENOTDIR when a level is a file). `created` tells whether
// the last level was made by this call.
int MakeFolderLevels(const std::string& path, bool& created);

}  // namespace tolvaro::detail
