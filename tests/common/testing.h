// Small helpers shared by the test programs.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace tolvaro::testing {

// A fresh folder under the build's temporary area, removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The source tree's root, for tests that run the project's tools.
std::filesystem::path sourceDir();

// Whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

// Polls `done` every 10 ms until it holds or `seconds` pass; returns its last value.
template <typename Condition>
bool waitFor(Condition done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tolvaro::testing
