// The kit's ZIP object and the signature check: the broadcaster's component archives (good,
// damaged, escaping, linking, badly signed) and archives made here for the cases a server does
// not offer (passwords, a bomb, too many entries, an empty archive).
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "broadcaster.h"
#include "kit/http.h"
#include "kit/signature.h"
#include "kit/zip.h"
#include "testing.h"

namespace tolvaro::kit {
namespace {

namespace fs = std::filesystem;
using tolvaro::testing::Broadcaster;
using tolvaro::testing::readFile;
using tolvaro::testing::TempDir;
using tolvaro::testing::writeFile;

// One entry for makeZip: a file with its bytes, or, when folder is set, a folder entry whose data
// is ignored.
struct NewEntry {
    std::string name;
    std::string data;
    bool folder = false;
};

// Writes a ZIP with libzip; entries are encrypted with AES-256 when password is not empty.
void makeZip(const fs::path& file, const std::vector<NewEntry>& entries, const std::string& password = "") {
    int error = 0;
    // ZIP_TRUNCATE starts each call from an empty archive, so a loop that rebuilds the same path
    // never keeps entries from an earlier round.
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const NewEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip frees the copy with the source (an empty one it never takes).
            char* copy = nullptr;
            // Empty data leaves copy null, so the buffer source is built with freeing turned off.
            if (!entry.data.empty()) {
                copy = static_cast<char*>(malloc(entry.data.size()));
                std::memcpy(copy, entry.data.data(), entry.data.size());
            }
            // The last argument tells libzip to free copy itself, so the test never frees it.
            zip_source_t* source = zip_source_buffer(archive, copy, entry.data.size(), copy != nullptr);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        // A gtest ASSERT inside a void helper returns only from makeZip; the calling test keeps
        // running and then fails on the incomplete archive.
        ASSERT_GE(index, 0) << zip_strerror(archive);
        // Folder entries are never encrypted, only file entries.
        if (!password.empty() && !entry.folder) {
            ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                              password.c_str()), 0);
        }
    }
    // libzip writes the archive to disk only in zip_close, so a failure here leaves the file
    // missing or incomplete.
    ASSERT_EQ(zip_close(archive), 0);
}

// Sets every 32-bit little-endian field at `offset` after each `signature` in the file.
void patchField(std::string& bytes, const char* signature, size_t offset, std::uint32_t value) {
    // Matches the signature as raw bytes and writes value low byte first at signature start plus
    // offset; for example, 1024 becomes 00 04 00 00.
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        }
    }
}

// Lists every file and folder below folder relative to it, so nested folders appear on their own
// as "docs", "docs/deep" and so on. Sorting removes the dependence on iteration order.
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        out.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The broadcaster's archives and their signatures, fetched once for the whole program.
class ComponentArchives {
public:
    // A function-local static is built on the first call only, so the archives are downloaded once
    // and every later test reuses them.
    static ComponentArchives& get() {
        static ComponentArchives archives;
        return archives;
    }
    // Stays false if the broadcaster is down or any download failed; tests check it before using
    // the files.
    bool ok = false;
    std::string publicKeyPem;
    std::string publicKeyBase64;
    // For example, file("escape") is <temp>/escape.zip, and its signature sits beside it with
    // ".sig" added.
    fs::path file(const std::string& kind) const { return dir_.path() / (kind + ".zip"); }

private:
    // The constructor is private, so get() is the only way to build the object.
    ComponentArchives() {
        Broadcaster& broadcaster = Broadcaster::shared();
        if (!broadcaster.ok()) {
            return;
        }
        publicKeyPem = readFile(broadcaster.value("COMPONENT_PUBKEY_PEM"));
        publicKeyBase64 = broadcaster.value("COMPONENT_PUBKEY");
        Http http;
        ok = true;
        for (const std::string kind : {"good", "corrupt", "nolib", "escape", "symlink", "badsig"}) {
            // "good" maps to COMPONENT_URL, and "corrupt" maps to COMPONENT_CORRUPT_URL.
            const std::string suffix = kind == "good" ? "" : "_" + upper(kind);
            const std::string address = broadcaster.value("COMPONENT" + suffix + "_URL");
            // Because && short-circuits, once one download fails no further ones are tried and ok
            // stays false.
            ok = ok && http.Download(address, file(kind).string()) &&
                 http.Download(address + ".sig", file(kind).string() + ".sig");
        }
    }
    static std::string upper(std::string text) {
        for (char& c : text) {
            // The cast to unsigned char keeps toupper defined for bytes above 127.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return text;
    }
    // The folder lives as long as the static object, so the downloads last until the program
    // exits.
    TempDir dir_;
};

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(target_); }
    // Opens and extracts blocking; the count, or -1.
    long extract(const fs::path& archive) {
        if (!zip_.OpenZip(archive.string())) {
            return -2;
        }
        const long count = zip_.UnZip(target_.string());
        // The archive is closed after each call so the same Zip can open another one next time.
        zip_.CloseZip();
        return count;
    }

    TempDir dir_;
    // dir_ is declared before target_, so it is constructed first and its path already exists when
    // target_ is built from it.
    fs::path target_ = dir_.path() / "data";
    Zip zip_;
};

