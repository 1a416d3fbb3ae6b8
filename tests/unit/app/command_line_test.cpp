/*
 * Checks AnswerCommandLine against a table of argument lists. No answer means the program should
 * start normally. An answer carries status 0 and text ending in a newline. The version text is the
 * product name, a space and the file version. The help text begins with "Usage: tolvaroplayer" and
 * names --version.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "build_info.h"

namespace tolvaro {
namespace {

enum class Expect { Run, Help, Version };

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    Expect expect;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersOnlyItsOwnOptions) {
    const CommandLineCase& c = GetParam();
    const std::optional<CommandLineAnswer> answer = AnswerCommandLine(c.arguments);
    if (c.expect == Expect::Run) {
        EXPECT_FALSE(answer.has_value());
        return;
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 0);
    ASSERT_FALSE(answer->text.empty());
    EXPECT_EQ(answer->text.back(), '\n');
    if (c.expect == Expect::Version) {
        EXPECT_EQ(answer->text, std::string(build::kProductName) + " " + build::kFileVersion + "\n");
    } else {
        // rfind from position 0 only matches at the start, so this checks a prefix.
        EXPECT_EQ(answer->text.rfind("Usage: tolvaroplayer", 0), 0u) << answer->text;
        EXPECT_NE(answer->text.find("--version"), std::string::npos);
    }
}

// The cases expect the first recognised option to win, and "--" to end option handling. Only exact
// spellings count: "-V" asks for the version, but "-v", "--helpme" and "--version=1" do not. The
// last lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(CommandLineCase{"None", {}, Expect::Run},
                      // Toolkit options pass through untouched.
                      CommandLineCase{"ToolkitOptions", {"-platform", "offscreen", "-style", "fusion"}, Expect::Run},
                      CommandLineCase{"Help", {"--help"}, Expect::Help},
                      CommandLineCase{"ShortHelp", {"-h"}, Expect::Help},
                      CommandLineCase{"Version", {"--version"}, Expect::Version},
                      CommandLineCase{"ShortVersion", {"-V"}, Expect::Version},
                      CommandLineCase{"AfterToolkitOption", {"-platform", "xcb", "--version"}, Expect::Version},
                      CommandLineCase{"FirstWins", {"--version", "--help"}, Expect::Version},
                      // An option-like word after "--" is an argument, not an option.
                      CommandLineCase{"AfterDoubleDash", {"--", "--help"}, Expect::Run},
                      CommandLineCase{"NotExact", {"--helpme", "--version=1", "-v"}, Expect::Run}),
    [](const ::testing::TestParamInfo<CommandLineCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tolvaro
