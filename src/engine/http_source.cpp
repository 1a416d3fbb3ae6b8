/*
 * A small HTTP/1.0 client over libavformat's tcp and tls transports, with helpers to split and
 * resolve addresses. open() calls openOnce() for the address and each redirect; openOnce()
 * connects on a helper thread, sends a GET that asks for in-stream metadata, reads and splits the
 * response head, and notes the metadata interval. Body bytes that arrived with the head wait in
 * pending_ and are served first by rawRead(). read() counts payload bytes down to each metadata
 * block, reads the block with readMetadata() and keeps its text until takeMetadata() collects it.
 */
#include "engine/http_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "engine/engine.h"
#include "engine/open_helper.h"

namespace tolvaro::engine::detail {

namespace {

// open() makes at most kMaxRedirects + 1 attempts. A head over 64 KiB fails, and a metadata
// interval that is not positive or is above 16 MiB is treated as no metadata.
constexpr int kMaxRedirects = 5;
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::int64_t kMaxMetaInterval = 1 << 24;


std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Time-outs and the interrupt's AVERROR_EXIT map to the engine's time-out code; every other
// failure counts as an open error.
int errorOf(int averror) {
    if (averror == AVERROR(ETIMEDOUT) || averror == AVERROR_EXIT) {
        return kErrorTimeout;
    }
    return kErrorFileOpen;
}

}  // namespace

// Verification is always requested; an authority file is added only when one is set.
void addTlsOptions(AVDictionary** opts, const NetOptions& options) {
    av_dict_set(opts, "tls_verify", "1", 0);
    if (!options.caFile.empty()) {
        av_dict_set(opts, "ca_file", options.caFile.c_str(), 0);
    }
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool parseUrl(const std::string& url, UrlParts* parts) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) {
        return false;
    }
    parts->scheme = lowerAscii(url.substr(0, schemeEnd));
    std::string rest = url.substr(schemeEnd + 3);
    const auto pathStart = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, pathStart);
    parts->path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    if (const auto hash = parts->path.find('#'); hash != std::string::npos) {
        parts->path.erase(hash);
    }
    if (parts->path.empty() || parts->path[0] != '/') {
        parts->path.insert(0, "/");
    }
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            return false;
        }
        parts->host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') {
            port = authority.substr(close + 2);
        }
    } else {
        const auto colon = authority.rfind(':');
        parts->host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port = authority.substr(colon + 1);
        }
    }
    if (parts->host.empty()) {
        return false;
    }
    parts->port = parts->scheme == "https" ? 443 : 80;
    if (!port.empty()) {
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The port must be digits only and within 1 to 65535.
        if (ec != std::errc{} || end != port.data() + port.size() || value <= 0 || value > 65535) {
            return false;
        }
        parts->port = value;
    }
    return true;
}

std::string resolveUrl(const std::string& base, const std::string& reference) {
    if (reference.find("://") != std::string::npos) {
        return reference;
    }
    UrlParts parts;
    if (!parseUrl(base, &parts)) {
        return reference;
    }
    const bool v6 = parts.host.find(':') != std::string::npos;
    const std::string origin = parts.scheme + "://" + (v6 ? "[" + parts.host + "]" : parts.host) + ":" +
                               std::to_string(parts.port);
    if (reference.rfind("//", 0) == 0) {
        return parts.scheme + ":" + reference;
    }
    if (!reference.empty() && reference[0] == '/') {
        return origin + reference;
    }
    std::string dir = parts.path.substr(0, parts.path.find('?'));
    dir.erase(dir.rfind('/') + 1);
    return origin + dir + reference;
}

HttpSource::~HttpSource() { close(); }

// avio_closep() also clears io_, so closing twice is harmless.
void HttpSource::close() {
    if (io_ != nullptr) {
        avio_closep(&io_);
    }
}

// Each redirect closes the previous connection first, and its location is resolved against the
// address that returned it, so relative redirects can chain.
int HttpSource::open(const std::string& url, const NetOptions& options) {
    std::string current = url;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        std::string location;
        const int result = openOnce(current, options, &location);
        if (result != kOk || location.empty()) {
            return result;
        }
        close();
        current = resolveUrl(current, location);
    }
    return kErrorFileOpen;
}

