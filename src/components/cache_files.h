// Clean-up of the cache folder: station pictures and cover pictures pile up there, one file per
// title change, unless something removes them.
#pragma once

#include <chrono>
#include <string>

namespace tolvaro {

inline constexpr std::chrono::hours kPictureLifetime {24};

// Removes the pictures ("hhnnss.jpg": six digits) in folder that were last written more than
// kPictureLifetime before now, and leftovers of interrupted downloads of the same age. Links and
// other files are left alone (a link itself is removed, never what it points to). Returns how many
// files were removed.
int RemoveOldPictures(const std::string& folder,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace tolvaro
