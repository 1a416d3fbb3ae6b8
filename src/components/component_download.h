// Download of a component (the video engine archive) with the progress display, and its
// installation into the data folder.
#pragma once

#include <string>

namespace tolvaro {

// A component larger than this is refused.
inline constexpr unsigned long long kComponentMaxBytes = 512ull << 20;
// The detached signature of a component lies at its address plus this.
inline constexpr const char* kSignatureSuffix = ".sig";

// Downloads url into destination while the progress bar follows the transfer and the window
// keeps processing its events; then fetches url + ".sig" and checks it against the build's
// component key. Only a download whose signature verifies counts: with install set, a ".zip"
// (first four characters of the extension, any case) is then extracted into the data folder.
// Installers (.exe, .msi) are never started on this system. Failures are logged and alerted.
void scaricacomponente(const std::string& url, const std::string& destination, bool install);

// The key that component signatures are checked against; the build's key unless replaced
// (tests use their own broadcaster's key). Empty refuses every component download.
const std::string& ComponentPublicKey();
void SetComponentPublicKey(const std::string& key);

}  // namespace tolvaro
