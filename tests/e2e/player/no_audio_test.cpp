// The real program on a machine whose sound output cannot be opened.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "testing.h"

namespace tolvaro::e2e {
namespace {

TEST(PlayerWithoutSound, EndsWithOneLineOnStandardErrorAndInTheLog) {
    testing::TempDir home;
    const std::filesystem::path errors = home.path() / "stderr.txt";
    // A private runtime folder keeps the toolkit from warning about a missing one.
    const std::filesystem::path runtime = home.path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string command =
        "env XDG_DATA_HOME=" + Quoted((home.path() / "data").string()) +
        " XDG_CACHE_HOME=" + Quoted((home.path() / "cache").string()) +
        " XDG_CONFIG_HOME=" + Quoted((home.path() / "config").string()) +
        " XDG_RUNTIME_DIR=" + Quoted(runtime.string()) +
        " SDL_AUDIODRIVER=no-such-driver QT_QPA_PLATFORM=offscreen timeout 60 " +
        Quoted(TOLVARO_PLAYER_BINARY) + " 2>" + Quoted(errors.string()) + " >/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(WEXITSTATUS(status), 124) << "the program did not end";

    const std::string said = testing::readFile(errors);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;  // one line
    const std::string line = said.substr(0, said.size() - 1);
    EXPECT_NE(line.find("audio output"), std::string::npos) << line;

    // The same line is in the debug log.
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / "data" / "TolvaroPlayer" / "Debug")) {
        log += testing::readFile(entry.path());
    }
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tolvaro::e2e
