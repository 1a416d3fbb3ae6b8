// The video engine check with the real libmpv of the system: which library is used, what is
// deleted, when the archive is fetched, and the call wrappers' failure lines.
#include <dlfcn.h>

#include <filesystem>

#include "video/bootstrap.h"
#include "video/mpv_calls.h"
#include "video/mpv_library.h"
#include "video/player_options.h"
#include "video_test_support.h"

namespace tolvaro::testing {
namespace {

using namespace video;
namespace fs = std::filesystem;

// The system library's file, to make private copies from.
fs::path systemLibrary() {
    // EXPECT is used rather than ASSERT because this helper returns a value. dladdr finds the file
    // holding the loaded `create` entry point. canonical resolves any links to the real file. The
    // library is unloaded again so the tests begin with nothing loaded.
    EXPECT_TRUE(LoadMpvLibrary(kSystemMpvLibrary));
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(Mpv()->create), &info), 0);
    const fs::path file = fs::canonical(info.dli_fname);
    UnloadMpvLibrary();
    return file;
}

class BootstrapTest : public VideoTest {
protected:
    void TearDown() override {
        // The download hook is cleared and the bootstrap reset before the base teardown, so a
        // later test sees neither this test's hook nor its decision.
        SetComponentDownload(nullptr);
        video::detail::ResetBootstrap();
        VideoTest::TearDown();
    }

    // A download that "unpacks" the given library file as the private copy, and counts.
    void downloadGives(const fs::path& library) {
        // `library` is captured by value. An empty path stands for a download that brings nothing:
        // the call is still counted and recorded, but no file is written.
        SetComponentDownload([this, library](const std::string& address, const std::string& file) {
            ++downloads;
            lastAddress = address;
            lastFile = file;
            if (!library.empty()) {
                // overwrite_existing is needed because an older copy or a junk file may already be
                // in place.
                fs::copy_file(library, PrivateMpvPath(), fs::copy_options::overwrite_existing);
            }
        });
    }

    int downloads = 0;
    std::string lastAddress;
    std::string lastFile;
};

