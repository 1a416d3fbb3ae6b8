#include "support/files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "support/error.h"
#include "support/lang_text.h"
#include "support/log.h"
#include "support/make_folders.h"
#include "support/text_edges.h"

namespace tolvaro {
namespace {

constexpr int kRemoveFailedText = 573;

}  // namespace

std::string RemoveFile(const std::string& path) {
    try {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return {};
        }
        // Removing a name needs no write permission on the file itself, but a file that the user
        // marked read-only is made writable first, as elsewhere.
        ClearReadOnly(path);
        if (::unlink(path.c_str()) != 0) {
            throw SystemError(kFileAccessError, kFileAccessText);
        }
        return {};
    } catch (const std::exception& error) {
        return std::string(detail::TrimBlanks(LangText[kRemoveFailedText])) + "\r\n" + path + "\r\n" +
               ErrorReport("", error);
    }
}

void ClearReadOnly(const std::string& path) noexcept {
    struct stat info {};
    // lstat: a link is left alone, so the file it points to keeps its permissions.
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
        return;
    }
    // Read-only means no write bit at all; the owner alone gets one back.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }
}

bool FolderExists(const std::string& path, bool create) noexcept {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return true;
    }
    return create && ::mkdir(path.c_str(), detail::kNewFolderMode) == 0;
}

int SHCreateDirectoryEx(const std::string& path) noexcept {
    try {
        bool created = false;
        int code = detail::MakeFolderLevels(path, created);
        if (code == 0 && !created) {
            code = EEXIST;
        }
        if (code != 0) {
            LogLine("Error on SHCreateDirectoryEx " + path + " - " + std::to_string(code));
        }
        return code;
    } catch (...) {
        return ENOMEM;
    }
}

}  // namespace tolvaro
