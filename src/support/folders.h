// The program's folders. None of them ends with a separator.
#pragma once

#include <string>

namespace tolvaro {

// The folder of the running executable (read-only parts such as Languages/ lie beside it).
std::string ProgramFolder();

// $XDG_DATA_HOME/TolvaroPlayer (default ~/.local/share/TolvaroPlayer): every file the program
// writes (settings, debug log, video engine copy, extracted components).
std::string DataFolder();

// $XDG_CACHE_HOME/TolvaroPlayer (default ~/.cache/TolvaroPlayer): station lists, pictures and
// downloaded archives.
std::string CacheFolder();

// Creates the data and cache folders with every missing level (new folders get mode 0700).
// Returns true when both exist afterwards.
bool EnsureUserFolders() noexcept;

}  // namespace tolvaro
