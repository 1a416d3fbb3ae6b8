/*
 * Table-driven checks of the four path helpers. Each row gives one input path and the folder, file
 * name, base name and extension expected from it. One loop runs every row through all four
 * functions and traces the path on failure.
 */
#include <string>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace tolvaro {
namespace {

using namespace std::string_literals;

struct PathCase {
    std::string path;
    std::string folder, fileName, baseName, extension;
};

TEST(PathHelpers, SplitOnEitherSeparatorAfterCuttingAndTrimming) {
    // The rows pin these rules. The input is cut at its first zero byte and trimmed of spaces, and
    // either slash or backslash ends the folder. The base name is the file name before its last
    // dot. The extension is the path's last dot plus at most four characters, so "clip.webmvideo"
    // gives ".webm" and "libmpv.so.2" gives ".2".
    const PathCase cases[] = {
        {"file.txt", "", "file.txt", "file", ".txt"},
        {"/home/u/x.mp3", "/home/u/", "x.mp3", "x", ".mp3"},
        {"C:\\a\\b\\file.txt", "C:\\a\\b\\", "file.txt", "file", ".txt"},
        {"data/mpv\\libmpv.so.2", "data/mpv\\", "libmpv.so.2", "libmpv.so", ".2"},
        {"C:\\a\\", "C:\\a\\", "", "", ""},
        {"/x/archive.tar.gz", "/x/", "archive.tar.gz", "archive.tar", ".gz"},
        // The extension looks at the whole path: a dotted folder gives a piece of its name.
        {"/x.folder/name", "/x.folder/", "name", "name", ".fold"},
        {"/x/clip.webmvideo", "/x/", "clip.webmvideo", "clip", ".webm"},
        {"/x/.hidden", "/x/", ".hidden", "", ".hidd"},
        {"  /a/b.c  ", "/a/", "b.c", "b", ".c"},
        {"/a/b.c\0/junk.xyz"s, "/a/", "b.c", "b", ".c"},
        {"   ", "", "", "", ""},
        // Four characters, not four bytes.
        {"/m/s.\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "/m/", "s.\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "s",
         ".\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathFolder(c.path), c.folder);
        EXPECT_EQ(PathFileName(c.path), c.fileName);
        EXPECT_EQ(PathBaseName(c.path), c.baseName);
        EXPECT_EQ(PathExtension(c.path), c.extension);
    }
}

}  // namespace
}  // namespace tolvaro
