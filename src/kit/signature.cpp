/*
 * Checks a detached Ed25519 signature of a whole file with OpenSSL. VerifyEd25519File parses the
 * key with parseKey, reads the signature and the data file fully into memory with readWhole, and
 * verifies both in one EVP_DigestVerify call. A single call is needed because Ed25519 signs the
 * whole message, not a digest fed in pieces.
 */
#include "kit/signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace tolvaro::kit {

namespace {

constexpr size_t kEd25519KeyBytes = 32;
constexpr size_t kEd25519SignatureBytes = 64;
// 1024 << 20 is 1 GiB, and the whole file is held in memory at once.
constexpr std::streamoff kMaxSignedBytes = 1024ll << 20;  // a component larger than this is refused

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// Opening at the end makes tellg the file size, which is checked against limit before anything is
// allocated; an empty file counts as read whatever read reports.
bool readWhole(const std::string& path, std::vector<unsigned char>& out, std::streamoff limit) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || size > limit) {
        return false;
    }
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size)) || size == 0;
}

Key parseKey(const std::string& text) {
    // Any text with a PEM header takes the PEM route, and the key must turn out to be Ed25519, so
    // an RSA or EC key gives an empty Key.
    if (text.find("-----BEGIN") != std::string::npos) {
        std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
        Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        return key && EVP_PKEY_id(key.get()) == EVP_PKEY_ED25519 ? std::move(key) : Key();
    }
    std::string base64;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            base64 += c;
        }
    }
    // Three spare bytes because EVP_DecodeBlock writes 3 bytes for every 4 characters: 44
    // characters give 33 bytes, one more than the key.
    unsigned char raw[kEd25519KeyBytes + 3];
    if (base64.size() != 44) {  // 32 bytes in base64, with one '=' of padding
        return Key();
    }
    const int decoded = EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(base64.data()),
                                        static_cast<int>(base64.size()));
    if (decoded != 33) {  // EVP_DecodeBlock counts the padding as a zero byte
        return Key();
    }
    // Only the first 32 bytes are the key; the 33rd is the decoded padding.
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, kEd25519KeyBytes));
}

}  // namespace

bool VerifyEd25519File(const std::string& dataFile, const std::string& signatureFile,
                       const std::string& publicKey, std::string* error) {
    auto fail = [error](const char* why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    const Key key = parseKey(publicKey);
    if (!key) {
        return fail("no usable Ed25519 public key");
    }
    std::vector<unsigned char> signature;
    // 1024 caps how much is read, and only exactly 64 bytes pass.
    if (!readWhole(signatureFile, signature, 1024) || signature.size() != kEd25519SignatureBytes) {
        return fail("the signature file is missing or not 64 bytes");
    }
    std::vector<unsigned char> data;
    if (!readWhole(dataFile, data, kMaxSignedBytes)) {
        return fail("the signed file cannot be read");
    }
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    // No digest is given: Ed25519 uses no separate hash.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return fail("the signature check cannot be set up");
    }
    if (EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) != 1) {
        return fail("the signature does not match");
    }
    return true;
}

}  // namespace tolvaro::kit
