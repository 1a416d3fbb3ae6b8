#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/lang_text.h"
#include "support/log.h"
#include "support_fixture.h"

namespace tolvaro {
namespace {

namespace fs = std::filesystem;
using testing::DataFolderTest;
using testing::TempDir;
using testing::writeFile;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(RemoveFile, DeletesPlainAndReadOnlyFilesAndIgnoresMissingOnes) {
    TempDir temp;
    const fs::path plain = temp.path() / "plain.txt";
    const fs::path readOnly = temp.path() / "locked.txt";
    writeFile(plain, "x");
    writeFile(readOnly, "x");
    chmod(readOnly.c_str(), 0444);

    EXPECT_EQ(RemoveFile(plain), "");
    EXPECT_EQ(RemoveFile(readOnly), "");
    EXPECT_EQ(RemoveFile((temp.path() / "missing.txt").string()), "");
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_FALSE(fs::exists(readOnly));
}

TEST(RemoveFile, RemovesALinkButNotItsTarget) {
    TempDir temp;
    const fs::path target = temp.path() / "target.txt";
    const fs::path link = temp.path() / "link.txt";
    writeFile(target, "x");
    chmod(target.c_str(), 0444);
    fs::create_symlink(target, link);

    EXPECT_EQ(RemoveFile(link), "");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(modeOf(target), 0444u);
}

TEST(RemoveFile, ReportsAFailureWithTheLanguageText) {
    TempDir temp;
    const std::string saved = LangText[573];
    LangText[573] = "  The file could not be deleted:  ";
    const fs::path folder = temp.path() / "a-folder";
    fs::create_directory(folder);

    const std::string report = RemoveFile(folder);

    LangText[573] = saved;
    EXPECT_EQ(report, "The file could not be deleted:\r\n" + folder.string() +
                          "\r\n - Err.Number = 75 - Path/File access error - Err.LastDllError = 0x15 Is a directory");
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(ClearReadOnly, GivesTheOwnerWriteAccessOnlyWhenNoWriteBitIsSet) {
    TempDir temp;
    const fs::path locked = temp.path() / "locked";
    const fs::path groupWritable = temp.path() / "group";
    writeFile(locked, "x");
    writeFile(groupWritable, "x");
    chmod(locked.c_str(), 0444);
    chmod(groupWritable.c_str(), 0464);

    ClearReadOnly(locked);
    ClearReadOnly(groupWritable);
    ClearReadOnly((temp.path() / "missing").string());

    EXPECT_EQ(modeOf(locked), 0644u);
    EXPECT_EQ(modeOf(groupWritable), 0464u);
}

TEST(FolderExists, TestsAndCreatesOneLevel) {
    TempDir temp;
    const fs::path file = temp.path() / "file";
    writeFile(file, "x");
    const fs::path fresh = temp.path() / "fresh";
    const fs::path deep = temp.path() / "missing" / "child";

    EXPECT_TRUE(FolderExists(temp.path().string(), false));
    EXPECT_TRUE(FolderExists(temp.path().string() + "/", false));
    EXPECT_FALSE(FolderExists(file, false));
    EXPECT_FALSE(FolderExists(file, true));
    EXPECT_FALSE(FolderExists(fresh, false));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(FolderExists(fresh, true));
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(modeOf(fresh) & 0077, 0u);
    EXPECT_FALSE(FolderExists(deep, true));
    EXPECT_FALSE(fs::exists(deep.parent_path()));
}

using SHCreateDirectoryExTest = DataFolderTest;

TEST_F(SHCreateDirectoryExTest, CreatesEveryLevelAndLogsWhenNothingWasCreated) {
    makeLogFolder();
    const std::string deep = (temp_.path() / "a" / "b" / "c").string();
    const std::string underFile = (temp_.path() / "file" / "sub").string();
    writeFile(temp_.path() / "file", "x");

    EXPECT_EQ(SHCreateDirectoryEx(deep), 0);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(modeOf(temp_.path() / "a") & 0077, 0u);
    EXPECT_EQ(allLogText(), "");

    EXPECT_EQ(SHCreateDirectoryEx(deep + "/"), EEXIST);
    EXPECT_EQ(SHCreateDirectoryEx(underFile), ENOTDIR);
    const std::string log = allLogText();
    EXPECT_NE(log.find("\tError on SHCreateDirectoryEx " + deep + "/ - 17\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tError on SHCreateDirectoryEx " + underFile + " - 20\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tolvaro
