// Deleting files, testing and creating folders.
#pragma once

#include <string>

namespace tolvaro {

// Deletes the file. Returns empty text on success or when nothing is there; otherwise language
// text 573 (trimmed), CR LF, the path, CR LF and the error report. Nothing is logged.
std::string RemoveFile(const std::string& path);

// Makes a read-only file (one without any write permission bit) writable by its owner.
// Errors are swallowed; symbolic links are left alone.
void ClearReadOnly(const std::string& path) noexcept;

// True when the path is an existing folder, or when create is true and the folder was created now
// (one level: its parent must exist). Never throws.
bool FolderExists(const std::string& path, bool create) noexcept;

// Creates the folder with every missing level (new ones mode 0700). Returns 0 on success, else the
// errno value (EEXIST when the folder was already there), which is also logged as
// "Error on SHCreateDirectoryEx <path> - <code>".
int SHCreateDirectoryEx(const std::string& path) noexcept;

}  // namespace tolvaro
