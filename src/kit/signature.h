// Detached Ed25519 signatures of downloaded components, checked with OpenSSL.
#pragma once

#include <string>

namespace tolvaro::kit {

// True when signatureFile holds the 64-byte Ed25519 signature of dataFile's whole content under
// publicKey, given as PEM ("-----BEGIN PUBLIC KEY-----...") or as base64 of the 32 raw key
// bytes. Any unreadable file, malformed key or wrong size gives false; error (when not null)
// then says why.
bool VerifyEd25519File(const std::string& dataFile, const std::string& signatureFile,
                       const std::string& publicKey, std::string* error = nullptr);

}  // namespace tolvaro::kit
