// Station lists and pictures, component download and extraction, with a recording window.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "broadcaster.h"
#include "components/cache_files.h"
#include "components/chilkat_zip.h"
#include "components/component_download.h"
#include "components/component_window.h"
#include "components/station_download.h"
#include "engine/engine.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "support/folders.h"
#include "support/heap_text.h"
#include "support/lang_text.h"
#include "support/log.h"
#include "testing.h"

namespace tolvaro {
namespace {

namespace fs = std::filesystem;
using tolvaro::testing::Broadcaster;
using tolvaro::testing::readFile;
using tolvaro::testing::TempDir;

// Stands in for the main window and records what it was asked to do.
class RecordingWindow : public ComponentWindow {
public:
    // One posted picture: the channel it was meant for, and the cached file's path copied out of
    // the heap text through HeapTextToString.
    struct Picture {
        engine::Channel channel;
        std::string path;
    };

    void showProgress(const std::string& title, const std::string& label, bool showBar) override {
        progressShown.push_back({title + "|" + label, showBar});
    }
    void hideProgress() override { ++progressHidden; }
    void setProgressValue(int percent) override { barValues.push_back(percent); }
    void showAlert(const std::string& title, const std::string& message, int) override {
        alerts.push_back(title + "|" + message);
    }
    void processEvents() override { ++eventPasses; }
    void sendZipProgress(int percent) override { zipPercents.push_back(percent); }
    void sendZipFinished() override { ++zipFinished; }
    // Pictures can be posted from a worker thread, so this and postedPictures are the only members
    // that take the mutex.
    void postPicture(engine::Channel channel, char* heapPath) override {
        std::lock_guard lock(mutex);
        pictures.push_back({channel, HeapTextToString(heapPath)});
    }
    void postZipFailed(char* heapSource, char* heapMessage) override {
        zipFailures.emplace_back(HeapTextToString(heapSource), HeapTextToString(heapMessage));
    }
    // Returns a copy under the lock, so a test can poll it with waitFor while a worker may still
    // be posting.
    std::vector<Picture> postedPictures() {
        std::lock_guard lock(mutex);
        return pictures;
    }

    // The recorded calls are public so a test can read them and reset them between cases, as the
    // loops below do with eventPasses, alerts, zipFailures and zipFinished.
    std::vector<std::pair<std::string, bool>> progressShown;
    int progressHidden = 0;
    std::vector<int> barValues;
    std::vector<std::string> alerts;
    int eventPasses = 0;
    std::vector<int> zipPercents;
    int zipFinished = 0;
    std::vector<std::pair<std::string, std::string>> zipFailures;

private:
    std::mutex mutex;
    std::vector<Picture> pictures;
};

class ComponentsTest : public ::testing::Test {
protected:
    // The dummy SDL audio driver lets engine::init succeed without sound hardware. The result is
    // kept rather than asserted, so only the test that needs live channels fails if the engine
    // does not start.
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engineReady = engine::init(-1, 48000);
    }
    // Runs once, after every test of the suite.
    static void TearDownTestSuite() { engine::free(); }

