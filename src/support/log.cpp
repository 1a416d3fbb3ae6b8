#include "support/log.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "build_info.h"
#include "support/folders.h"
#include "support/log_redact.h"
#include "support/log_time.h"

namespace tolvaro {
namespace {

// Serialises the appends of all threads, so that the bytes of two lines never mix.
std::mutex appendMutex;

// Closes the log file on every way out of an append.
class LogFile {
public:
    explicit LogFile(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {}
    ~LogFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void append(const std::string& bytes) const {
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return;
            }
            done += static_cast<std::size_t>(written);
        }
    }

private:
    int fd_;
};

std::string fileNameFor(const std::tm& date) {
    return std::string(build::kApplicationName) + "_" + detail::LogDateText(date) + ".txt";
}

}  // namespace

std::string LogFolder() { return DataFolder() + "/Debug/"; }

std::string LogFileName(std::chrono::system_clock::time_point when) {
    return fileNameFor(detail::LocalTime(when));
}

void LogLine(const std::string& message) noexcept {
    detail::LogLineAt(std::chrono::system_clock::now(), message);
}

namespace detail {

void LogLineAt(std::chrono::system_clock::time_point when, const std::string& message) noexcept {
    // Callers often log a failure before they read errno for its report.
    const int savedErrno = errno;
    try {
        // One moment for both the file and the line, so a line never lands in the other day's file.
        const std::tm local = LocalTime(when);
        const std::string path = LogFolder() + fileNameFor(local);
        std::string line = LongTimeText(local);
        line += '\t';
        // Addresses with a password are logged, the password never.
        line += HidePasswords(message);
        line += "\r\n";
        const std::lock_guard lock(appendMutex);
        LogFile(path).append(line);
    } catch (...) {
        // The line is lost; logging never fails its caller.
    }
    errno = savedErrno;
}

}  // namespace detail
}  // namespace tolvaro
