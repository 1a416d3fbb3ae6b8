#include "support/make_folders.h"

#include <cerrno>
#include <sys/stat.h>

namespace tolvaro::detail {
namespace {

// 0 when `level` is a folder now (made here or already there), else the errno value.
int makeLevel(const std::string& level, bool& made) {
    made = false;
    struct stat info {};
    if (::stat(level.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    if (::mkdir(level.c_str(), kNewFolderMode) == 0) {
        made = true;
        return 0;
    }
    const int code = errno;
    // Someone else may have made it in between; that is as good.
    if (code == EEXIST && ::stat(level.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return 0;
    }
    return code;
}

}  // namespace

int MakeFolderLevels(const std::string& path, bool& created) {
    created = false;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) {
        return ENOENT;
    }
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const bool last = end == std::string::npos;
        const std::string level = last ? folder : folder.substr(0, end);
        // "a//b" has an empty level between the separators.
        if (level.back() != '/') {
            bool made = false;
            const int code = makeLevel(level, made);
            if (code != 0) {
                return code;
            }
            created = made;
        }
        if (last) {
            return 0;
        }
    }
}

}  // namespace tolvaro::detail