    // Every test gets a fresh home_ TempDir. The XDG variables point into it before any folder is
    // created or asked for, so lists, pictures, archives and logs from one test never reach
    // another.
    void SetUp() override {
        broadcaster_ = &Broadcaster::shared();
        ASSERT_TRUE(broadcaster_->ok()) << "the broadcaster did not come up";
        setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
        ASSERT_TRUE(EnsureUserFolders());
        fs::create_directories(LogFolder());
        SetComponentWindow(&window_);
        // Downloaded components are checked against this key; the test for unverified components
        // swaps it per case.
        SetComponentPublicKey(readFile(broadcaster_->value("COMPONENT_PUBKEY_PEM")));
        UserAgent = "TOLVAROPLAYER/1.0.0.1";
        // Texts that the code under test looks up. The expected strings below are built from them
        // with their outer spaces trimmed: for example, " Downloading " appears as "Downloading
        // libmpv", and the entry padded with two spaces on each side appears inside wrongPassword
        // without them.
        LangText[324] = " Downloading ";
        LangText[325] = "The download did not succeed:";
        LangText[391] = "Please wait...";
        LangText[475] = "Download failed";
        LangText[711] = "  The password of the archive is not correct.  ";
        LangText[1389] = "Extracting the files...";
    }
    // The window dies with the fixture, so it is unhooked first. The shared broadcaster's rate and
    // status rules are cleared so they do not carry over to the next test.
    void TearDown() override {
        SetComponentWindow(nullptr);
        broadcaster_->http("clear");
    }
    std::string url(const std::string& path) const { return broadcaster_->value("HTTP_URL") + path; }
    // An empty kind names the plain archive through COMPONENT_URL; "BADSIG" becomes
    // COMPONENT_BADSIG_URL, "ESCAPE" becomes COMPONENT_ESCAPE_URL.
    std::string component(const std::string& kind) const {
        return broadcaster_->value(kind.empty() ? "COMPONENT_URL" : "COMPONENT_" + kind + "_URL");
    }
    // Joins every file in the log folder, so a check can find a line whichever file it was written
    // to.
    std::string logText() const {
        std::string all;
        for (const auto& entry : fs::directory_iterator(LogFolder())) {
            all += readFile(entry.path());
        }
        return all;
    }
    // Sorted because directory_iterator gives no order, which lets the result be compared with a
    // fixed list.
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // static inline so the static suite setup can set it and the per-test fixtures can read it.
    static inline bool engineReady = false;
    Broadcaster* broadcaster_ = nullptr;
    TempDir home_;
    RecordingWindow window_;
};

TEST_F(ComponentsTest, AListArrivesWhileTheWindowKeepsProcessingEvents) {
    const std::string file = StationListFile(kRadioKind);
    // A rate rule slows the transfer down, so the fetch has to keep calling processEvents while it
    // waits.
    ASSERT_TRUE(broadcaster_->http("rate /download/radiolist.dat 2000"));
    EXPECT_TRUE(FetchStationFile(0, broadcaster_->value("RADIOLIST_URL"), file, kit::HttpLimits {}));
    EXPECT_EQ(readFile(file).rfind("\"TOLVARO RADIO\",", 0), 0u);
    EXPECT_GT(window_.eventPasses, 10);  // the transfer took about a second
    // Fetching a list posts no picture.
    EXPECT_TRUE(window_.postedPictures().empty());
}

TEST_F(ComponentsTest, AFailingListGivesFalseWithinItsLimitsAndLeavesNoFile) {
    kit::HttpLimits limits;
    limits.totalSeconds = 2;
    const std::string file = StationListFile(kTvKind);
    // Each case names its broadcaster rule, the address, the limits, and how often the window must
    // at least have been pumped.
    const struct {
        const char* what;
        std::string rule;
        std::string address;
        kit::HttpLimits limits;
        int minEventPasses;  // the window lives through a long wait
    } cases[] = {
        {"404", "status /download/tvlist.dat 404", url("/download/tvlist.dat"), limits, 0},
        {"500", "status /download/tvlist.dat 500", url("/download/tvlist.dat"), limits, 0},
        {"refused", "", broadcaster_->value("DEAD_URL") + "download/tvlist.dat", limits, 0},
        {"trickling", "rate /download/tvlist.dat 2", url("/download/tvlist.dat"), limits, 100},
        {"too large", "", url("/download/tvlist.dat"), kit::HttpLimits {10, 30, 0, 100}, 0},
    };
    // Each case clears the previous rule and the pass count, then checks the failure three ways:
    // it returns false, it ends within 8 seconds, and it leaves no list file.
    for (const auto& c : cases) {
        broadcaster_->http("clear");
        if (!c.rule.empty()) {
            ASSERT_TRUE(broadcaster_->http(c.rule)) << c.what;
        }
        window_.eventPasses = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(FetchStationFile(0, c.address, file, c.limits)) << c.what;
        EXPECT_LT(tolvaro::testing::secondsSince(start), 8.0) << c.what;
        EXPECT_FALSE(fs::exists(file)) << c.what;
        // Only "trickling" requires 100 passes: it hangs until its two-second limit, and the
        // window must go on being serviced during that time.
        EXPECT_GE(window_.eventPasses, c.minEventPasses) << c.what;
    }
}

TEST_F(ComponentsTest, APictureIsPostedOnlyForALiveChannelAndAnEmptyAddressFetchesNothing) {
    ASSERT_TRUE(engineReady);
    // One stream stays live; the other is freed at once, so its handle is stale when the picture
    // arrives.
    const engine::Channel live = engine::streamCreatePush(48000, 2, 0);
    const engine::Channel freed = engine::streamCreatePush(48000, 2, 0);
    ASSERT_NE(live, 0u);
    ASSERT_TRUE(engine::streamFree(freed));
    // Selects the table row whose PictureUrl the download reads.
    CurrentKind = kRadioKind;
    CurrentStation = 3;
    StationTable.at(kRadioKind, 3).PictureUrl = broadcaster_->value("JPEG_URL");

    EXPECT_TRUE(DownloadStationFile(live));
    // A stale channel still gets true, because the fetch itself succeeded; only the post is
    // skipped, which is why exactly one picture is expected.
    EXPECT_TRUE(DownloadStationFile(freed));  // fetched, but nobody is told
    const std::vector<RecordingWindow::Picture> posted = window_.postedPictures();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].channel, live);
    EXPECT_EQ(fs::path(posted[0].path).parent_path(), fs::path(CacheFolder()));
    // The cached name is six characters plus ".jpg", ten in all, and it lives directly in
    // CacheFolder.
    EXPECT_EQ(fs::path(posted[0].path).filename().string().size(), 10u);  // hhnnss.jpg
    // The first two bytes are the start marker that every JPEG file begins with.
    EXPECT_EQ(readFile(posted[0].path).substr(0, 2), "\xFF\xD8");

    // The same through a worker thread recorded in ThreadSlots.
    ASSERT_TRUE(StartStationPictureDownload(live));
    // The threaded path posts a second picture for the same live channel; it is given up to 30 to
    // arrive.
    EXPECT_TRUE(tolvaro::testing::waitFor([&] { return window_.postedPictures().size() == 2; }, 30));

    // An empty address fails at once, both inline and when starting a worker.
    StationTable.at(kRadioKind, 3).PictureUrl = "";
    EXPECT_FALSE(DownloadStationFile(live));
    EXPECT_FALSE(StartStationPictureDownload(live));
    const std::string picture = broadcaster_->value("JPEG_URL");
    ASSERT_TRUE(broadcaster_->http("status " + picture.substr(picture.find('/', 7)) + " 404"));
    StationTable.at(kRadioKind, 3).PictureUrl = broadcaster_->value("JPEG_URL");
    EXPECT_FALSE(DownloadStationFile(live));
    // Neither failed attempt posted anything, so the count stays at 2.
    EXPECT_EQ(window_.postedPictures().size(), 2u);
    engine::streamFree(live);
}

