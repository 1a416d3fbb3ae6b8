/*
 * Finds the program's folders: the executable's folder comes from /proc/self/exe, and the data and
 * cache folders come from the XDG variables or the home folder, each ending in the product name.
 */
#include "support/folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "build_info.h"
#include "support/make_folders.h"

namespace tolvaro {
namespace {

std::string homeFolder() {
    // A non-empty HOME wins over the password database; with neither, "/" is used.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

// The XDG base folder named by `variable`, or home + `fallback`. A relative value is not valid
// for these variables and is ignored, as the base directory rules require.
std::string userFolder(const char* variable, const char* fallback) {
    std::string base;
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        base = value;
    } else {
        base = homeFolder();
        if (base.back() != '/') {
            base += '/';
        }
        base += fallback;
    }
    // Trailing separators are cut so that a single '/' joins the product name: "/data//" gives
    // "/data/" + name, and "/" gives "/" + name.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (base != "/") {
        base += '/';
    }
    return base + build::kProductName;
}

}  // namespace

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A link text that fills the whole buffer may have been cut short, so it counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return ".";
    }
    std::string program(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // An executable such as "/prog" gives "/" rather than empty text.
    return slash == 0 ? "/" : program.substr(0, slash);
}

std::string DataFolder() { return userFolder("XDG_DATA_HOME", ".local/share"); }

std::string CacheFolder() { return userFolder("XDG_CACHE_HOME", ".cache"); }

bool EnsureUserFolders() noexcept {
    try {
        bool created = false;
        // The cache folder is attempted even when the data folder fails.
        const bool data = detail::MakeFolderLevels(DataFolder(), created) == 0;
        const bool cache = detail::MakeFolderLevels(CacheFolder(), created) == 0;
        return data && cache;
    } catch (...) {
        return false;
    }
}

}  // namespace tolvaro
