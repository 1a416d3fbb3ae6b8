/*
 * Deletes stale files from the cache folder in a single pass over its entries. Each entry name is
 * matched against two patterns, and each match has its type and modification time checked with
 * lstat.
 */
#include "components/cache_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

namespace tolvaro {

namespace {

bool isPictureName(const std::string& name) {
    // Accepts exactly six ASCII digits followed by ".jpg", such as "093015.jpg". Names such as
    // "93015.jpg" or "093015.JPG" are skipped.
    if (name.size() != 10 || name.compare(6, 4, ".jpg") != 0) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

// What the kit's downloads leave when the program ends in the middle of one: name + ".part.XXXXXX".
bool isPartName(const std::string& name) {
    const size_t at = name.rfind(".part.");
    // ".part." plus six characters is 12 characters from the last match to the end, as in
    // "x.jpg.part.a1B2c3".
    return at != std::string::npos && name.size() - at == 12;
}

}  // namespace

int RemoveOldPictures(const std::string& folder, std::chrono::system_clock::time_point now) {
    namespace fs = std::filesystem;
    const auto oldest = std::chrono::system_clock::to_time_t(now - kPictureLifetime);
    int removed = 0;
    std::error_code error;
    // An error in opening or advancing the folder ends the scan without a report, and files
    // already removed are still counted.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isPictureName(name) && !isPartName(name)) {
            continue;
        }
        struct stat info {};
        // lstat reads the entry itself and not a link's target, so a link's own time decides, and
        // unlink removes only the link.
        if (::lstat(it->path().c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
            continue;
        }
        // The comparison is strict, so a file whose age is exactly the lifetime stays.
        if (info.st_mtime < oldest && ::unlink(it->path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace tolvaro