TEST_F(ComponentsTest, OldPicturesAndLeftoversAreRemovedAndNothingElse) {
    TempDir cache;
    TempDir elsewhere;
    const auto now = std::chrono::system_clock::now();
    // Ages are set on the file clock, which last_write_time uses; RemoveOldPictures is given
    // system_clock time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(25);
    for (const char* name : {"101010.jpg", "radiolist.dat.part.AbC123", "note.jpg", "1234567.jpg", "tvlist.dat"}) {
        tolvaro::testing::writeFile(cache.path() / name, "x");
        fs::last_write_time(cache.path() / name, old);
    }
    tolvaro::testing::writeFile(cache.path() / "111111.jpg", "fresh");
    tolvaro::testing::writeFile(elsewhere.path() / "target.jpg", "keep");
    fs::create_symlink(elsewhere.path() / "target.jpg", cache.path() / "121212.jpg");
    // At the first call, only 101010.jpg and the .part leftover go, out of the five aged files.
    // note.jpg, 1234567.jpg and tvlist.dat are old but stay. 111111.jpg is fresh, and so is the
    // link.
    EXPECT_EQ(RemoveOldPictures(cache.path().string(), now), 2);  // the link is new, so it stays
    EXPECT_EQ(namesIn(cache.path()),
              (std::vector<std::string> {"111111.jpg", "121212.jpg", "1234567.jpg", "note.jpg", "tvlist.dat"}));
    // Forty-eight hours later, 111111.jpg and the link 121212.jpg are old enough, giving 2. The
    // file the link points to is untouched, so the link itself was removed rather than followed.
    EXPECT_EQ(RemoveOldPictures(cache.path().string(), now + std::chrono::hours(48)), 2);
    EXPECT_EQ(readFile(elsewhere.path() / "target.jpg"), "keep");
}

