// The kit's ZIP object: checked extraction of ZIP archives on libzip.
//
// Extraction refuses an archive (and writes nothing) when any entry would land outside the
// target folder: an absolute name, a ".." step, a symbolic link, a device or a FIFO. It also
// refuses archives whose entry count or announced sizes pass the limits, and stops an entry
// that inflates beyond what it announced or beyond the limits (a ZIP bomb). Files are written
// without following symbolic links found in the target folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/task.h"

namespace tolvaro::kit {

struct ZipLimits {
    std::uint64_t maxEntries = 10'000;
    std::uint64_t maxEntryBytes = 512ull << 20;   // one file, inflated
    std::uint64_t maxTotalBytes = 1024ull << 20;  // the whole archive, inflated
};

class Zip {
public:
    Zip();
    ~Zip();
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    std::string DecryptPassword;  // used by VerifyPassword and the extraction; empty for none
    ZipLimits Limits;

    // Opens the archive (closing one that was open). False when it is not a readable ZIP.
    bool OpenZip(const std::string& path);
    // True when DecryptPassword opens the archive's encrypted entries (or there are none).
    bool VerifyPassword();
    // Extracts every entry into folder (created if missing); the number of files written, or
    // -1 on failure.
    long UnZip(const std::string& folder);
    // The same extraction as a task, not yet started (call Run). The Zip object must outlive the
    // task and stay open until it has finished.
    std::unique_ptr<Task> UnZipAsync(const std::string& folder);
    void CloseZip();
    std::string LastErrorText() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tolvaro::kit
