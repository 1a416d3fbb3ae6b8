// The kit's HTTP object against the local broadcaster's web server.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "broadcaster.h"
#include "kit/http.h"
#include "testing.h"

namespace tolvaro::kit {
namespace {

namespace fs = std::filesystem;
using tolvaro::testing::Broadcaster;

// The user agent every fixture's Http object sends; SetUp sets it before any test calls Download.
constexpr const char* kAgent = "TOLVAROPLAYER/1.0.0.1";

// Each test gets a fresh temporary folder and Http object, while the broadcaster is shared by all
// tests, so any server-side override a test sets must be undone in TearDown.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Broadcaster::shared() hands back one instance for every test; only a pointer to it is
        // kept.
        broadcaster_ = &Broadcaster::shared();
        // An ASSERT failing in SetUp skips the test body, so no test runs against a server that is
        // down.
        ASSERT_TRUE(broadcaster_->ok()) << "the broadcaster did not come up";
        http_.UserAgent = kAgent;
    }
    // TearDown runs even after a failed expectation, so a "rate" or "status" override set by one
    // test never reaches the next.
    void TearDown() override { broadcaster_->http("clear"); }
    // Appends path to the server's base address with no separator added, so the path must start
    // with a slash, as in "/download/tvlist.dat".
    std::string url(const std::string& path) const { return broadcaster_->value("HTTP_URL") + path; }
    // Only the destination may be left in the folder: no partial files beside it.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Not recursive, and in directory order; the comparisons below hold at most one name, so
        // that order does not matter.
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            out.push_back(entry.path().filename().string());
        }
        return out;
    }

    Broadcaster* broadcaster_ = nullptr;
    tolvaro::testing::TempDir dir_;
    Http http_;
};

TEST_F(HttpTest, FetchesAListWithStatus200AndTheSwitchesSet) {
    // Turns both switches off, so this test shows that a plain, uncompressed download still
    // succeeds with status 200.
    http_.FetchFromCache = false;
    http_.AllowGzip = false;
    const auto file = dir_.path() / "radiolist.dat";
    EXPECT_TRUE(http_.Download(broadcaster_->value("RADIOLIST_URL"), file.string()));
    EXPECT_EQ(http_.LastStatus(), 200);
    EXPECT_EQ(http_.LastErrorText(), "");
    // rfind from position 0 is a starts-with test: it returns 0 only when the file begins with the
    // list's header.
    EXPECT_EQ(tolvaro::testing::readFile(file).rfind("\"TOLVARO RADIO\",", 0), 0u);
    EXPECT_EQ(names(), std::vector<std::string> {"radiolist.dat"});
}

TEST_F(HttpTest, AnAnswerOtherThan200FailsAndLeavesTheOldFileAlone) {
    const auto file = dir_.path() / "tvlist.dat";
    // This old content is the marker that each failed download below must leave untouched.
    tolvaro::testing::writeFile(file, "old list");
    const struct {
        int code;
        const char* reason;
    } cases[] = {{404, "Not Found"}, {500, "Internal Server Error"}, {503, "Service Unavailable"}};
    for (const auto& c : cases) {
        // The status is overridden for this one path on the server, and each case replaces the one
        // before it.
        ASSERT_TRUE(broadcaster_->http("status /download/tvlist.dat " + std::to_string(c.code)));
        EXPECT_FALSE(http_.Download(url("/download/tvlist.dat"), file.string())) << c.code;
        EXPECT_EQ(http_.LastStatus(), c.code);
        EXPECT_EQ(http_.LastStatusText(), c.reason);
        // The error text must carry the numeric code, for example "503".
        EXPECT_NE(http_.LastErrorText().find(std::to_string(c.code)), std::string::npos);
        EXPECT_EQ(tolvaro::testing::readFile(file), "old list") << c.code;
    }
    EXPECT_EQ(names(), std::vector<std::string> {"tvlist.dat"});
}

TEST_F(HttpTest, OnlyHttpAndHttpsAddressesAreFetched) {
    const auto file = (dir_.path() / "list.dat").string();
    // Every non-HTTP scheme, free text and the empty string must fail with status 0 and a
    // non-empty error text.
    for (const std::string address : {"file:///etc/hostname", "ftp://127.0.0.1/radiolist.dat",
                                      "gopher://127.0.0.1/", "not an address", ""}) {
        EXPECT_FALSE(http_.Download(address, file)) << address;
        EXPECT_EQ(http_.LastStatus(), 0) << address;
        EXPECT_NE(http_.LastErrorText(), "") << address;
    }
    // A refused address creates no file at all, not even an empty one.
    EXPECT_TRUE(names().empty());
}

