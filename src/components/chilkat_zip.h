// Extraction of a ZIP archive into a folder, reporting to the main window.
#pragma once

#include <string>

#include "kit/zip.h"

namespace tolvaro {

inline constexpr const char* kZipSource = "ChilkatZip";  // first text of every failure message
inline constexpr int kZipPollMs = 55;

// Extracts archive into targetFolder. A non-empty optionText skips the password check; an empty
// password is never set. Asynchronous: runs as a kit task while the window processes its events,
// sending the percentage at each poll and a finished message at the end. A failure (archive not
// opened, wrong password, extraction refused or failed) posts the failure message with
// kZipSource and the archive path (plus, for the password, language string 711); each is logged
// except the wrong password. Errors are left to the caller. The limits are the kit's defaults;
// tests may pass others.
bool ChilkatZip(const std::string& archive, const std::string& targetFolder, const std::string& optionText,
                const std::string& password, bool asynchronous, const kit::ZipLimits& limits = {});

}  // namespace tolvaro
