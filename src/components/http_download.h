// One HTTP(S) download of a URL into a file.
#pragma once

#include <string>

namespace tolvaro {

struct DownloadResult {
    bool transferred = false;  // the whole answer arrived and was written to the file
    long status = 0;           // the server's HTTP status code, 0 when none arrived
};

// Fetches url (http or https only, redirects followed within those schemes, certificates
// checked) into path, which is created or replaced, sending userAgent. Does not throw.
DownloadResult DownloadToFile(const std::string& url, const std::string& path,
                              const std::string& userAgent);

}  // namespace tolvaro
