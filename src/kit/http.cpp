/*
 * Downloads one http or https address into a file through libcurl, either blocking (Download) or
 * as a task (DownloadAsync). Both copy the Http settings into a Request and call perform. perform
 * streams the body through onBody into a PartFile beside the destination, keeps the status line's
 * text through onHeader, and reports progress and checks cancellation through onProgress. The part
 * file is renamed onto the destination only after a complete 200 answer. Each result is stored,
 * under its mutex, in a State shared by the Http object and every task it created, and the Last...
 * getters read whatever perform stored most recently.
 */
#include "kit/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace tolvaro::kit {

// What one download leaves behind for the Last... members. Shared with a running task.
struct Http::State {
    // Locked by perform when it stores a result and by each Last... getter, since a task's thread
    // may write while the owner reads; mutable so the const getters can lock it.
    mutable std::mutex mutex;
    // Stays 0 when no response code was received.
    long status = 0;
    std::string errorText;
    std::string statusText;
};

namespace {

// Lets a unique_ptr release the easy handle with curl_easy_cleanup on every return path out of
// perform's lambda.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// Frees the whole header list built by addHeader in perform.
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Runs curl_global_init once per process: a function-local static is initialised only on the first
// call, and C++ makes that initialisation thread safe, so two first downloads on different threads
// do not race.
void initialiseCurl() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// A temporary file beside the destination, opened exclusively (so it can not be a link someone
// planted) and removed again unless it was put in place.
class PartFile {
public:
    // mkostemp replaces the six X's in place with a unique suffix and creates the file
    // exclusively; on failure errno is kept and the name cleared, so the destructor unlinks
    // nothing.
    explicit PartFile(const std::string& destination) : name_(destination + ".part.XXXXXX") {
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            name_.clear();
        }
    }
    // Unless commit cleared the name, the temporary file is removed here, so a failed download
    // leaves no part file behind.
    ~PartFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!name_.empty()) {
            ::unlink(name_.c_str());
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int error() const { return error_; }

    // Loops because write may take fewer bytes than asked; EINTR retries, and any other errno is
    // kept for error() and returns false.
    bool write(const char* data, size_t size) {
        while (size > 0) {
            const ssize_t done = ::write(fd_, data, size);
            if (done < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error_ = errno;
                return false;
            }
            data += done;
            size -= static_cast<size_t>(done);
        }
        return true;
    }

    // Flushes the file and renames it onto the destination (replacing a file or a link there).
    bool commit(const std::string& destination) {
        // fd_ becomes -1 on either failure, so the destructor leaves the descriptor alone; name_
        // stays set, so the part file is still unlinked.
        if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
            error_ = errno;
            fd_ = -1;
            return false;
        }
        fd_ = -1;
        // rename within one directory replaces the destination in one step; a symbolic link there
        // is replaced itself, not followed.
        if (::rename(name_.c_str(), destination.c_str()) != 0) {
            error_ = errno;
            return false;
        }
        // Clearing the name stops the destructor from unlinking the file that now lives at the
        // destination.
        name_.clear();
        return true;
    }

private:
    std::string name_;
    int fd_ = -1;
    int error_ = 0;
};

// Scratch for one download, reached by all three libcurl callbacks through their user pointer; it
// lives on perform's stack for the whole of curl_easy_perform.
struct Transfer {
    PartFile* file = nullptr;
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    TaskProgress* progress = nullptr;
    std::string statusText;
};

// Counts each delivered byte before writing, so a body is stopped once the running total passes
// maxBytes, even when no size was announced; e.g. with maxBytes 1000, chunks of 600 and 500 reach
// 1100 and the second chunk is refused. Returning anything but the byte count makes libcurl abort
// the transfer, and perform then reports the reason from the flags set here.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->received += bytes;
    if (transfer->maxBytes != 0 && transfer->received > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    if (!transfer->file->write(data, bytes)) {
        transfer->writeFailed = true;
        return 0;
    }
    return bytes;
}

// Keeps the reason phrase of the last status line ("HTTP/1.1 404 Not Found" gives "Not Found");
// a redirect's status line is replaced by the next one.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    // Only lines starting with HTTP/ are status lines; other header lines pass through untouched.
    // "HTTP/2 200\r\n" has a single space, so reason is npos and the text becomes empty.
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        const size_t code = line.find(' ');
        const size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
        transfer->statusText = reason == std::string::npos ? "" : line.substr(reason + 1);
    }
    return bytes;
}

// The percentage is set only once libcurl knows the total, e.g. 250 of 1000 bytes gives 25. A
// nonzero return makes libcurl abort the transfer, which is how a task's Cancel stops a running
// download.
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->progress == nullptr) {
        return 0;
    }
    if (total > 0) {
        transfer->progress->SetPercent(static_cast<int>(now * 100 / total));
    }
    return transfer->progress->Cancelled() ? 1 : 0;
}

// The Http settings as they were at call time, so a task keeps its own values even if the Http
// members change afterwards.
struct Request {
    std::string url;
    std::string path;
    std::string userAgent;
    bool fetchFromCache = true;
    bool allowGzip = true;
    HttpLimits limits;
};

std::string systemText(int error) { return std::strerror(error); }

