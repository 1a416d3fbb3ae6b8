// Looking up a function of a shared library at run time.
#pragma once

#include <cstdint>
#include <string>

namespace tolvaro {

// Error number and texts raised for an ordinal that cannot exist.
inline constexpr std::int32_t kGetProcAddrOrdinalError = 256;

// The address of `exportName` in `library` (a file name for dlopen, such as "libc.so.6"), or
// nullptr when the library or the export is not found. The library is taken from the process when
// it is already loaded, otherwise loaded; it is never unloaded.
// An export "#n" names an ordinal: n >= 65536 throws ErrorRecord(256, "export_name parameter
// wrong", "GetProcAddr"); any other ordinal gives nullptr, as shared objects have no ordinals.
void* GetProcAddr(const std::string& library, const std::string& exportName);

}  // namespace tolvaro
