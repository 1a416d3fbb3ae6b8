// Downloads of the broadcaster's station lists and of station pictures into the cache folder.
#pragma once

#include <ctime>
#include <string>

#include "engine/engine.h"
#include "kit/http.h"

namespace tolvaro {

inline constexpr const char* kRadioListPath = "/download/radiolist.dat";
inline constexpr const char* kTvListPath = "/download/tvlist.dat";

// A list download gives up after this long in all, and refuses a list larger than this: the
// start-up waits for it, and the list is read whole into memory afterwards.
inline constexpr long kListTotalSeconds = 30;
inline constexpr std::uint64_t kListMaxBytes = 1 << 20;
// A station picture is fetched in the background; these only stop a runaway server.
inline constexpr long kPictureTotalSeconds = 120;
inline constexpr std::uint64_t kPictureMaxBytes = 16 << 20;

// The limits of a list download.
kit::HttpLimits StationListLimits();

// The list address of a kind on the broadcaster's server, and where the list is kept.
std::string StationListUrl(int kind);
std::string StationListFile(int kind);
// Cache folder + the local time "hhnnss" + ".jpg".
std::string StationPictureFile(std::time_t when);

// Channel 0: fetches the station list of CurrentKind into the cache folder while the window keeps
// processing its events (GUI thread). Any other channel: fetches the picture of the current
// station (CurrentKind, CurrentStation) and, when the channel is still live, posts its path to the
// window (any thread). True when the file arrived whole with status 200. Nothing is logged or
// shown; the list's caller reports a failure. The limits are the list's or the picture's above;
// tests may pass others.
bool DownloadStationFile(engine::Channel channel);
bool DownloadStationFile(engine::Channel channel, const kit::HttpLimits& limits);

// The download itself, for a known address: channel 0 on the GUI thread (waits processing events),
// any other channel on any thread (posts the picture when the channel is still live).
bool FetchStationFile(engine::Channel channel, const std::string& url, const std::string& path,
                      const kit::HttpLimits& limits);

// Reads the current station's picture address on the GUI thread and fetches it like
// DownloadStationFile(channel) on a worker thread recorded in ThreadSlots. False when there is no
// address or no thread could be started (every slot busy, or the system refused).
bool StartStationPictureDownload(engine::Channel channel);

}  // namespace tolvaro
