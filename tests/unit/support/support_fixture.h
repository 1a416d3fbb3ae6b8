// Shared set-up of the support tests: a private data folder, and the C locale so that month names
// and system messages are the known English ones.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing.h"

namespace tolvaro::testing {

// Sets (or unsets, for nullopt) an environment variable and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A local time point built from calendar fields.
std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour, int minute,
                                                  int second);

// XDG_DATA_HOME points to a fresh folder for each test.
class DataFolderTest : public ::testing::Test {
protected:
    DataFolderTest();
    // Creates the data folder and its Debug/ folder.
    void makeLogFolder() const;
    // Every log file's content, in file-name order.
    std::string allLogText() const;

    TempDir temp_;
    ScopedEnv dataHome_;
};

}  // namespace tolvaro::testing
