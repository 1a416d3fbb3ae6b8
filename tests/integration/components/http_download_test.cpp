// Downloads of the station lists from the local broadcaster's web server.
#include <gtest/gtest.h>

#include <string>

#include "broadcaster.h"
#include "components/http_download.h"
#include "testing.h"

namespace tolvaro {
namespace {

using testing::Broadcaster;

// The user agent sent with every request in these tests.
constexpr const char* kAgent = "TOLVAROPLAYER/1.0.0.1";

// Uses the shared broadcaster, and a fresh TempDir per test for the downloaded files.
class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        broadcaster_ = &Broadcaster::shared();
        ASSERT_TRUE(broadcaster_->ok()) << "the broadcaster did not come up";
    }
    Broadcaster* broadcaster_ = nullptr;
    testing::TempDir dir_;
};

TEST_F(HttpDownloadTest, FetchesAListWithStatus200) {
    const auto file = dir_.path() / "radiolist.dat";
    // Streams the station list served by the broadcaster into a file and reports whether it
    // transferred and which HTTP status came back.
    const DownloadResult result = DownloadToFile(broadcaster_->value("RADIOLIST_URL"), file.string(), kAgent);
    EXPECT_TRUE(result.transferred);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(testing::readFile(file).rfind("\"TOLVARO RADIO\",", 0), 0u);
}

// A 404 is reported through status; transferred is not checked, because the transfer itself may
// succeed.
TEST_F(HttpDownloadTest, ReportsWhatTheServerAnswersAndRefusesOtherSchemes) {
    const auto file = (dir_.path() / "list.dat").string();
    const DownloadResult missing =
        DownloadToFile(broadcaster_->value("HTTP_URL") + "/download/no-such-list.dat", file, kAgent);
    EXPECT_EQ(missing.status, 404);  // the transfer itself may succeed: the status tells

    // Non-HTTP schemes, a malformed address and an empty string are all turned away before any
    // transfer, giving transferred false and status 0.
    for (const std::string url : {"file:///etc/hostname", "ftp://127.0.0.1/radiolist.dat", "not an address", ""}) {
        const DownloadResult refused = DownloadToFile(url, file, kAgent);
        EXPECT_FALSE(refused.transferred) << url;
        EXPECT_EQ(refused.status, 0) << url;
    }
}

TEST_F(HttpDownloadTest, AServerThatRefusesGivesNoTransfer) {
    // The refuse fault goes through the proxy address and is switched off straight after the call,
    // before any check, so later tests find a working proxy.
    ASSERT_TRUE(broadcaster_->fault("refuse on", "http"));
    const DownloadResult result = DownloadToFile(broadcaster_->value("HTTP_PROXY_URL") + "/download/radiolist.dat",
                                                 (dir_.path() / "radiolist.dat").string(), kAgent);
    broadcaster_->fault("refuse off", "http");
    EXPECT_FALSE(result.transferred);
    EXPECT_EQ(result.status, 0);
}

// The destination's parent folder does not exist and is not created, so the write fails and no
// transfer is reported.
TEST_F(HttpDownloadTest, AFolderThatCannotBeWrittenGivesNoTransfer) {
    const DownloadResult result = DownloadToFile(broadcaster_->value("RADIOLIST_URL"),
                                                 (dir_.path() / "missing-folder" / "radiolist.dat").string(), kAgent);
    EXPECT_FALSE(result.transferred);
}

}  // namespace
}  // namespace tolvaro
