// Internal: radio playlists (.pls and .m3u), which the engine resolves itself: the entries are
// tried in order until one opens.
#pragma once

#include <string>
#include <vector>

namespace tolvaro::engine::detail {

enum class PlaylistKind { None, Pls, M3u, Hls };

// What a response is, from its content type, its address and (for m3u) its first bytes.
PlaylistKind playlistKindOf(const std::string& contentType, const std::string& url);
// An m3u body with segment tags is a segmented (HLS) stream, not a list of stations.
bool isHlsBody(const std::string& body);

// The stream addresses of a playlist body, in order, resolved against the playlist's own
// address. Only network addresses (http, https, rtmp, rtmps) are kept: a list from the network
// must not make the engine open local files.
std::vector<std::string> playlistEntries(const std::string& body, PlaylistKind kind, const std::string& baseUrl);

}  // namespace tolvaro::engine::detail
