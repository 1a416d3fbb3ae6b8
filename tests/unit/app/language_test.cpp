#include "app/language.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "testing.h"

namespace tolvaro {
namespace {

using testing::TempDir;
using testing::writeFile;

struct ReadCase {
    const char* name;
    std::string bytes;
    std::map<int, std::string> entries;  // every other entry must be empty
};

class ReadLanguageFileTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadLanguageFileTest, FillsEntriesByLineNumber) {
    const ReadCase& c = GetParam();
    TempDir dir;
    writeFile(dir.path() / "Test.lng", c.bytes);
    LanguageTable table;
    table.fill("stale");  // texts of an earlier read must not survive
    ASSERT_TRUE(ReadLanguageFile(dir.path() / "Test.lng", table));
    for (int k = 0; k < kLangTextCount; ++k) {
        const auto expected = c.entries.find(k);
        EXPECT_EQ(table[k], expected == c.entries.end() ? "" : expected->second) << "entry " << k;
    }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLanguageFileTest,
    ::testing::Values(
        ReadCase{"CrLfAndLoneLfBothEndLines", "zero\r\none\ntwo\r\nlast without end",
                 {{0, "zero"}, {1, "one"}, {2, "two"}, {3, "last without end"}}},
        ReadCase{"BlankLinesKeepTheNumbering", "a\r\n\r\n    \r\nd\r\n",
                 {{0, "a"}, {3, "d"}}},
        ReadCase{"OnlySpacesAreTrimmed", "   two  words   \r\n\tx\t\r\n",
                 {{0, "two  words"}, {1, "\tx\t"}}},
        ReadCase{"NulEndsTheEntry", "ab\0cd  \r\n  \0word\r\nnext\r\n"s,
                 {{0, "ab"}, {2, "next"}}},
        ReadCase{"ByteOrderMarkStaysInEntryZero", "\xEF\xBB\xBFOK\r\nsecond\r\n",
                 {{0, "\xEF\xBB\xBFOK"}, {1, "second"}}},
        ReadCase{"InvalidUtf8BecomesUnderscore",
                 "caf\xC3\xA8\r\ncaf\xE8\r\n\xED\xA0\x80!\r\n\xF0\x9F\x8E\xB5\r\n",
                 {{0, "caf\xC3\xA8"}, {1, "caf_"}, {2, "___!"}, {3, "\xF0\x9F\x8E\xB5"}}},
        ReadCase{"EmptyFile", "", {}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ReadLanguageFile, ReadsAtMost2001Lines) {
    TempDir dir;
    std::string bytes;
    for (int k = 0; k <= kLangTextCount; ++k) {  // one line more than the table holds
        bytes += "line " + std::to_string(k) + "\r\n";
    }
    writeFile(dir.path() / "Long.lng", bytes);
    LanguageTable table;
    ASSERT_TRUE(ReadLanguageFile(dir.path() / "Long.lng", table));
    for (int k = 0; k < kLangTextCount; ++k) {
        ASSERT_EQ(table[k], "line " + std::to_string(k));
    }
}

struct ChooseCase {
    const char* name;
    std::set<std::string> files;  // present in the folder
    std::string language;
    std::string chosen;
    bool readable;
};

class ChooseLanguageFileTest : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseLanguageFileTest, PicksTheUsersFileOrEnglish) {
    const ChooseCase& c = GetParam();
    TempDir dir;
    for (const auto& file : c.files) {
        writeFile(dir.path() / file, file + "\r\n");
    }
    const auto chosen = ChooseLanguageFile(dir.path(), c.language);
    EXPECT_EQ(chosen, dir.path() / c.chosen);
    LanguageTable table;
    table[0] = "untouched";
    EXPECT_EQ(ReadLanguageFile(chosen, table), c.readable);
    EXPECT_EQ(table[0], c.readable ? c.chosen : "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChooseLanguageFileTest,
    ::testing::Values(
        ChooseCase{"UsersLanguage", {"English.lng", "Italian.lng"}, "Italian", "Italian.lng", true},
        ChooseCase{"UsersLanguageWithoutEnglish", {"Italian.lng"}, "Italian", "Italian.lng", true},
        ChooseCase{"FallbackToEnglish", {"English.lng"}, "German", "English.lng", true},
        ChooseCase{"NoLanguageName", {"English.lng", ".lng"}, "", "English.lng", true},
        ChooseCase{"NeitherFile", {"French.lng"}, "Italian", "English.lng", false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A file of the user's language that is there but cannot be read counts as missing: English is
// read instead. /proc/self/mem opens but fails every read at its start, as a damaged disk would.
TEST(ReadUsersLanguage, AnUnreadableFileFallsBackToEnglish) {
    TempDir dir;
    writeFile(dir.path() / "English.lng", "English\r\n");
    std::filesystem::create_symlink("/proc/self/mem", dir.path() / "Italian.lng");
    writeFile(dir.path() / "German.lng", "Deutsch\r\n");
    std::filesystem::permissions(dir.path() / "German.lng", std::filesystem::perms::none);
    const bool privileged = ::geteuid() == 0;  // reads a file of any permissions
    const struct {
        const char* language;
        std::string entry0;
    } cases[] = {{"Italian", "English"}, {"German", privileged ? "Deutsch" : "English"}, {"French", "English"}};
    for (const auto& c : cases) {
        LanguageTable table;
        EXPECT_TRUE(ReadUsersLanguage(dir.path(), c.language, table)) << c.language;
        EXPECT_EQ(table[0], c.entry0) << c.language;
    }

    std::filesystem::remove(dir.path() / "English.lng");
    std::filesystem::create_symlink("/proc/self/mem", dir.path() / "English.lng");
    LanguageTable table;
    table[0] = "untouched";
    EXPECT_FALSE(ReadUsersLanguage(dir.path(), "Italian", table));
    EXPECT_EQ(table[0], "untouched");
}

// The shipped files: CR LF text of exactly 2001 lines, a text at every number the program uses
// and nothing anywhere else (a text on a wrong line would show up in the wrong place).
TEST(LanguageFolder, BesideTheProgramFirstThenTheInstalledTree) {
    TempDir root;
    const std::filesystem::path bin = root.path() / "opt" / "x" / "bin";
    const std::filesystem::path installed = root.path() / "opt" / "x" / "share" / "tolvaroplayer" / "Languages";
    std::filesystem::create_directories(bin);
    // Neither exists: the installed tree's folder is named, so the missing file's message names it.
    EXPECT_EQ(LanguageFolder(bin), installed);
    std::filesystem::create_directories(installed);
    EXPECT_EQ(LanguageFolder(bin), installed);
    // A build tree has the files beside the program; they win.
    std::filesystem::create_directories(bin / "Languages");
    EXPECT_EQ(LanguageFolder(bin), bin / "Languages");
    // A file of that name is not a folder of language files.
    std::filesystem::remove(bin / "Languages");
    writeFile(bin / "Languages", "x");
    EXPECT_EQ(LanguageFolder(bin), installed);
}

TEST(ShippedLanguageFiles, HaveATextAtEveryUsedNumberAndNowhereElse) {
    const std::set<int> used(kLangTextUsed.begin(), kLangTextUsed.end());
    for (const char* name : {"English.lng", "Italian.lng"}) {
        SCOPED_TRACE(name);
        const auto path = testing::sourceDir() / "Languages" / name;
        const std::string bytes = testing::readFile(path);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), kLangTextCount);
        std::size_t crLf = 0;
        for (auto at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
            ++crLf;
        }
        EXPECT_EQ(crLf, static_cast<std::size_t>(kLangTextCount));
        EXPECT_TRUE(bytes.ends_with("\r\n"));
        EXPECT_EQ(bytes.find('_'), std::string::npos);  // so a "_" in a text means a decoding fault

        LanguageTable table;
        ASSERT_TRUE(ReadLanguageFile(path, table));
        for (int k = 0; k < kLangTextCount; ++k) {
            EXPECT_EQ(table[k].empty(), !used.contains(k)) << "entry " << k;
            EXPECT_EQ(table[k].find('_'), std::string::npos) << "entry " << k;
        }
    }
}

// The whole loader in a fresh process, so that the locale it sets up affects no other test: the
// language name Qt reports must match the file names beside the program.
void loadWithLocaleAndPrint(const char* locale, int entry) {
    setenv("LC_ALL", locale, 1);
    const bool loaded = LoadLanguage();
    std::cerr << "[" << LangText[entry] << "]" << std::endl;
    std::exit(loaded ? 0 : 1);
}

TEST(LoadLanguageDeathTest, ReadsTheUsersLanguageBesideTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadWithLocaleAndPrint("it_IT.UTF-8", 1048), ::testing::ExitedWithCode(0),
                "\\[Stazioni radio\\]");
    EXPECT_EXIT(loadWithLocaleAndPrint("de_DE.UTF-8", 1048), ::testing::ExitedWithCode(0),
                "\\[Radio stations\\]");
}

}  // namespace
}  // namespace tolvaro