TEST_F(ComponentsTest, TheVideoEngineArchiveIsFetchedVerifiedAndExtractedWithProgress) {
    // Throttling the archive makes the progress bar pass through values between 0 and 100.
    ASSERT_TRUE(broadcaster_->http("rate " + broadcaster_->value("COMPONENT_PATH") + " 2000000"));
    const std::string destination = CacheFolder() + "/libmpv.zip";
    scaricacomponente(component(""), destination, true);
    EXPECT_TRUE(fs::is_regular_file(fs::path(DataFolder()) / "mpv" / "libmpv.so.2")) << logText();
    EXPECT_TRUE(window_.alerts.empty());
    // Two progress phases are expected: the download, titled with the address, then the
    // extraction, titled with the local archive path.
    ASSERT_EQ(window_.progressShown.size(), 2u);
    EXPECT_EQ(window_.progressShown[0].first, component("") + "|Downloading libmpv\r\nPlease wait...");
    EXPECT_EQ(window_.progressShown[1].first, destination + "|Extracting the files...");
    // Extraction progress must never go backwards.
    EXPECT_TRUE(std::is_sorted(window_.zipPercents.begin(), window_.zipPercents.end()));
    EXPECT_EQ(window_.zipFinished, 1);
    EXPECT_TRUE(std::any_of(window_.barValues.begin(), window_.barValues.end(), [](int p) { return p > 0 && p < 100; }));
    EXPECT_EQ(window_.barValues.back(), 100);
    EXPECT_NE(logText().find("Downloading " + destination + " completed in "), std::string::npos);
    EXPECT_NE(logText().find("Unzipfile " + destination), std::string::npos);
}

// Each failing case must leave neither the installed library nor the downloaded archive, and must
// raise exactly one alert that starts with the failure title, the message and the address.
TEST_F(ComponentsTest, UnverifiedOrUnwantedComponentsAreNeverInstalled) {
    const std::string destination = CacheFolder() + "/libmpv.zip";
    const fs::path engineFile = fs::path(DataFolder()) / "mpv" / "libmpv.so.2";
    const std::string pem = readFile(broadcaster_->value("COMPONENT_PUBKEY_PEM"));
    const struct {
        const char* what;
        std::string address;
        std::string key;
        std::string rule;
        bool alert;
    } cases[] = {
        {"signed by another key", component("BADSIG"), pem, "", true},
        {"no signature", component(""), pem, "status " + broadcaster_->value("COMPONENT_PATH") + ".sig 404", true},
        {"no key in this build", component(""), "", "", true},
        {"the archive is missing", url("/service/none.zip"), pem, "", true},
    };
    for (const auto& c : cases) {
        broadcaster_->http("clear");
        if (!c.rule.empty()) {
            ASSERT_TRUE(broadcaster_->http(c.rule));
        }
        // An empty key is set as-is, for the case labelled as having no key in the build.
        SetComponentPublicKey(c.key);
        window_.alerts.clear();
        fs::remove(destination);
        scaricacomponente(c.address, destination, true);
        EXPECT_FALSE(fs::exists(engineFile)) << c.what;
        EXPECT_FALSE(fs::exists(destination)) << c.what;  // nothing unverified is kept to be taken later
        ASSERT_EQ(window_.alerts.size(), 1u) << c.what;
        EXPECT_EQ(window_.alerts[0].rfind("Download failed|The download did not succeed:\r\n" + c.address, 0), 0u)
            << window_.alerts[0];
    }
    // None of these failures gets as far as extraction.
    EXPECT_TRUE(window_.zipFailures.empty());

    // A good archive with install off, or under an installer's name, is fetched and left alone.
    SetComponentPublicKey(pem);
    broadcaster_->http("clear");
    for (const std::string name : {"libmpv.zip", "vc_redist.x86.exe", "setup.MSI"}) {
        // The install flag is false only for libmpv.zip, so that archive is fetched but not
        // extracted. The two installer names get true and are still only fetched, with a log line
        // for setup.MSI.
        scaricacomponente(component(""), CacheFolder() + "/" + name, name != "libmpv.zip");
        EXPECT_TRUE(fs::exists(CacheFolder() + "/" + name)) << name;
        EXPECT_FALSE(fs::exists(engineFile)) << name;
    }
    EXPECT_NE(logText().find("Installer not started on this system: " + CacheFolder() + "/setup.MSI"),
              std::string::npos);
    // No case here started an extraction.
    EXPECT_EQ(window_.zipFinished, 0);
}

