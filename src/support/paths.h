// Splitting file paths. Both "/" and "\" separate, so texts written for either system split the
// same way. Every function cuts its argument at the first zero byte and trims blanks at both ends.
#pragma once

#include <string>

namespace tolvaro {

// Up to and including the last separator; empty when there is none.
std::string PathFolder(const std::string& path);
// After the last separator (empty when the path ends with one); the whole path when there is none.
std::string PathFileName(const std::string& path);
// PathFileName without the part from its last dot on.
std::string PathBaseName(const std::string& path);
// From the last dot of the whole path: the dot and at most four characters after it.
std::string PathExtension(const std::string& path);

}  // namespace tolvaro
