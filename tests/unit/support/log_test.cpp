#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log.h"
#include "support/log_redact.h"
#include "support_fixture.h"

namespace tolvaro {
namespace {

namespace fs = std::filesystem;
using testing::DataFolderTest;
using testing::LocalMoment;
using testing::readFile;
using testing::writeFile;

using LogTest = DataFolderTest;

TEST_F(LogTest, FolderAndFileNameFollowTheDataFolderAndTheLocalDate) {
    EXPECT_EQ(LogFolder(), temp_.path().string() + "/TolvaroPlayer/Debug/");
    EXPECT_EQ(LogFileName(LocalMoment(2026, 3, 5, 12, 0, 0)), "TolvaroPlayer_05_March_2026.txt");
    EXPECT_EQ(LogFileName(LocalMoment(2025, 12, 31, 23, 59, 59)), "TolvaroPlayer_31_December_2025.txt");
}

TEST_F(LogTest, LineIsLongTimeTabMessageCrLfAndMessagesStayUnchanged) {
    makeLogFolder();
    const auto when = LocalMoment(2026, 3, 5, 14, 3, 9);
    detail::LogLineAt(when, "hello");
    detail::LogLineAt(when, "");
    detail::LogLineAt(when, "first\r\nsecond");
    detail::LogLineAt(when, "caf\xC3\xA9");
    EXPECT_EQ(readFile(LogFolder() + "TolvaroPlayer_05_March_2026.txt"),
              "14:03:09\thello\r\n"
              "14:03:09\t\r\n"
              "14:03:09\tfirst\r\nsecond\r\n"
              "14:03:09\tcaf\xC3\xA9\r\n");
}

TEST(LogPasswords, AddressesKeepEverythingButThePassword) {
    const struct {
        const char* line;
        const char* logged;
    } cases[] = {
        {"cannot open http://dj:s3cret@radio.example:8000/live - error 2",
         "cannot open http://dj:***@radio.example:8000/live - error 2"},
        {"https://a:b@h/x and rtmp://u:p%40ss@[::1]:1935/app", "https://a:***@h/x and rtmp://u:***@[::1]:1935/app"},
        {"http://user:pa@ss@host?q=1", "http://user:***@host?q=1"},  // the last @ ends the password
        {"http://user@host/ http://host:8000/a@b", "http://user@host/ http://host:8000/a@b"},
        {"ends at the address http://u:p@h", "ends at the address http://u:***@h"},
        {"no address, a:b@c", "no address, a:b@c"},
        {"://:@", "://:***@"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HidePasswords(c.line), c.logged) << c.line;
    }
}

TEST_F(LogTest, APasswordInALoggedAddressNeverReachesTheFile) {
    makeLogFolder();
    detail::LogLineAt(LocalMoment(2026, 3, 5, 14, 3, 9), "Audio engine: cannot open http://dj:s3cret@127.0.0.1:1/ - error 2");
    EXPECT_EQ(readFile(LogFolder() + "TolvaroPlayer_05_March_2026.txt"),
              "14:03:09\tAudio engine: cannot open http://dj:***@127.0.0.1:1/ - error 2\r\n");
}

TEST_F(LogTest, CallsOnEitherSideOfMidnightWriteTwoFiles) {
    makeLogFolder();
    detail::LogLineAt(LocalMoment(2026, 2, 28, 23, 59, 59), "before");
    detail::LogLineAt(LocalMoment(2026, 3, 1, 0, 0, 0), "after");
    EXPECT_EQ(readFile(LogFolder() + "TolvaroPlayer_28_February_2026.txt"), "23:59:59\tbefore\r\n");
    EXPECT_EQ(readFile(LogFolder() + "TolvaroPlayer_01_March_2026.txt"), "00:00:00\tafter\r\n");
}

TEST_F(LogTest, LogLineWritesTodaysFileAndNothingWhenTheFolderIsMissing) {
    LogLine("lost");
    EXPECT_FALSE(fs::exists(LogFolder()));

    makeLogFolder();
    LogLine("kept");
    EXPECT_THAT(allLogText(), ::testing::MatchesRegex("[0-9]{2}:[0-9]{2}:[0-9]{2}\tkept\r\n"));
}

TEST_F(LogTest, LogFileIsPrivateToTheUser) {
    makeLogFolder();
    detail::LogLineAt(LocalMoment(2026, 3, 5, 1, 2, 3), "x");
    struct stat info {};
    ASSERT_EQ(stat((LogFolder() + "TolvaroPlayer_05_March_2026.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Many threads, long lines: every line must come out whole, exactly once.
TEST_F(LogTest, ConcurrentLinesNeverInterleave) {
    makeLogFolder();
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    const auto when = LocalMoment(2026, 3, 5, 10, 0, 0);
    const auto message = [](int thread, int line) {
        return "T" + std::to_string(thread) + "-" + std::to_string(line) + "-" +
               std::string(200 + thread * 50, static_cast<char>('a' + thread));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                detail::LogLineAt(when, message(t, i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    const std::string text = readFile(LogFolder() + "TolvaroPlayer_05_March_2026.txt");
    std::map<std::string, int> seen;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        const std::string line = text.substr(start, end - start);
        ASSERT_EQ(line.rfind("10:00:00\t", 0), 0u) << line.substr(0, 40);
        ++seen[line.substr(9)];
        start = end + 2;
    }
    EXPECT_EQ(start, text.size());
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            EXPECT_EQ(seen[message(t, i)], 1);
        }
    }
}

void setModified(const std::string& path, std::chrono::system_clock::time_point modified) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(modified);
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class PruneTest : public DataFolderTest {
protected:
    // A file in the log folder whose modification time is the given moment.
    std::string fileAt(const std::string& name, std::chrono::system_clock::time_point modified) const {
        const std::string path = LogFolder() + name;
        writeFile(path, "old");
        setModified(path, modified);
        return path;
    }
};

TEST_F(PruneTest, DeletesFilesMoreThanSevenCalendarDaysOld) {
    makeLogFolder();
    const auto now = LocalMoment(2026, 3, 10, 0, 30, 0);
    // Calendar days count, not hours: late on the 2nd is 8 days ago, early on the 3rd is 7.
    const std::string eightDays = fileAt("TolvaroPlayer_02_March_2026.txt", LocalMoment(2026, 3, 2, 23, 59, 0));
    const std::string sevenDays = fileAt("TolvaroPlayer_03_March_2026.txt", LocalMoment(2026, 3, 3, 0, 0, 1));
    const std::string readOnly = fileAt("notes.bak", LocalMoment(2026, 1, 1, 12, 0, 0));
    chmod(readOnly.c_str(), 0444);
    const std::string future = fileAt("future.txt", LocalMoment(2026, 4, 1, 12, 0, 0));
    fs::create_directory(LogFolder() + "old-folder");
    setModified(LogFolder() + "old-folder", LocalMoment(2025, 1, 1, 0, 0, 0));

    detail::PruneDebugLogsAt(now);

    EXPECT_FALSE(fs::exists(eightDays));
    EXPECT_FALSE(fs::exists(readOnly));
    EXPECT_TRUE(fs::exists(sevenDays));
    EXPECT_TRUE(fs::exists(future));
    EXPECT_TRUE(fs::is_directory(LogFolder() + "old-folder"));
}

TEST_F(PruneTest, PrepareCreatesAMissingFolderOrPrunesAnExistingOne) {
    fs::create_directories(temp_.path() / "TolvaroPlayer");
    EXPECT_TRUE(PrepareDebugLog());
    EXPECT_TRUE(fs::is_directory(LogFolder()));

    const std::string old = fileAt("old.txt", std::chrono::system_clock::now() - std::chrono::hours(24 * 30));
    const std::string fresh = fileAt("fresh.txt", std::chrono::system_clock::now());
    EXPECT_TRUE(PrepareDebugLog());
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh));
}

TEST_F(PruneTest, PrepareCreatesOnlyOneLevel) {
    // The data folder itself is missing: start-up creates it earlier, not the log.
    EXPECT_FALSE(PrepareDebugLog());
    EXPECT_FALSE(fs::exists(LogFolder()));
}

}  // namespace
}  // namespace tolvaro
