// Downloads of the broadcaster's station lists into the cache folder.
#pragma once

#include <string>

#include "engine/engine.h"

namespace tolvaro {

inline constexpr const char* kRadioListPath = "/download/radiolist.dat";
inline constexpr const char* kTvListPath = "/download/tvlist.dat";

// The list address of a kind on the broadcaster's server, and where the list is kept.
std::string StationListUrl(int kind);
std::string StationListFile(int kind);

// Channel 0: fetches the station list of CurrentKind into the cache folder; true when the file
// arrived with status 200. Nothing is logged or shown; the caller reports a failure. A channel
// other than 0 asks for the current station's picture, which is fetched together with the video
// panels that show it; until then that request fetches nothing and gives false.
bool DownloadStationFile(engine::Channel channel);

}  // namespace tolvaro