// Trace of "copy older, download fails": 99.0 is required, the private copy is a copy of the
// system library, and the download writes nothing. The case expects one download, no library
// ready, nothing chosen and no private file left.
TEST_F(BootstrapTest, DecisionsOnTheRealLibrary) {
    const fs::path system = systemLibrary();
    struct Case {
        const char* what;
        const char* required;
        const char* privateCopy;  // "" none, "lib" a copy of the system library, "junk" not a library
        bool download;            // the download brings a good library
        bool ready;
        const char* chosen;       // "private", "system" or ""
        int downloads;
        bool privateLeft;
    };
    const Case cases[] = {
        {"no copy, system recent", "0.35.0", "", true, true, "system", 0, false},
        {"copy recent enough", "0.35.0", "lib", true, true, "private", 0, true},
        {"copy older, system older too: replaced", "99.0", "lib", true, true, "private", 1, true},
        {"copy older, download fails", "99.0", "lib", false, false, "", 1, false},
        {"copy unusable: deleted, system used", "0.35.0", "junk", true, true, "system", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reset bootstrap given the case's required version, and from an
        // empty private folder.
        video::detail::ResetBootstrap(c.required);
        fs::remove_all(fs::path(PrivateMpvPath()).parent_path());
        if (std::string(c.privateCopy) == "lib") {
            fs::create_directories(fs::path(PrivateMpvPath()).parent_path());
            fs::copy_file(system, PrivateMpvPath());
        } else if (std::string(c.privateCopy) == "junk") {
            fs::create_directories(fs::path(PrivateMpvPath()).parent_path());
            // Loading this file fails, so the case expects it to be deleted and the system library
            // to be used.
            writeFile(PrivateMpvPath(), "not a library");
        }
        // The counter restarts for each case, while lastAddress and lastFile keep the values from
        // the last case that downloaded.
        downloads = 0;
        downloadGives(c.download ? system : fs::path());
        EXPECT_EQ(init_libmpv(), c.ready);
        EXPECT_EQ(downloads, c.downloads);
        EXPECT_EQ(fs::exists(PrivateMpvPath()), c.privateLeft);
        const std::string chosen = c.chosen;
        // "private" maps to PrivateMpvPath(), "system" to kSystemMpvLibrary, and "" to an empty
        // name.
        EXPECT_EQ(ChosenMpvLibrary(), chosen == "private" ? PrivateMpvPath() : chosen == "system" ? kSystemMpvLibrary : "");
    }
    // Only the third and fourth cases download, so these two checks see the values from the fourth
    // case. The address must end with kMpvArchivePath, and the archive must go into the cache
    // folder.
    EXPECT_EQ(lastAddress.substr(lastAddress.size() - std::string(kMpvArchivePath).size()), kMpvArchivePath);
    EXPECT_EQ(lastFile, CacheFolder() + "/" + kMpvArchiveFile);
    const std::string log = debugLog();
    // The 99.0 cases must log the new version, and probing a library must log its version line.
    EXPECT_NE(log.find("there is a new version 99.0"), std::string::npos);
    EXPECT_NE(log.find("Libmpv-2.dll version: mpv "), std::string::npos) << log;
}

TEST_F(BootstrapTest, ASettledCheckOnlyRemovesTheObsoleteCopy) {
    // With no private folder and a download that brings nothing, the first check settles on the
    // system library and creates the folder on the way.
    fs::remove_all(fs::path(PrivateMpvPath()).parent_path());
    downloadGives(fs::path());
    ASSERT_TRUE(init_libmpv());
    EXPECT_TRUE(fs::is_directory(fs::path(PrivateMpvPath()).parent_path()));  // made on the way
    writeFile(ObsoleteMpvPath(), "left by an old version");
    // The number of "path:" lines before the second check shows whether that check probed any
    // library again.
    const std::size_t probes = countOf(debugLog(), "Libmpv-2.dll path: ");
    EXPECT_TRUE(init_libmpv());
    EXPECT_FALSE(fs::exists(ObsoleteMpvPath()));
    EXPECT_EQ(countOf(debugLog(), "Libmpv-2.dll path: "), probes);
    EXPECT_EQ(downloads, 0);
}

// Options are set before initialize(). An unknown name fails and must be logged, while "vo"
// succeeds and logs nothing. No file is loaded, so the codec and bitrate properties are missing
// and must read as "" and 0.
TEST_F(BootstrapTest, WrappersLogFailuresAndReadMissingPropertiesAsEmpty) {
    ASSERT_TRUE(init_libmpv());
    ASSERT_TRUE(LoadMpvLibrary(ChosenMpvLibrary()));
    PrepareProcessForMpv();
    mpv_handle* player = Mpv()->create();
    ASSERT_NE(player, nullptr);
    SetOptions(player, kNoScripts);
    MPVSetPropertyString(player, "no-such-option", "value1");
    MPVSetPropertyString(player, "vo", "null");
    MPVSetPropertyInt(player, "no-such-number", -42);
    ASSERT_EQ(Mpv()->initialize(player), 0);
    EXPECT_EQ(MPVGetPropertyString(player, "video-codec"), "");
    EXPECT_EQ(MPVGetPropertyInt(player, "video-bitrate"), 0);
    EXPECT_FALSE(MPVCommand(player, {"no-such-command", "arg"}));
    EXPECT_TRUE(MPVCommand(player, {"set", "volume", "50"}));
    // The volume is read back through the string wrapper, which gives the value as "50.000000".
    EXPECT_EQ(MPVGetPropertyString(player, "volume"), "50.000000");
    Mpv()->terminateDestroy(player);

    const std::string log = debugLog();
    EXPECT_EQ(countOf(log, "Error on MPVSetPropertyString - no-such-option - value1 - "), 1u) << log;
    // A single line carrying this bare prefix shows that setting "vo" logged no error.
    EXPECT_EQ(countOf(log, "Error on MPVSetPropertyString"), 1u);
    EXPECT_EQ(countOf(log, "Error on MPVSetPropertyInt - no-such-number - -42 - "), 1u);
    // The command's words appear joined by " | " in its error line.
    EXPECT_EQ(countOf(log, "Error on MPVCommand - no-such-command | arg | "), 1u);
}

}  // namespace
}  // namespace tolvaro::testing