TEST_F(HttpTest, RefusedTrickledAndOversizedAnswersFailWithinTheirLimits) {
    const auto file = (dir_.path() / "radiolist.dat").string();
    // This caps the whole transfer at 2 seconds, and the trickle case below depends on it.
    http_.Limits.totalSeconds = 2;

    ASSERT_TRUE(broadcaster_->fault("refuse on", "http"));
    // The refusal is tried through HTTP_PROXY_URL, and the fault is switched off straight after so
    // the later cases reach the server.
    EXPECT_FALSE(http_.Download(broadcaster_->value("HTTP_PROXY_URL") + "/download/radiolist.dat", file));
    broadcaster_->fault("refuse off", "http");
    // Status 0: no HTTP answer was recorded for the refused connection.
    EXPECT_EQ(http_.LastStatus(), 0);

    // Two bytes a second never stalls, so only the total limit ends it.
    ASSERT_TRUE(broadcaster_->http("rate /download/radiolist.dat 2"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(http_.Download(url("/download/radiolist.dat"), file));
    // With the 2-second total limit, the call should return well inside 10 seconds; a 2 bytes/s
    // trickle would otherwise keep going far longer.
    EXPECT_LT(tolvaro::testing::secondsSince(start), 10.0);
    // The rate is cleared here so that the size limit alone causes the next failure.
    broadcaster_->http("clear");

    // At 100 bytes the list is too big, so the download fails, and the message must name this
    // limit.
    http_.Limits.maxBytes = 100;
    EXPECT_FALSE(http_.Download(url("/download/radiolist.dat"), file));
    EXPECT_NE(http_.LastErrorText().find("larger than 100"), std::string::npos) << http_.LastErrorText();
    // None of the three failures left a final or partial file behind.
    EXPECT_TRUE(names().empty());
}

TEST_F(HttpTest, ALinkPlantedAtTheDestinationIsReplacedNotFollowed) {
    tolvaro::testing::TempDir elsewhere;
    const auto victim = elsewhere.path() / "victim.txt";
    tolvaro::testing::writeFile(victim, "keep me");
    const auto file = dir_.path() / "radiolist.dat";
    // The destination starts out as a link to a file outside the test folder.
    fs::create_symlink(victim, file);
    EXPECT_TRUE(http_.Download(broadcaster_->value("RADIOLIST_URL"), file.string()));
    // A plain file now stands in place of the link, and the file it pointed to still holds its old
    // text.
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(tolvaro::testing::readFile(victim), "keep me");
}

TEST_F(HttpTest, AFileThatCannotBeWrittenWholeIsNotTaken) {
    // A file-size limit stands in for a full disk: writes fail part-way with EFBIG.
    const auto file = dir_.path() / "radiolist.dat";
    // The old limit is saved so it can be restored straight after the download, before anything
    // else is written.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // If SIGXFSZ is not ignored, a write past the limit kills the process; ignored, the write
    // fails with EFBIG and Download sees the error.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered to 64 bytes, below the list's size; the hard limit stays as
    // it was, so restoring needs no extra privilege.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = http_.Download(broadcaster_->value("RADIOLIST_URL"), file.string());
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_NE(http_.LastErrorText().find("Cannot write"), std::string::npos) << http_.LastErrorText();
    // The partly written file is removed as well.
    EXPECT_TRUE(names().empty());

    // A destination inside a folder that does not exist also fails.
    EXPECT_FALSE(http_.Download(broadcaster_->value("RADIOLIST_URL"), (dir_.path() / "no" / "x.dat").string()));
}

TEST_F(HttpTest, AnAsynchronousDownloadReportsItsProgressFrom0To100) {
    // Slowed down so that the progress can be seen between the ends.
    const std::string path = broadcaster_->value("COMPONENT_PATH");
    // At 400000 bytes a second the transfer spans several polls, so progress values between 0 and
    // 100 can be seen.
    ASSERT_TRUE(broadcaster_->http("rate " + path + " 400000"));
    const auto file = dir_.path() / "libmpv.zip";
    http_.FetchFromCache = false;
    http_.AllowGzip = false;
    // The returned task does not start until Run is called: until then it reports unfinished and 0
    // percent.
    std::unique_ptr<Task> task = http_.DownloadAsync(url(path), file.string());
    EXPECT_FALSE(task->Finished());
    EXPECT_EQ(task->PercentDone(), 0);
    ASSERT_TRUE(task->Run());
    // A second Run on a task that has already started returns false.
    EXPECT_FALSE(task->Run());
    std::vector<int> seen;
    // Each poll records the current percentage until the task finishes or the time limit of 120
    // runs out.
    ASSERT_TRUE(tolvaro::testing::waitFor([&] {
        seen.push_back(task->PercentDone());
        return task->Finished();
    }, 120));
    EXPECT_TRUE(task->TaskSuccess()) << http_.LastErrorText();
    EXPECT_EQ(task->PercentDone(), 100);
    EXPECT_EQ(http_.LastStatus(), 200);
    // Sorted means progress never went backwards between polls, and any_of demands at least one
    // value strictly between 0 and 100.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }));
    EXPECT_GT(fs::file_size(file), 0u);
}

TEST_F(HttpTest, DestroyingAnUnfinishedTaskStopsTheTransfer) {
    ASSERT_TRUE(broadcaster_->http("rate /download/radiolist.dat 2"));
    const auto start = std::chrono::steady_clock::now();
    {
        // The task exists only inside this block, so it is destroyed while the 2 bytes/s transfer
        // is still running.
        std::unique_ptr<Task> task = http_.DownloadAsync(url("/download/radiolist.dat"),
                                                         (dir_.path() / "radiolist.dat").string());
        ASSERT_TRUE(task->Run());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // No total limit is set here, so finishing inside 5 seconds shows that destroying the task
    // stopped the transfer rather than waiting for it to end.
    EXPECT_LT(tolvaro::testing::secondsSince(start), 5.0);
    // The stopped transfer leaves no file behind.
    EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace tolvaro::kit