// The download itself, on whichever thread runs it; fills state and returns the success.
bool perform(const Request& request, Http::State& state, TaskProgress* progress) {
    // Kept outside the lambda because the locked store below needs them after the lambda's locals
    // are destroyed.
    long status = 0;
    std::string error;
    Transfer transfer;
    transfer.maxBytes = request.limits.maxBytes;
    transfer.progress = progress;
    bool ok = false;
    // An immediately invoked lambda, so every early return still reaches the single locked store
    // below; the curl handle, header list and PartFile are all destroyed before the lock is taken.
    [&] {
        initialiseCurl();
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) {
            error = "The HTTP library could not be set up.";
            return;
        }
        // Checked before creating the part file, whose name is built from the path.
        if (request.path.empty()) {
            error = "No file to download into.";
            return;
        }
        PartFile file(request.path);
        if (!file.ok()) {
            error = "Cannot create a file beside " + request.path + ": " + systemText(file.error());
            return;
        }
        // The callbacks reach the file through transfer; file stays alive until after
        // curl_easy_perform returns within this lambda.
        transfer.file = &file;
        std::unique_ptr<curl_slist, HeaderListDeleter> headers;
        // release hands the current list to curl_slist_append, and the unique_ptr then owns the
        // head it returns.
        auto addHeader = [&headers](const char* header) {
            headers.reset(curl_slist_append(headers.release(), header));
        };
        if (!request.fetchFromCache) {
            addHeader("Cache-Control: no-cache");
            addHeader("Pragma: no-cache");
        }
        CURL* handle = curl.get();
        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        // Both the first address and every redirect target are limited to http and https.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Peer verification plus VERIFYHOST 2, which requires the certificate to match the host
        // name.
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
        if (request.allowGzip) {
            curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can undo
        }
        if (headers) {
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        }
        // Times in seconds; a totalSeconds of 0 means libcurl sets no overall limit.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.limits.connectSeconds);
        // Together with LOW_SPEED_TIME: the transfer fails when less than 1 byte per second moves
        // for stallSeconds.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.limits.stallSeconds);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.limits.totalSeconds);
        // Lets libcurl refuse an answer whose announced size is too large before any of the body
        // arrives; onBody still enforces the limit when no size is announced.
        if (request.limits.maxBytes != 0) {
            curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(request.limits.maxBytes));
        }
        // Keeps libcurl from using signals for timeouts, which matters because perform may run on
        // a task's thread.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        // Progress callbacks are off by default; turning them on is what lets onProgress report
        // progress and cancel.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        const CURLcode code = curl_easy_perform(handle);
        // Read even after a failure, so LastStatus shows whatever answer came, or stays 0.
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // The flags from onBody are checked before the generic CURLcode, because a refused write
        // otherwise shows only as a plain write error. A non-200 status is reached only for a
        // completed transfer, and commit is tried last, so the destination is replaced only after
        // every other check has passed.
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            error = "The answer is larger than " + std::to_string(request.limits.maxBytes) + " bytes.";
        } else if (transfer.writeFailed) {
            error = "Cannot write beside " + request.path + ": " + systemText(file.error());
        } else if (code != CURLE_OK) {
            error = curl_easy_strerror(code);
        } else if (status != 200) {
            // E.g. "The server answered 404 Not Found."
            error = "The server answered " + std::to_string(status) + " " + transfer.statusText + ".";
        } else if (!file.commit(request.path)) {
            error = "Cannot write " + request.path + ": " + systemText(file.error());
        } else {
            ok = true;
        }
    }();
    std::lock_guard lock(state.mutex);
    state.status = status;
    // Without a status code the text is cleared as well, so LastStatusText matches LastStatus.
    state.statusText = status == 0 ? "" : transfer.statusText;
    // A failure text is prefixed with the url and a colon; a success clears the text.
    state.errorText = ok ? "" : request.url + ": " + error;
    return ok;
}

}  // namespace

// The State lives in a shared_ptr, so each task made by DownloadAsync holds its own reference to
// it.
Http::Http() : state_(std::make_shared<State>()) {}
Http::~Http() = default;

// Runs on the caller's thread with no progress object, so nothing can cancel it; only the time and
// size limits end it early.
bool Http::Download(const std::string& url, const std::string& path) {
    return perform(Request {url, path, UserAgent, FetchFromCache, AllowGzip, Limits}, *state_, nullptr);
}

std::unique_ptr<Task> Http::DownloadAsync(const std::string& url, const std::string& path) {
    Request request {url, path, UserAgent, FetchFromCache, AllowGzip, Limits};
    // Captures the Request by move and a copy of the shared_ptr, so the task carries its settings
    // and keeps the State alive on its own thread.
    return std::make_unique<Task>([request = std::move(request), state = state_](TaskProgress& progress) {
        return perform(request, *state, &progress);
    });
}

// Each getter copies under the lock, so a value read while a task is finishing is either the old
// one or the new one, never a mix.
long Http::LastStatus() const {
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

std::string Http::LastErrorText() const {
    std::lock_guard lock(state_->mutex);
    return state_->errorText;
}

std::string Http::LastStatusText() const {
    std::lock_guard lock(state_->mutex);
    return state_->statusText;
}

}  // namespace tolvaro::kit
