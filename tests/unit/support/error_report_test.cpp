#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "support/error.h"
#include "support_fixture.h"

namespace tolvaro {
namespace {

struct ReportCase {
    const char* label;
    std::optional<std::string> prefix;
    std::string source;
    std::int32_t hresult;
    std::int32_t exception;
    std::int32_t lastDllError;
    std::string expected;
};

class ErrorReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReportTest, JoinsTheFieldsInOrder) {
    const ReportCase& c = GetParam();
    ErrorRecord error(5, "x", c.source);
    error.HResult = c.hresult;
    error.Exception = c.exception;
    error.LastDllError = c.lastDllError;
    EXPECT_EQ(ErrorReport(c.prefix, error), c.expected);
}

// System texts are the C locale's (the fixture sets LC_ALL=C before main).
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorReportTest,
    ::testing::Values(
        ReportCase {"EmptyPrefix", "", "TolvaroPlayer", 0, 0, 0, " - Err.Number = 5 - x - "},
        ReportCase {"AbsentPrefix", std::nullopt, "TolvaroPlayer", 0, 0, 0, "Err.Number = 5 - x - "},
        ReportCase {"Prefix", "Bridge", "TolvaroPlayer", 0, 0, 0, "Bridge - Err.Number = 5 - x - "},
        ReportCase {"EmptySource", "", "", 0, 0, 0, " - Err.Number = 5 - x - "},
        ReportCase {"OwnSource", "", "Wide", 0, 0, 0, " - Err.Number = 5 - x - Err.Source = Wide - "},
        ReportCase {"NegativeHResult", "", "TolvaroPlayer", static_cast<std::int32_t>(0x80004005), 0, 0,
                    " - Err.Number = 5 - x - Err.HResult = 0x80004005 - "},
        ReportCase {"LargeHResult", "", "TolvaroPlayer", 0x10000, 0, 0,
                    " - Err.Number = 5 - x - Err.HResult = 0x10000 - "},
        ReportCase {"SmallHResultWithText", "", "TolvaroPlayer", 2, 0, 0,
                    " - Err.Number = 5 - x - Err.HResult = 0x2: No such file or directory"},
        // 0xFFFF is -1 read as 16 bits, a code without a text: nothing follows the digits.
        ReportCase {"SmallHResultWithoutText", "", "TolvaroPlayer", 0xFFFF, 0, 0,
                    " - Err.Number = 5 - x - Err.HResult = 0xFFFF"},
        ReportCase {"ExceptionRunsIntoLastDllError", "", "TolvaroPlayer", 0, static_cast<std::int32_t>(0xC0000005),
                    EACCES, " - Err.Number = 5 - x - Err.Exception = 0xC0000005Err.LastDllError = 0xD Permission denied"},
        ReportCase {"UnknownLastDllError", std::nullopt, "TolvaroPlayer", 0, 0, 9999,
                    "Err.Number = 5 - x - Err.LastDllError = 0x270F "},
        ReportCase {"Everything", "p", "GetProcAddr", 0x10000, 0x1F, ENOENT,
                    "p - Err.Number = 5 - x - Err.Source = GetProcAddr - Err.HResult = 0x10000 - "
                    "Err.Exception = 0x1FErr.LastDllError = 0x2 No such file or directory"}),
    [](const ::testing::TestParamInfo<ReportCase>& param) { return param.param.label; });

TEST(ErrorRecordOf, MapsEveryStandardException) {
    const ErrorRecord own = ErrorRecordOf(ErrorRecord(256, "export_name parameter wrong", "GetProcAddr"));
    EXPECT_EQ(own.Number, 256);
    EXPECT_EQ(own.Source, "GetProcAddr");

    const ErrorRecord foreign = ErrorRecordOf(std::out_of_range("index 7"));
    EXPECT_EQ(foreign.Number, kForeignErrorNumber);
    EXPECT_EQ(foreign.Description, "index 7");
    EXPECT_EQ(ErrorReport("", std::out_of_range("index 7")), " - Err.Number = -1 - index 7 - ");

    const ErrorRecord system = ErrorRecordOf(std::system_error(ENOENT, std::generic_category(), "open"));
    EXPECT_EQ(system.LastDllError, ENOENT);
}

TEST(SystemError, TakesErrnoAsLastDllError) {
    errno = EACCES;
    const ErrorRecord error = SystemError(75, "Path/File access error");
    EXPECT_EQ(error.LastDllError, EACCES);
    EXPECT_EQ(error.Number, 75);
    EXPECT_EQ(ErrorReport("", error),
              " - Err.Number = 75 - Path/File access error - Err.LastDllError = 0xD Permission denied");
    EXPECT_STREQ(error.what(), "Path/File access error");
}

}  // namespace
}  // namespace tolvaro
