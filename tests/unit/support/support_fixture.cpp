/*
 * Helpers behind the support tests. A static initialiser forces LC_ALL=C before main.
 * DataFolderTest builds its TempDir first and then a ScopedEnv that points XDG_DATA_HOME at it, so
 * LogFolder() resolves inside the temporary folder and allLogText can read back what was logged.
 * dataHome_ is destroyed before temp_, so the variable is restored first.
 */
#include "support_fixture.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "support/log.h"

namespace tolvaro::testing {
namespace {

// Before main, so the support library's cached locales are the C ones.
const bool cLocale = [] {
    // Overwrite flag 1 replaces any LC_ALL the test run inherited. This runs during static
    // initialisation of this file.
    setenv("LC_ALL", "C", 1);
    return true;
}();

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied at once, because the pointer getenv returns may not survive the
    // setenv or unsetenv below.
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    // A variable that was absent before is unset again rather than set to an empty string.
    if (old_) {
        setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour, int minute,
                                                  int second) {
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A tm_isdst of -1 lets mktime decide whether summer time applies, so the fields are read as
    // local wall-clock time.
    fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

DataFolderTest::DataFolderTest() : dataHome_("XDG_DATA_HOME", temp_.path().string()) {
    EXPECT_TRUE(cLocale);
}

void DataFolderTest::makeLogFolder() const { std::filesystem::create_directories(LogFolder()); }

std::string DataFolderTest::allLogText() const {
    std::set<std::filesystem::path> files;
    std::error_code error;
    // The error_code overload gives an empty loop instead of throwing when the log folder is
    // missing. The std::set sorts the paths before reading.
    for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), error)) {
        files.insert(entry.path());
    }
    std::string text;
    for (const auto& file : files) {
        text += readFile(file);
    }
    return text;
}

}  // namespace tolvaro::testing
