/*
 * Tests the program's built-in resources through FindResource, ResourcePicture, ResourceData,
 * WriteResourceToFile and FileHoldsResource. A name is found whatever its case, and with or
 * without a leading colon or slash. Pictures are drawn at the size asked for. The tuner sound is
 * compared byte for byte with files on disk, and each file goes into a TempDir of its own test.
 */
#include "app/resources.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

#include "testing.h"

namespace tolvaro {
namespace {

// These are the picture names the drawing test walks through. They keep their spaces and mixed
// case as written, and FindResource must still match them.
const char* const kPictures[] = {
    ":radioico", ":background2", ":tolvaroplayer_satellite_dish", ":tolvaroplayer_server_to_client",
    ":tolvaroplayer_radio", ":tolvaroplayer_server_warning", ":tolvaroplayer_server_ok", ":link", ":fullscreen32",
    ":Speaker Restricted", ":Speaker Check", ":about", ":check", ":error", ":animatore",
    ":tolvaroplayer_Audio Engineer Chat", ":tolvaroplayer_Music DJ Chat", ":progresso",
};

TEST(Resources, NamesMatchWithoutRegardToCase) {
    EXPECT_EQ(FindResource(":Tuner"), FindResource(":tuner"));
    // This checks for a real hit, so that the equality above cannot come from two empty results
    // matching each other.
    EXPECT_FALSE(FindResource(":tuner").isEmpty());
    EXPECT_EQ(FindResource(":speaker restricted"), FindResource(":SPEAKER RESTRICTED"));
    EXPECT_EQ(FindResource(":speaker restricted"), FindResource("Speaker Restricted"));
    EXPECT_EQ(FindResource(":/link"), FindResource(":LINK"));
    // Two different names must give different data, so the lookup does not ignore the words
    // themselves.
    EXPECT_NE(FindResource(":speaker check"), FindResource(":speaker restricted"));
    EXPECT_TRUE(FindResource(":no such picture").isEmpty());
    EXPECT_TRUE(FindResource("").isEmpty());
    EXPECT_TRUE(ResourcePicture(":no such picture").isNull());
}

TEST(Resources, EveryPictureDrawsAtTheSizeAskedFor) {
    for (const char* name : kPictures) {
        ASSERT_FALSE(FindResource(name).isEmpty()) << name;
        for (const QSize size : {QSize(32, 32), QSize(48, 48), QSize(152, 152)}) {
            const QImage image = ResourcePicture(name, size).toImage();
            // The picture must come out exactly at the asked size, for example 32 x 32 from a
            // picture whose own size is 152 x 152.
            ASSERT_EQ(image.size(), size) << name;
            // Something is drawn: not every pixel is the same.
            bool varied = false;
            // Each pixel is compared with the top-left one. The && !varied in both loop conditions
            // ends both loops at the first difference.
            for (int y = 0; y < size.height() && !varied; ++y) {
                for (int x = 0; x < size.width() && !varied; ++x) {
                    varied = image.pixel(x, y) != image.pixel(0, 0);
                }
            }
            // :background2 is the one name let through when all its pixels are alike.
            EXPECT_TRUE(varied || std::string(name) == ":background2") << name;
        }
    }
    // The status pictures are 152 x 152 by themselves.
    EXPECT_EQ(ResourcePicture(":tolvaroplayer_radio").size(), QSize(152, 152));
}

TEST(Resources, TunerIsAnMp3WrittenOutByteForByte) {
    const QByteArray tuner = ResourceData(":tuner");
    // The size floor rules out an empty or tiny resource before the header bytes are read.
    ASSERT_GT(tuner.size(), 100000);
    // MPEG audio frame sync, possibly behind an ID3 tag.
    const bool mpeg = (uchar(tuner[0]) == 0xFF && (uchar(tuner[1]) & 0xE0) == 0xE0) || tuner.startsWith("ID3");
    EXPECT_TRUE(mpeg);

    testing::TempDir dir;
    const auto file = dir.path() / "tuner.mp3";
    // The target is filled beforehand so the check below shows that writing replaces an existing
    // file's content.
    testing::writeFile(file, "an older, different file");
    // Upper-case :TUNER shows that the writer uses the same case-free lookup.
    ASSERT_TRUE(WriteResourceToFile(":TUNER", file));
    EXPECT_EQ(testing::readFile(file), tuner.toStdString());
    // Both an unknown resource and a missing parent folder make the write report false.
    EXPECT_FALSE(WriteResourceToFile(":missing", dir.path() / "x"));
    EXPECT_FALSE(WriteResourceToFile(":tuner", dir.path() / "no folder" / "tuner.mp3"));
}

// A tuner file left by the last run is kept only when it holds exactly the program's noise.
TEST(Resources, AFileHoldsTheResourceOnlyWithItsExactBytes) {
    const std::string tuner = ResourceData(":tuner").toStdString();
    std::string changed = tuner;
    // Flipping the lowest bit of the middle byte keeps the length equal and differs in one place
    // only, so a size comparison alone cannot tell the two apart.
    changed[changed.size() / 2] ^= 0x01;
    testing::TempDir dir;
    const auto file = dir.path() / "tuner.mp3";
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: no file
        bool holds;
    };
    for (const Case& c : {Case{"the same bytes", tuner, true}, Case{"one byte changed", changed, false},
                          Case{"cut short", tuner.substr(0, tuner.size() - 1), false},
                          Case{"empty", std::string(), false}, Case{"missing", std::nullopt, false}}) {
        // Every case starts with no file, so a case never sees the file of the one before.
        std::filesystem::remove(file);
        if (c.content) {
            testing::writeFile(file, *c.content);
        }
        EXPECT_EQ(FileHoldsResource(":tuner", file), c.holds) << c.what;
    }
    std::filesystem::remove(file);
    // A folder standing at the path must count as not holding the resource.
    std::filesystem::create_directory(file);
    EXPECT_FALSE(FileHoldsResource(":tuner", file)) << "a folder";
    EXPECT_FALSE(FileHoldsResource(":missing", dir.path() / "x"));
}

}  // namespace
}  // namespace tolvaro
