// Shared by the video module's integration tests: a data folder of its own (debug log, private
// library copy) and reading the debug log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../engine/engine_fixture.h"
#include "support/folders.h"
#include "support/log.h"

namespace tolvaro::testing {

// Everything the debug log holds so far.
inline std::string debugLog() {
    std::string text;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), ignored)) {
        text += readFile(entry.path());
    }
    return text;
}

inline std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// An engine playing into SDL's disk driver, with private data, cache and runtime folders.
class VideoTest : public EngineTest {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home_.path().c_str(), 1);
        ASSERT_TRUE(EnsureUserFolders());
        ASSERT_TRUE(PrepareDebugLog());
        EngineTest::SetUp();
    }

    TempDir home_;
};

}  // namespace tolvaro::testing
