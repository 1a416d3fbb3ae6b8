// The kit's HTTP object: downloads of http and https addresses into files on libcurl.
//
// Certificates and host names are always verified; redirects are followed only to http and
// https, at most kMaxRedirects times. A download writes into a fresh temporary file beside the
// destination and puts it in place only when the whole answer arrived with status 200, so a
// failed or refused download never leaves a partial file under the destination's name, and a
// symbolic link planted at the destination is replaced, never written through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/task.h"

namespace tolvaro::kit {

inline constexpr long kMaxRedirects = 5;

// Limits of one transfer. 0 means none for the total time and the size.
struct HttpLimits {
    long connectSeconds = 10;       // a connection not made in this time fails
    long stallSeconds = 30;         // a transfer that moves no byte this long fails
    long totalSeconds = 0;          // the whole request, redirects included
    std::uint64_t maxBytes = 0;     // a larger answer (announced or received) fails
};

class Http {
public:
    Http();
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    std::string UserAgent;
    bool FetchFromCache = true;  // false: ask every cache on the way for a fresh answer
    bool AllowGzip = true;       // false: ask for the body as it is, uncompressed
    HttpLimits Limits;

    // Fetches url into path (replaced). True when the whole answer arrived with status 200.
    bool Download(const std::string& url, const std::string& path);

    // The same download as a task, not yet started (call Run). The Http object must outlive the
    // task; its Last... members describe the download once the task has finished.
    std::unique_ptr<Task> DownloadAsync(const std::string& url, const std::string& path);

    // The HTTP status of the last request (0 when no answer arrived).
    long LastStatus() const;
    // What went wrong in the last request, empty after a success.
    std::string LastErrorText() const;
    // The status line's text of the last answer, e.g. "Not Found"; empty when none arrived.
    std::string LastStatusText() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tolvaro::kit