TEST_F(ZipTest, TheComponentArchiveIsExtractedAndVerifiedWithEitherKeyForm) {
    ComponentArchives& archives = ComponentArchives::get();
    ASSERT_TRUE(archives.ok);
    const std::string good = archives.file("good").string();
    // The same signature must verify with both the PEM text and the bare base64 form of the key.
    for (const std::string& key : {archives.publicKeyPem, archives.publicKeyBase64}) {
        std::string why;
        EXPECT_TRUE(VerifyEd25519File(good, good + ".sig", key, &why)) << why;
    }
    EXPECT_GT(extract(good), 0) << zip_.LastErrorText();
    // The good archive must put its library under mpv/ in the target.
    EXPECT_TRUE(fs::is_regular_file(target_ / "mpv" / "libmpv.so.2"));
}

TEST_F(ZipTest, BadSignaturesAndKeysAreRefused) {
    ComponentArchives& archives = ComponentArchives::get();
    ASSERT_TRUE(archives.ok);
    const std::string good = archives.file("good").string();
    const std::string badsig = archives.file("badsig").string();
    const std::string shortSig = (dir_.path() / "short.sig").string();
    // 63 bytes is one short of the 64 bytes of an Ed25519 signature.
    writeFile(shortSig, std::string(63, 'x'));
    const struct {
        const char* what;
        std::string data, signature, key;
    } cases[] = {
        {"signed by another key", badsig, badsig + ".sig", archives.publicKeyPem},
        {"another archive's signature", good, archives.file("nolib").string() + ".sig", archives.publicKeyPem},
        {"no signature file", good, good + ".missing", archives.publicKeyPem},
        {"a signature of 63 bytes", good, shortSig, archives.publicKeyPem},
        {"no key", good, good + ".sig", ""},
        {"a key that is not base64 of 32 bytes", good, good + ".sig", "c2hvcnQ="},
        {"a damaged PEM", good, good + ".sig", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"},
        {"a missing archive", (dir_.path() / "none.zip").string(), good + ".sig", archives.publicKeyPem},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(VerifyEd25519File(c.data, c.signature, c.key, &why)) << c.what;
        // Every refusal must also fill in why.
        EXPECT_NE(why, "") << c.what;
    }
}

TEST_F(ZipTest, DamagedEscapingAndLinkingArchivesFailWithNothingOutside) {
    ComponentArchives& archives = ComponentArchives::get();
    ASSERT_TRUE(archives.ok);
    for (const std::string kind : {"corrupt", "escape", "symlink"}) {
        SCOPED_TRACE(kind);
        // The target is rebuilt for each kind so that leftovers from one archive cannot hide
        // another's.
        fs::remove_all(target_);
        fs::create_directories(target_);
        // -1, not -2: each of these archives opens, and the failure comes during extraction.
        EXPECT_EQ(extract(archives.file(kind)), -1);
        EXPECT_NE(zip_.LastErrorText(), "");
        // The damaged one fails at its first file's checksum: no part file is left behind.
        for (const std::string& name : treeOf(target_)) {
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
            // fs::is_symlink does not follow the link, so a planted link is caught even if its
            // target is missing.
            EXPECT_FALSE(fs::is_symlink(target_ / name)) << name;
        }
    }
    // This is the file an escaping entry would create beside the target folder.
    EXPECT_FALSE(fs::exists(dir_.path() / "tolvaro-escaped.txt"));
    // treeOf is recursive, so a result of only "data" also means the target folder ended up empty.
    EXPECT_EQ(treeOf(dir_.path()), std::vector<std::string> {"data"});
}

TEST_F(ZipTest, EntryNamesThatLeaveTheFolderRefuseTheWholeArchive) {
    // The names cover parent steps, absolute paths, backslashes, a drive letter, and names that
    // resolve to the target folder itself.
    for (const std::string name : {"../up.txt", "/abs.txt", "a/../../up.txt", "..\\up.txt", "C:/win.txt",
                                   "\\abs.txt", "./", "a/b/.."}) {
        SCOPED_TRACE(name);
        const fs::path archive = dir_.path() / "bad.zip";
        // A valid entry comes first, so an empty target shows that every name is checked before
        // the first write.
        makeZip(archive, {{"first.txt", "written first?"}, {name, "x"}});
        EXPECT_EQ(extract(archive), -1);
        EXPECT_TRUE(treeOf(target_).empty());  // refused before anything was written
    }
    // makeZip truncates bad.zip on every round, so only one archive file remains.
    EXPECT_EQ(treeOf(dir_.path()), (std::vector<std::string> {"bad.zip", "data"}));
}

TEST_F(ZipTest, AFolderLinkPlantedInTheTargetIsNotFollowed) {
    TempDir elsewhere;
    // target_/mpv is a link to an outside folder, and the entry mpv/libmpv.so.2 would land there
    // if the link were followed.
    fs::create_directory_symlink(elsewhere.path(), target_ / "mpv");
    const fs::path archive = dir_.path() / "a.zip";
    makeZip(archive, {{"mpv/libmpv.so.2", "library"}});
    EXPECT_EQ(extract(archive), -1);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(ZipTest, NestedFoldersEmptyArchivesAndALinkAtAFileNameAreHandled) {
    const fs::path archive = dir_.path() / "a.zip";
    makeZip(archive, {{"docs/", "", true}, {"docs/deep/readme.txt", "hello"}, {"top.txt", "top"}});
    TempDir elsewhere;
    writeFile(elsewhere.path() / "victim", "keep me");
    fs::create_symlink(elsewhere.path() / "victim", target_ / "top.txt");
    // Three entries give a count of 2, so the folder entry is not counted.
    EXPECT_EQ(extract(archive), 2);
    EXPECT_EQ(readFile(target_ / "docs" / "deep" / "readme.txt"), "hello");
    EXPECT_EQ(readFile(target_ / "top.txt"), "top");
    EXPECT_FALSE(fs::is_symlink(target_ / "top.txt"));
    EXPECT_EQ(readFile(elsewhere.path() / "victim"), "keep me");

    // An archive with no entry at all: only its end record.
    const fs::path empty = dir_.path() / "empty.zip";
    // The smallest ZIP: the end-of-central-directory signature followed by 18 zero bytes, 22 bytes
    // in all.
    writeFile(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // An archive with no entries yields 0, not a failure.
    EXPECT_EQ(extract(empty), 0) << zip_.LastErrorText();

    // missing.zip is never created, and list.zip is written fresh as text on each round; both must
    // fail to open with the path in the error, and UnZip with no open archive returns -1.
    for (const fs::path& notZip : {dir_.path() / "missing.zip", dir_.path() / "list.zip"}) {
        writeFile(dir_.path() / "list.zip", "\"TOLVARO RADIO\",,,,,\r\n");
        EXPECT_FALSE(zip_.OpenZip(notZip.string())) << notZip;
        EXPECT_NE(zip_.LastErrorText().find(notZip.string()), std::string::npos);
        EXPECT_EQ(zip_.UnZip(target_.string()), -1);
    }
}

TEST_F(ZipTest, ThePasswordDecidesWhetherEncryptedEntriesOpen) {
    const fs::path archive = dir_.path() / "locked.zip";
    // 5000 bytes gives the encrypted entry real content to check after it is decrypted.
    makeZip(archive, {{"secret.txt", std::string(5000, 's')}}, "open sesame");
    ASSERT_TRUE(zip_.OpenZip(archive.string()));
    const struct {
        const char* password;
        bool fits;
    } cases[] = {{"open sesame", true}, {"open sesamE", false}, {"", false}, {"x", false}};
    for (const auto& c : cases) {
        // VerifyPassword checks whatever DecryptPassword holds against the open archive; the cases
        // show it is case-sensitive and rejects the empty string.
        zip_.DecryptPassword = c.password;
        EXPECT_EQ(zip_.VerifyPassword(), c.fits) << c.password;
    }
    zip_.DecryptPassword = "wrong";
    // UnZip is called again without reopening, so a failed UnZip leaves the archive open for the
    // retry.
    EXPECT_EQ(zip_.UnZip(target_.string()), -1);
    zip_.DecryptPassword = "open sesame";
    EXPECT_EQ(zip_.UnZip(target_.string()), 1) << zip_.LastErrorText();
    EXPECT_EQ(readFile(target_ / "secret.txt"), std::string(5000, 's'));

    const fs::path plain = dir_.path() / "plain.zip";
    makeZip(plain, {{"a.txt", "a"}});
    ASSERT_TRUE(zip_.OpenZip(plain.string()));
    zip_.DecryptPassword = "anything";
    // With no encrypted entries, any password passes.
    EXPECT_TRUE(zip_.VerifyPassword());
}

TEST_F(ZipTest, BombsAndFloodsStopAtTheLimits) {
    // An entry that says 1 KB and inflates to 4 MB.
    const fs::path bomb = dir_.path() / "bomb.zip";
    // 4 << 20 is 4194304 zero bytes, which compress to very little.
    makeZip(bomb, {{"bomb.bin", std::string(4 << 20, '\0')}});
    std::string bytes = readFile(bomb);
    // Offset 22 in a local header and offset 24 in a central directory entry hold the uncompressed
    // size; both now claim 1024 bytes.
    patchField(bytes, "PK\x03\x04", 22, 1024);
    patchField(bytes, "PK\x01\x02", 24, 1024);
    writeFile(bomb, bytes);
    EXPECT_EQ(extract(bomb), -1);
    EXPECT_FALSE(fs::exists(target_ / "bomb.bin"));

    // Honest sizes past the limits are refused before anything is inflated.
    const fs::path big = dir_.path() / "big.zip";
    // Two entries of 3 << 20 bytes each (3 MiB), 6 MiB in all: above the 2 MiB per-entry limit in
    // the first case and the 5 MiB total in the second.
    makeZip(big, {{"a.bin", std::string(3 << 20, '\0')}, {"b.bin", std::string(3 << 20, '\0')}});
    zip_.Limits.maxEntryBytes = 2 << 20;
    EXPECT_EQ(extract(big), -1);
    // Limits go back to their defaults between cases, so only one limit is in force at a time.
    zip_.Limits = ZipLimits {};
    zip_.Limits.maxTotalBytes = 5 << 20;
    EXPECT_EQ(extract(big), -1);
    EXPECT_NE(zip_.LastErrorText().find("more than"), std::string::npos) << zip_.LastErrorText();
    zip_.Limits = ZipLimits {};

    std::vector<NewEntry> flood;
    // i runs from 0 to 10000 inclusive, which makes 10001 entries, the number the error text must
    // name.
    for (int i = 0; i <= 10'000; ++i) {
        flood.push_back({"f" + std::to_string(i), ""});
    }
    const fs::path many = dir_.path() / "many.zip";
    makeZip(many, flood);
    EXPECT_EQ(extract(many), -1);
    EXPECT_NE(zip_.LastErrorText().find("10001 entries"), std::string::npos) << zip_.LastErrorText();
    EXPECT_TRUE(treeOf(target_).empty());
}

TEST_F(ZipTest, AnAsynchronousExtractionReportsItsProgressFrom0To100) {
    std::vector<NewEntry> entries;
    for (int i = 0; i < 40; ++i) {
        // Each entry is 1 MiB with every 7th byte varied, so the data does not shrink to almost
        // nothing and extraction takes long enough to show progress.
        std::string data(1 << 20, '\0');
        for (size_t j = 0; j < data.size(); j += 7) {
            // The product wraps when cast to char, and that wrapping only spreads the values.
            data[j] = static_cast<char>(j * 31 + i);
        }
        entries.push_back({"part" + std::to_string(i) + ".bin", data});
    }
    const fs::path archive = dir_.path() / "big.zip";
    makeZip(archive, entries);
    ASSERT_TRUE(zip_.OpenZip(archive.string()));
    std::unique_ptr<Task> task = zip_.UnZipAsync(target_.string());
    EXPECT_EQ(task->PercentDone(), 0);
    ASSERT_TRUE(task->Run());
    std::vector<int> seen;
    ASSERT_TRUE(tolvaro::testing::waitFor([&] {
        seen.push_back(task->PercentDone());
        return task->Finished();
    }, 120));
    EXPECT_TRUE(task->TaskSuccess()) << zip_.LastErrorText();
    EXPECT_EQ(task->PercentDone(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // 40 files and no folders, so the tree holds exactly 40 names.
    EXPECT_EQ(treeOf(target_).size(), 40u);

    // A failing extraction finishes without success and says why.
    ASSERT_TRUE(zip_.OpenZip(ComponentArchives::get().file("escape").string()));
    std::unique_ptr<Task> failing = zip_.UnZipAsync(target_.string());
    ASSERT_TRUE(failing->Run());
    ASSERT_TRUE(tolvaro::testing::waitFor([&] { return failing->Finished(); }, 30));
    EXPECT_FALSE(failing->TaskSuccess());
    EXPECT_NE(zip_.LastErrorText(), "");
}

}  // namespace
}  // namespace tolvaro::kit
