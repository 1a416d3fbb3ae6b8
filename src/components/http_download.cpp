/*
 * Performs one blocking libcurl transfer into a file, limited to http and https, with bounded
 * redirects and with connect and stall timeouts. The handle and the file are owned by unique_ptrs,
 * so every early return cleans both up.
 */
#include "components/http_download.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace tolvaro {

namespace {

// A connection that cannot be made in this time, or a transfer that stalls this long, fails.
constexpr long kConnectTimeoutSeconds = 10;
// Together with the low-speed limit of one byte per second, a transfer slower than that for 30
// seconds is aborted.
constexpr long kStallTimeoutSeconds = 30;
constexpr long kMaxRedirects = 5;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libcurl aborts the transfer when fewer bytes are returned than it handed over, so a failing
// write, such as on a full disk, ends the download with an error.
size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

// libcurl's process-wide set-up, once, before the first handle.
void initialiseCurl() {
    // A function-local static runs the global set-up once, even when it is first reached from
    // several threads.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

}  // namespace

DownloadResult DownloadToFile(const std::string& url, const std::string& path,
                              const std::string& userAgent) {
    DownloadResult result;
    initialiseCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return result;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return result;
    }
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallTimeoutSeconds);
    // Keeps libcurl from using signals for its timeouts, which matters when downloads run on
    // worker threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, file.get());
    const CURLcode code = curl_easy_perform(handle);
    // Read even after a failed transfer, so the status stays 0 when no response arrived.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    // The flush pushes buffered data to the file, so a write that fails only at that point still
    // counts as not transferred.
    result.transferred = code == CURLE_OK && std::fflush(file.get()) == 0;
    return result;
}

}  // namespace tolvaro