// All per-connection state is reset, so a redirect starts from nothing left by the previous
// answer.
int HttpSource::openOnce(const std::string& url, const NetOptions& options, std::string* location) {
    UrlParts parts;
    if (!parseUrl(url, &parts) || (parts.scheme != "http" && parts.scheme != "https")) {
        return kErrorIllParam;
    }
    url_ = url;
    headers_.clear();
    pending_.clear();
    pendingPos_ = 0;
    metaInterval_ = 0;
    const bool tls = parts.scheme == "https";
    const bool v6 = parts.host.find(':') != std::string::npos;
    const std::string hostText = v6 ? "[" + parts.host + "]" : parts.host;
    const std::string transport = std::string(tls ? "tls" : "tcp") + "://" + hostText + ":" + std::to_string(parts.port);
    // No socket time-out: the caller's interrupt bounds the connect and the head, and once the
    // stream runs a silent server only stalls it, for as long as the connection stays open.
    // The transport gives up on one connection attempt after a few seconds on its own, so
    // attempts repeat until the interrupt ends them.
    // The connect runs on a helper thread: the host-name lookup inside it cannot be interrupted,
    // and the caller must still give up at its deadline or an abort.
    const AVIOInterruptCB interrupt = options.interrupt;
    // Without a callback the connect is never treated as interrupted.
    auto interrupted = [interrupt] { return interrupt.callback != nullptr && interrupt.callback(interrupt.opaque) != 0; };
    struct Connected {
        int result = 0;
        AVIOContext* io = nullptr;
    };
    // The work holds copies of the transport and options and a reference to the interrupt's owner,
    // as it may still be running after this call has returned. Connection attempts that time out
    // are repeated until the interrupt fires.
    std::function<Connected()> work = [transport, tls, options, interrupted, owner = options.interruptOwner.lock()] {
        Connected connected;
        do {
            AVDictionary* opts = nullptr;
            if (tls) {
                addTlsOptions(&opts, options);
            }
            connected.result = avio_open2(&connected.io, transport.c_str(), AVIO_FLAG_READ_WRITE, &options.interrupt, &opts);
            av_dict_free(&opts);
        } while (connected.result == AVERROR(ETIMEDOUT) && !interrupted());
        return connected;
    };
    // An empty result means the wait was given up; the second argument closes a connection that
    // only completes after that.
    const std::optional<Connected> connected = RunUnlessGivenUp<Connected>(
        std::move(work), [](Connected& late) { avio_closep(&late.io); }, interrupted);
    if (!connected) {
        return kErrorTimeout;
    }
    if (connected->result < 0) {
        return errorOf(connected->result);
    }
    io_ = connected->io;
    // The Host header names the port only when it is not the scheme's default.
    const bool defaultPort = parts.port == (tls ? 443 : 80);
    std::string request = "GET " + parts.path + " HTTP/1.0\r\n";
    request += "Host: " + hostText + (defaultPort ? "" : ":" + std::to_string(parts.port)) + "\r\n";
    request += "User-Agent: " + options.userAgent + "\r\n";
    request += "Accept: */*\r\nIcy-MetaData: 1\r\nConnection: close\r\n\r\n";
    avio_write(io_, reinterpret_cast<const unsigned char*>(request.data()), static_cast<int>(request.size()));
    avio_flush(io_);
    // Write failures show only in the context's error field after the flush.
    if (io_->error < 0) {
        return errorOf(io_->error);
    }
    // The head: status line and header lines up to the empty line.
    std::string head;
    std::size_t headEnd = std::string::npos;
    std::size_t separator = 0;
    std::uint8_t chunk[4096];
    // The size is checked before each read, so the head may pass 64 KiB by up to one chunk before
    // failing. Both CRLF CRLF and bare LF LF end it.
    while (headEnd == std::string::npos) {
        if (head.size() > kMaxHeadBytes) {
            return kErrorFileForm;
        }
        const int got = avio_read_partial(io_, chunk, sizeof chunk);
        if (got <= 0) {
            return got == 0 || got == AVERROR_EOF ? kErrorFileForm : errorOf(got);
        }
        head.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        if ((headEnd = head.find("\r\n\r\n")) != std::string::npos) {
            separator = 4;
        } else if ((headEnd = head.find("\n\n")) != std::string::npos) {
            separator = 2;
        }
    }
    // Whatever followed the blank line is already body.
    pending_ = head.substr(headEnd + separator);
    head.erase(headEnd);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Using <= keeps a last empty line, so lines always has at least one entry and front() is
    // valid even for an empty head.
    while (start <= head.size()) {
        std::size_t end = head.find('\n', start);
        if (end == std::string::npos) {
            end = head.size();
        }
        std::string line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // "HTTP/1.1 200 OK", or "ICY 200 OK" from older radio servers.
    const std::string& status = lines.front();
    const auto space = status.find(' ');
    if (space == std::string::npos || (status.rfind("HTTP/", 0) != 0 && status.rfind("ICY", 0) != 0)) {
        return kErrorFileForm;
    }
    // A code that is not a number reads as 0 and fails the 2xx check below.
    const int code = std::atoi(status.c_str() + space + 1);
    headers_.assign(lines.begin() + 1, lines.end());
    std::erase_if(headers_, [](const std::string& line) { return trim(line).empty(); });
    // A redirect returns kOk with the location for open() to follow; one without a location is an
    // error.
    if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
        *location = header("location");
        return location->empty() ? kErrorFileOpen : kOk;
    }
    if (code < 200 || code > 299) {
        return kErrorFileOpen;
    }
    // A value that is not a number parses as 0 and disables metadata stripping.
    const std::string interval = header("icy-metaint");
    if (!interval.empty()) {
        const std::int64_t value = std::atoll(interval.c_str());
        metaInterval_ = value > 0 && value <= kMaxMetaInterval ? value : 0;
        untilMeta_ = metaInterval_;
    }
    return kOk;
}

