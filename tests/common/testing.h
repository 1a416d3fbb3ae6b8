// Small helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace tolvaro::testing
