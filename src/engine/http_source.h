// Internal: our own small HTTP/1.0 client for radio streams, on libavformat's tcp and tls
// transports (so connects and reads are interruptible and time out). Own code because streams
// need what the library's http layer hides or gets wrong: every response header line as sent,
// the raw in-stream (ICY) metadata packets, binary-safe, and exact counts of the bytes received.
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaro::engine::detail {

struct NetOptions {
    std::string userAgent;
    int timeoutMs = 10000;
    std::string caFile;
    AVIOInterruptCB interrupt{};
    // What interrupt.opaque points to: a connect that the caller gives up on keeps it alive
    // until the connect ends on its own.
    std::weak_ptr<const void> interruptOwner;
};

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // without brackets
    int port = 0;
    std::string path;    // path and query, at least "/"
};
bool parseUrl(const std::string& url, UrlParts* parts);
// Certificate checks for a TLS connection: always verified, against the set authority file if any.
void addTlsOptions(AVDictionary** opts, const NetOptions& options);
// The text with ASCII letters in lower case (header names, schemes, file extensions).
std::string lowerAscii(std::string_view text);
// A reference (absolute, or relative to base) as an absolute address.
std::string resolveUrl(const std::string& base, const std::string& reference);

class HttpSource {
public:
    HttpSource() = default;
    ~HttpSource();
    HttpSource(const HttpSource&) = delete;
    HttpSource& operator=(const HttpSource&) = delete;

    // Connects, sends the request and reads the response head, following redirects. Returns an
    // engine error code (kOk on a 2xx answer).
    int open(const std::string& url, const NetOptions& options);

    const std::vector<std::string>& headerLines() const { return headers_; }
    // Value of the first header of that name (case-insensitive), trimmed; empty when absent.
    std::string header(std::string_view name) const;
    // The media type in lower case without parameters ("audio/mpeg").
    std::string contentType() const;
    const std::string& url() const { return url_; }

    // Payload bytes with the in-stream metadata taken out: > 0 bytes, 0 at the end, < 0 an
    // AVERROR code.
    int read(std::uint8_t* buffer, int size);
    // The whole remaining body, at most `limit` bytes (playlists).
    int readAll(std::string* body, std::size_t limit);

    // The non-empty metadata packet (raw bytes, zero padding removed) that followed the bytes of
    // the last read, once; nothing when there was none.
    std::optional<std::string> takeMetadata();

private:
    int openOnce(const std::string& url, const NetOptions& options, std::string* location);
    int rawRead(std::uint8_t* buffer, int size);
    int rawReadExact(std::uint8_t* buffer, int size);
    int readMetadata();
    void close();

    AVIOContext* io_ = nullptr;
    std::string url_;
    std::vector<std::string> headers_;
    std::string pending_;  // body bytes read together with the head
    std::size_t pendingPos_ = 0;
    std::int64_t metaInterval_ = 0;
    std::int64_t untilMeta_ = 0;
    std::optional<std::string> metadata_;
};

}  // namespace tolvaro::engine::detail