// Lines without a colon are skipped; names are trimmed and compared in lower case.
std::string HttpSource::header(std::string_view name) const {
    const std::string wanted = lowerAscii(name);
    for (const std::string& line : headers_) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && lowerAscii(trim(std::string_view(line).substr(0, colon))) == wanted) {
            return std::string(trim(std::string_view(line).substr(colon + 1)));
        }
    }
    return {};
}

// Example: "Audio/MPEG; charset=x" gives "audio/mpeg".
std::string HttpSource::contentType() const {
    std::string type = header("content-type");
    type = type.substr(0, type.find(';'));
    return lowerAscii(trim(type));
}

// Pending head bytes and socket bytes are never mixed in one call. A socket read of 0 becomes
// AVERROR_EOF, so rawReadExact() cannot loop on zero.
int HttpSource::rawRead(std::uint8_t* buffer, int size) {
    if (pendingPos_ < pending_.size()) {
        const int take = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size), pending_.size() - pendingPos_));
        std::memcpy(buffer, pending_.data() + pendingPos_, static_cast<std::size_t>(take));
        pendingPos_ += static_cast<std::size_t>(take);
        return take;
    }
    if (io_ == nullptr) {
        return AVERROR_EOF;
    }
    const int got = avio_read_partial(io_, buffer, size);
    return got == 0 ? AVERROR_EOF : got;
}

int HttpSource::rawReadExact(std::uint8_t* buffer, int size) {
    int done = 0;
    while (done < size) {
        const int got = rawRead(buffer + done, size - done);
        if (got < 0) {
            return got;
        }
        done += got;
    }
    return done;
}

// Returns 0 or a negative AVERROR. On failure untilMeta_ stays 0, so the next read() tries the
// block again. A zero length byte keeps the previous text.
int HttpSource::readMetadata() {
    // One length byte (times 16), then the packet, padded with zero bytes.
    std::uint8_t length = 0;
    int got = rawReadExact(&length, 1);
    if (got < 0) {
        return got;
    }
    if (length > 0) {
        // The length byte is at most 255, so 255 × 16 = 4080 bytes always fit.
        std::uint8_t packet[255 * 16];
        got = rawReadExact(packet, length * 16);
        if (got < 0) {
            return got;
        }
        std::string text(reinterpret_cast<const char*>(packet), static_cast<std::size_t>(length) * 16);
        text.erase(std::min(text.size(), text.find('\0')));  // padding, or binary junk after it
        if (!text.empty()) {
            metadata_ = std::move(text);
        }
    }
    untilMeta_ = metaInterval_;
    return 0;
}

// Example with an interval of 16000 and 4096-byte requests: three full reads, then one clamped to
// 3712; that read brings untilMeta_ to 0 and the block is read before returning. A read never
// crosses a block.
int HttpSource::read(std::uint8_t* buffer, int size) {
    if (metaInterval_ > 0 && untilMeta_ == 0) {
        const int got = readMetadata();  // left over from a read that failed at the boundary
        if (got < 0) {
            return got;
        }
    }
    if (metaInterval_ > 0) {
        size = static_cast<int>(std::min<std::int64_t>(size, untilMeta_));
    }
    const int got = rawRead(buffer, size);
    if (got > 0 && metaInterval_ > 0) {
        untilMeta_ -= got;
        // The packet that follows the block is taken with it, before any byte after it: its
        // reader learns of it while the bytes counted so far are exactly those before it, which
        // is what the title's delay is computed from. A failure shows at the next read.
        if (untilMeta_ == 0) {
            // Its result is not checked here; untilMeta_ is still 0 after a failure, so the next
            // read() retries and reports it.
            readMetadata();
        }
    }
    return got == AVERROR_EOF ? 0 : got;
}

// Moving out of an optional leaves it holding a value, so the reset is what makes a second call
// return nothing.
std::optional<std::string> HttpSource::takeMetadata() {
    std::optional<std::string> packet = std::move(metadata_);
    metadata_.reset();
    return packet;
}

// Metadata blocks are stripped, as read() is used. The size is checked after appending, so a body
// over the limit fails.
int HttpSource::readAll(std::string* body, std::size_t limit) {
    std::uint8_t chunk[4096];
    for (;;) {
        const int got = read(chunk, sizeof chunk);
        if (got == 0) {
            return kOk;
        }
        if (got < 0) {
            return errorOf(got);
        }
        body->append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        if (body->size() > limit) {
            return kErrorFileForm;
        }
    }
}

}  // namespace tolvaro::engine::detail