TEST_F(ComponentsTest, AnEscapingArchiveFailsWithItsMessageAndWritesNothingOutside) {
    const std::string destination = CacheFolder() + "/escape.ZIP";
    scaricacomponente(component("ESCAPE"), destination, true);
    ASSERT_EQ(window_.zipFailures.size(), 1u) << logText();
    // The failure names the archive, not the entry that tried to leave the target folder.
    EXPECT_EQ(window_.zipFailures[0], std::make_pair(std::string("ChilkatZip"), destination));
    // The extraction task still reports its end after failing.
    EXPECT_EQ(window_.zipFinished, 1);
    // Nothing may appear outside the data folder, and no partial mpv folder may be left inside it.
    EXPECT_FALSE(fs::exists(home_.path() / "tolvaro-escaped.txt"));
    EXPECT_FALSE(fs::exists(fs::path(DataFolder()) / "mpv"));
}

// Writes a one-entry archive, encrypted when password is given.
void makeZip(const fs::path& file, const std::string& password) {
    // Built with libzip; any failure aborts the calling test case through the gtest assertions.
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // static because libzip reads the buffer only when zip_close writes the archive, after this
    // scope would otherwise have ended.
    static const char data[] = "component";
    // sizeof data - 1 drops the terminating NUL, so the entry holds exactly "component", as the
    // extraction checks expect.
    zip_source_t* source = zip_source_buffer(archive, data, sizeof data - 1, 0);
    const zip_int64_t index = zip_file_add(archive, "mpv/readme.txt", source, 0);
    ASSERT_GE(index, 0);
    if (!password.empty()) {
        ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password.c_str()), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

TEST_F(ComponentsTest, ChilkatZipReportsEachFailureByItsMessage) {
    const fs::path locked = home_.path() / "locked.zip";
    const fs::path plain = home_.path() / "plain.zip";
    const fs::path notZip = home_.path() / "list.zip";
    makeZip(locked, "right");
    makeZip(plain, "");
    tolvaro::testing::writeFile(notZip, "not an archive");
    // The trailing slash is part of the target path handed to ChilkatZip.
    const std::string target = (home_.path() / "out").string() + "/";
    const std::string wrongPassword = locked.string() + "\r\nThe password of the archive is not correct.";
    const struct {
        const char* what;
        fs::path archive;
        std::string option, password;
        bool asynchronous;
        bool ok;
        std::string failure;  // the message text of 0x804E, empty for none
    } cases[] = {
        {"plain, blocking", plain, "", "", false, true, ""},
        {"plain, asynchronous", plain, "", "", true, true, ""},
        {"right password", locked, "", "right", false, true, ""},
        {"wrong password", locked, "", "wrong", true, false, wrongPassword},
        {"option skips the check; extraction fails", locked, "x", "wrong", false, false, locked.string()},
        {"no password for an encrypted entry", locked, "", "", false, false, locked.string()},
        {"not an archive", notZip, "", "", true, false, notZip.string()},
        {"missing", home_.path() / "none.zip", "", "", false, false, (home_.path() / "none.zip").string()},
    };
    for (const auto& c : cases) {
        window_.zipFailures.clear();
        window_.zipFinished = 0;
        // Clearing the output means a successful case can only pass through its own extraction.
        fs::remove_all(home_.path() / "out");
        EXPECT_EQ(ChilkatZip(c.archive.string(), target, c.option, c.password, c.asynchronous), c.ok) << c.what;
        if (c.failure.empty()) {
            EXPECT_TRUE(window_.zipFailures.empty()) << c.what;
            EXPECT_EQ(readFile(home_.path() / "out" / "mpv" / "readme.txt"), "component") << c.what;
        } else {
            ASSERT_EQ(window_.zipFailures.size(), 1u) << c.what;
            EXPECT_EQ(window_.zipFailures[0].first, "ChilkatZip");
            EXPECT_EQ(window_.zipFailures[0].second, c.failure) << c.what;
        }
        // Only an extraction that ran as a task reports its end.
        const bool ranAsTask = c.asynchronous && c.failure != wrongPassword && c.archive != notZip;
        EXPECT_EQ(window_.zipFinished, ranAsTask ? 1 : 0) << c.what;
    }
}

}  // namespace
}  // namespace tolvaro
