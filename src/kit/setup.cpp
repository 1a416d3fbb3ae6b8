/*
 * Reports the versions of the linked libraries and checks at start-up that libcurl was built with
 * TLS and https and that libzip answers a basic call. KitProblem returns the first missing piece
 * as text, or an empty string once every check passes.
 */
#include "kit/setup.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <zip.h>

#include <cstring>

namespace tolvaro::kit {

std::string KitVersion() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    return std::string("curl ") + (curl ? curl->version : "?") + ", libzip " + zip_libzip_version() + ", " +
           OpenSSL_version(OPENSSL_VERSION);
}

std::string KitProblem() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    if (curl == nullptr) {
        return "libcurl gives no version information";
    }
    if (!(curl->features & CURL_VERSION_SSL)) {
        return "libcurl has no TLS support";
    }
    bool https = false;
    // protocols is a null-terminated array of names; the check on the array pointer itself covers
    // a build that lists none.
    for (const char* const* protocol = curl->protocols; protocol && *protocol; ++protocol) {
        https = https || std::strcmp(*protocol, "https") == 0;
    }
    if (!https) {
        return "libcurl cannot fetch https addresses";
    }
    zip_error_t error;
    zip_error_init(&error);
    // A minimal round trip through libzip, creating an empty buffer source and freeing it again; a
    // failed creation is reported as libzip being unusable.
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (source == nullptr) {
        return "libzip cannot be used";
    }
    zip_source_free(source);
    return "";
}

}  // namespace tolvaro::kit
