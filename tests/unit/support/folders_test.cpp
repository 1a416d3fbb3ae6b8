#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/folders.h"
#include "support_fixture.h"

namespace tolvaro {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

TEST(Folders, ProgramFolderHoldsTheRunningExecutable) {
    const std::string folder = ProgramFolder();
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(fs::exists(fs::path(folder) / "unit_support"));
}

TEST(Folders, FollowTheXdgVariablesAndFallBackToHome) {
    TempDir home;
    const std::string base = home.path().string();
    const ScopedEnv homeVar("HOME", base);
    struct Case {
        std::optional<std::string> data, cache;
        std::string expectedData, expectedCache;
    };
    const Case cases[] = {
        {"/srv/data", "/srv/cache", "/srv/data/TolvaroPlayer", "/srv/cache/TolvaroPlayer"},
        {"/srv/data/", "/srv/cache//", "/srv/data/TolvaroPlayer", "/srv/cache/TolvaroPlayer"},
        {std::nullopt, std::nullopt, base + "/.local/share/TolvaroPlayer", base + "/.cache/TolvaroPlayer"},
        // Relative values are not valid for these variables and are ignored.
        {"relative", "", base + "/.local/share/TolvaroPlayer", base + "/.cache/TolvaroPlayer"},
    };
    for (const Case& c : cases) {
        const ScopedEnv data("XDG_DATA_HOME", c.data);
        const ScopedEnv cache("XDG_CACHE_HOME", c.cache);
        EXPECT_EQ(DataFolder(), c.expectedData);
        EXPECT_EQ(CacheFolder(), c.expectedCache);
    }
}

TEST(Folders, EnsureUserFoldersCreatesPrivateFolders) {
    TempDir root;
    const ScopedEnv data("XDG_DATA_HOME", (root.path() / "deep" / "data").string());
    const ScopedEnv cache("XDG_CACHE_HOME", (root.path() / "cache").string());

    EXPECT_TRUE(EnsureUserFolders());
    EXPECT_TRUE(EnsureUserFolders());

    for (const fs::path& folder : {root.path() / "deep", root.path() / "deep" / "data" / "TolvaroPlayer",
                                  root.path() / "cache" / "TolvaroPlayer"}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST(Folders, EnsureUserFoldersFailsWhenAFileIsInTheWay) {
    TempDir root;
    testing::writeFile(root.path() / "blocked", "x");
    const ScopedEnv data("XDG_DATA_HOME", (root.path() / "blocked").string());
    const ScopedEnv cache("XDG_CACHE_HOME", (root.path() / "cache").string());
    EXPECT_FALSE(EnsureUserFolders());
}

}  // namespace
}  // namespace tolvaro
