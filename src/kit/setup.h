// Start-up check of the kit: libcurl with https, libzip, OpenSSL.
#pragma once

#include <string>

namespace tolvaro::kit {

// The version text of the kit ("curl x.y.z, libzip a.b.c").
std::string KitVersion();
// Empty when HTTP over TLS and ZIP are usable; otherwise what is missing.
std::string KitProblem();

}  // namespace tolvaro::kit
