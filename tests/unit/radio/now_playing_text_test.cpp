// What the now-playing display makes of the tags: the title, the station headers, the title's
// delay and label, the meter's reading and the volume.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "radio/meter.h"
#include "radio/tag_text.h"

namespace tolvaro {
namespace {

using TagList = std::vector<tags::Tag>;

TEST(TextBetween, CutsBetweenMarkersOrTakes128Characters) {
    struct Case {
        const char* start;
        const char* end;
        std::string text;
        std::string want;
    };
    const std::string long200(200, 'x');
    const std::string accented = "icy-name:" + std::string(130, 'a') + "\xC3\xA9";
    const Case cases[] = {
        {"'", "';", "StreamTitle='A - B';StreamUrl='';", "A - B"},
        {"'", "';", "StreamTitle='A - B", ""},               // no closing "';"
        {"'", "';", "StreamTitle='';", ""},                   // nothing between
        {"icy-name:", "", "icy-name:Tolvaro One", "Tolvaro One"},
        {"icy-name:", "", "icy-genre:Jazz", ""},              // marker missing
        {"icy-name:", "", "icy-name:" + long200, std::string(128, 'x')},
        {"icy-name:", "", "icy-name:" + std::string(127, 'b') + "\xC3\xA9z", std::string(127, 'b') + "\xC3\xA9"},
        {"icy-name:", "", accented, std::string(128, 'a')},  // characters, not bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextBetween(c.start, c.end, c.text), c.want) << c.text;
    }
}

TEST(WidePtrToText, ConvertsAndTakesNullAsEmpty) {
    EXPECT_EQ(WidePtrToText(nullptr), "");
    EXPECT_EQ(WidePtrToText(u""), "");
    EXPECT_EQ(WidePtrToText(u"Caf\u00E9 \U0001F3B5"), "Caf\xC3\xA9 \xF0\x9F\x8E\xB5");
}

TEST(TagTexts, JoinsTitlePiecesInListOrder) {
    struct Case {
        TagList tags;
        std::string title;
    };
    const Case cases[] = {
        {{{"artist", "A"}, {"title", "B"}}, "A - B"},
        {{{"title", "B"}, {"artist", "A"}}, "B - A"},
        {{{"ARTIST", "A"}, {"Title", "B"}}, "A - B"},                     // names in any case
        {{{"artist", ""}, {"title", "B"}}, "B"},                          // empty values add nothing
        {{{"streamtitle", "StreamTitle='A - B';StreamUrl='';"}}, "A - B"},
        {{{"streamtitle", "StreamTitle='A - B"}}, ""},                    // without the closing "';"
        {{{"streamtitle", "StreamTitle='Rock 'n' Roll ';' Part 2';StreamUrl='';"}}, "Rock 'n' Roll ';' Part 2"},
        {{{"streamtitle", "StreamTitle='Guns N' Roses - Sweet Child O' Mine';"}}, "Guns N' Roses - Sweet Child O' Mine"},
        {{{"caption", "Live"}, {"artist", "A"}, {"artist", "C"}, {"album", "X"}}, "Live - A - C"},
        {{{"http tag", "icy-name:Station"}, {"comment", "no"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TagTextsOf(c.tags).title, c.title);
    }
}

TEST(TagTexts, StationHeadersWithOddSpacingAndTheCut) {
    const TagList tags = {
        {"http tag", "HTTP/1.0 200 OK"},
        {"http tag", "icy-name:  Tolvaro One  "},
        {"http tag", "icy-genre:Jazz"},
        {"http tag", "icy-description:" + std::string(300, 'd')},
        {"http tag", "icy-name:"},  // empty: keeps the name before
        {"http tag", "content-type:audio/mpeg"},
    };
    const TagTexts texts = TagTextsOf(tags);
    EXPECT_EQ(texts.name, "Tolvaro One");
    EXPECT_EQ(texts.genre, "Jazz");
    EXPECT_EQ(texts.description, std::string(128, 'd'));
    EXPECT_EQ(texts.title, "");

    const TagTexts none = TagTextsOf({{"http tag", "server:Icecast"}});
    EXPECT_FALSE(none.name || none.genre || none.description);
}

TEST(TitleDelay, BufferedBytesAtTheBitrateWithinBounds) {
    struct Case {
        std::int64_t buffered;
        float bitrate;
        float want;
    };
    const Case cases[] = {
        {16000, 128.0f, 1.0f},        // a second of sound at 128 kbit/s
        {4000, 128.0f, 0.25f},
        {1000, 128.0f, 0.0625f},      // a short delay stays short
        {0, 128.0f, 0.0f},
        {80000, 128.0f, 5.0f},        // the most
        {80100, 128.0f, 0.2f},        // beyond it: the least, not the most
        {16000, 0.0f, 0.2f},          // no bitrate: infinite
        {0, 0.0f, 0.2f},              // not a number
        {-1, 128.0f, 0.2f},           // the engine's error value
        {0x100000000LL + 16000, 128.0f, 1.0f},  // only the low 32 bits count
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TitleDelay(c.buffered, c.bitrate), c.want, 1e-4) << c.buffered << " bytes at " << c.bitrate;
    }
}

TEST(TitleLabel, OnePiecePerLine) {
    EXPECT_EQ(TitleLabelText("Artist - Song"), "Artist\nSong\n");
    EXPECT_EQ(TitleLabelText("Only one"), "Only one\n");
    EXPECT_EQ(TitleLabelText("A - B - C"), "A\nB\nC\n");
    EXPECT_EQ(TitleLabelText("A-B"), "A-B\n");
}

TEST(Meter, LampLightsFrom32000AndErrorsChangeNothing) {
    struct Case {
        std::uint32_t level;
        int left, right;
        bool leftLamp, rightLamp;
    };
    const Case cases[] = {
        {0, 0, 0, false, false},
        {32000u | (31999u << 16), 32000, 31999, true, false},
        {31999u | (32000u << 16), 31999, 32000, false, true},
        {32768u | (32768u << 16), 32768, 32768, true, true},
        {12345u | (54u << 16), 12345, 54, false, false},
    };
    for (const Case& c : cases) {
        const auto reading = MeterReadingOf(c.level);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->left, c.left);
        EXPECT_EQ(reading->right, c.right);
        EXPECT_EQ(reading->leftLamp, c.leftLamp) << c.left;
        EXPECT_EQ(reading->rightLamp, c.rightLamp) << c.right;
    }
    EXPECT_FALSE(MeterReadingOf(0xFFFFFFFFu).has_value());
}

TEST(Meter, VolumeIsTheControlsAbsoluteValue) {
    EXPECT_EQ(StreamVolumeOf(-10000), 10000);
    EXPECT_EQ(StreamVolumeOf(-2500), 2500);
    EXPECT_EQ(StreamVolumeOf(0), 0);
}

}  // namespace
}  // namespace tolvaro
