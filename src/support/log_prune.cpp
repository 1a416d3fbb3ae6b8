#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "support/files.h"
#include "support/log.h"
#include "support/log_time.h"

namespace tolvaro {
namespace {

// The folder keeps about one week of logs.
constexpr long kKeepDays = 7;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The plain files of the folder (not its sub-folders, not links).
std::vector<std::string> plainFiles(const std::string& folder) {
    std::vector<std::string> files;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return files;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string path = folder + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            files.push_back(std::move(path));
        }
    }
    return files;
}

}  // namespace

void PruneDebugLogs() noexcept { detail::PruneDebugLogsAt(std::chrono::system_clock::now()); }

bool PrepareDebugLog() noexcept {
    try {
        const std::string folder = LogFolder();
        if (FolderExists(folder, false)) {
            PruneDebugLogs();
            return true;
        }
        return FolderExists(folder, true);
    } catch (...) {
        return false;
    }
}

namespace detail {

void PruneDebugLogsAt(std::chrono::system_clock::time_point now) noexcept {
    try {
        const long today = CalendarDay(LocalTime(now));
        for (const std::string& path : plainFiles(LogFolder())) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) {
                continue;
            }
            // Calendar days between the dates; the times of day do not count.
            if (today - CalendarDay(LocalTime(info.st_mtime)) > kKeepDays) {
                RemoveFile(path);  // a file that cannot be deleted simply stays
            }
        }
    } catch (...) {
        // Pruning is housekeeping; whatever is left stays until the next start.
    }
}

}  // namespace detail
}  // namespace tolvaro
