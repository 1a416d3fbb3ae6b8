/*
 * Parses radio playlists. playlistKindOf picks a kind from the content type or, for vague types,
 * from the address's extension. playlistEntries then splits the body into trimmed lines, pulls out
 * the stream addresses, resolves them against the playlist's address and keeps only those with
 * network schemes. isHlsBody tells a segmented stream from a list of stations.
 */
#include "engine/playlist.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "engine/http_source.h"

namespace tolvaro::engine::detail {

namespace {

std::string trim(const std::string& text) {
    // The leading cut also drops the UTF-8 byte order mark bytes, so a first "File1=" line saved
    // with one still matches. An all-blank line gives an empty string.
    const auto first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> lines(const std::string& body) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < body.size()) {
        // This splits at either \r or \n, so a CRLF ending yields an extra empty line, which both
        // parsers skip.
        std::size_t end = body.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = body.size();
        }
        out.push_back(trim(body.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

bool networkAddress(const std::string& url) {
    // Without "://" the substring is the whole address, but the find check below rejects it.
    const std::string scheme = lowerAscii(url.substr(0, url.find("://")));
    return url.find("://") != std::string::npos &&
           (scheme == "http" || scheme == "https" || scheme == "rtmp" || scheme == "rtmps");
}

}  // namespace

PlaylistKind playlistKindOf(const std::string& contentType, const std::string& url) {
    if (contentType == "audio/x-scpls" || contentType == "application/pls+xml") {
        return PlaylistKind::Pls;
    }
    if (contentType == "application/vnd.apple.mpegurl" || contentType == "application/x-mpegurl") {
        return PlaylistKind::Hls;
    }
    if (contentType == "audio/x-mpegurl" || contentType == "audio/mpegurl") {
        return PlaylistKind::M3u;
    }
    // Servers that send lists as text or octets: go by the address.
    const bool vague = contentType.empty() || contentType.rfind("text/", 0) == 0 ||
                       contentType == "application/octet-stream";
    if (vague) {
        // Only the path counts, with query and fragment cut off: "LIST.PLS?x=1" gives Pls.
        std::string path = lowerAscii(url.substr(0, url.find_first_of("?#")));
        if (path.ends_with(".pls")) {
            return PlaylistKind::Pls;
        }
        if (path.ends_with(".m3u8")) {
            return PlaylistKind::Hls;
        }
        if (path.ends_with(".m3u")) {
            return PlaylistKind::M3u;
        }
    }
    return PlaylistKind::None;
}

bool isHlsBody(const std::string& body) { return body.find("#EXT-X-") != std::string::npos; }

std::vector<std::string> playlistEntries(const std::string& body, PlaylistKind kind, const std::string& baseUrl) {
    std::vector<std::string> out;
    if (kind == PlaylistKind::Pls) {
        // "FileN=address", in the order of N.
        std::map<long, std::string> files;
        for (const std::string& line : lines(body)) {
            const auto eq = line.find('=');
            // The key prefix is compared case-insensitively, so "File3=" and "FILE3=" both count.
            if (eq == std::string::npos || lowerAscii(line.substr(0, 4)) != "file") {
                continue;
            }
            const std::string number = line.substr(4, eq - 4);
            if (number.empty() || !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); })) {
                continue;
            }
            // Only the first nine digits are parsed, which always fits a long. emplace keeps the
            // first address for a repeated number, and the map puts File2 before File10.
            files.emplace(std::stol(number.substr(0, 9)), trim(line.substr(eq + 1)));
        }
        for (auto& [n, file] : files) {
            out.push_back(resolveUrl(baseUrl, file));
        }
    } else if (kind == PlaylistKind::M3u) {
        for (const std::string& line : lines(body)) {
            if (!line.empty() && line[0] != '#') {
                out.push_back(resolveUrl(baseUrl, line));
            }
        }
    }
    // Hls and None give no entries. The filter runs on the resolved addresses.
    std::erase_if(out, [](const std::string& url) { return !networkAddress(url); });
    return out;
}

}  // namespace tolvaro::engine::detail
