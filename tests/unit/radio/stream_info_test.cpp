#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "radio/stream_info.h"

namespace tolvaro {
namespace {

TEST(SecToTime, FormatsHoursMinutesSeconds) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "00:00:00"},
        {59.9f, "00:00:59"},        // fractions are cut, not rounded
        {60.0f, "00:01:00"},
        {3599.99f, "00:59:59"},
        {3600.0f, "01:00:00"},
        {3661.5f, "01:01:01"},
        {36000.0f, "10:00:00"},
        {360000.0f, "100:00:00"},   // hours are not limited to two digits
        {-5.0f, "00:00:00"},        // a failed position read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sectotime(c.seconds), c.text) << c.seconds;
    }
}

TEST(SecToTime, NonFiniteTimeGivesEmptyText) {
    EXPECT_EQ(sectotime(std::numeric_limits<float>::quiet_NaN()), "");
    EXPECT_EQ(sectotime(std::numeric_limits<float>::infinity()), "");
}

TEST(CodecName, NamesEveryKnownTypeAndNumbersTheRest) {
    struct Case {
        std::uint32_t type;
        const char* name;
    };
    const Case cases[] = {
        {0x10000, "PCM"},  {0x10800, "PCM"},  {0x10801, "PCM"},  {0x40000, "WAV"},
        {0x50001, "WAV"},  {0x50003, "WAV"},  {0x50002, "ADPCM"}, {0x10003, "MP1"},
        {0x10004, "MP2"},  {0x10005, "MP3"},  {0x10002, "OGG"},  {0x10b00, "AAC"},
        {0x10b01, "MP4"},  {0x10900, "FLAC"}, {0x10901, "FLAC"}, {0x10006, "AIFF"},
        {0x11200, "OPUS"}, {0x10300, "WMA"},  {0x10301, "WMA"},  {0x11000, "AC3"},
        {0x10008, "MF"},   {0x10e00, "69120"},  // ALAC: not in the table
        {0, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodecName(c.type), c.name) << std::hex << c.type;
    }
}

TEST(StreamInfoText, JoinsCodecLayoutAndBitrate) {
    struct Case {
        std::uint32_t type;
        std::uint32_t channels;
        float bitrate;
        const char* text;
    };
    const Case cases[] = {
        {0x10005, 2, 128.0f, "MP3 STEREO  128 kb"},  // two blanks before the number
        {0x10b00, 6, 96.0f, "AAC 96 kb"},            // no layout word for six channels
        {0x11200, 1, 95.7f, "OPUS MONO  95 kb"},     // the whole-number part
        {0x10005, 2, 0.0f, "MP3 STEREO "},           // bitrate unknown
        {0x10900, 2, -1.0f, "FLAC STEREO "},
        {0x10e00, 2, 0.0f, "69120 STEREO "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StreamInfoTextOf(c.type, c.channels, c.bitrate), c.text) << c.text;
    }
}

TEST(StatusMessage, CutsToCharactersNotBytes) {
    EXPECT_EQ(FirstCharacters(std::string(300, 'a'), kStatusMessageLimit), std::string(250, 'a'));
    EXPECT_EQ(FirstCharacters("short", kStatusMessageLimit), "short");
    std::string accented;
    for (int i = 0; i < 260; ++i) {
        accented += "\xC3\xA8";  // è, two bytes each
    }
    const std::string cut = FirstCharacters(accented, kStatusMessageLimit);
    EXPECT_EQ(cut.size(), 500u);
    EXPECT_EQ(cut, accented.substr(0, 500));
}

}  // namespace
}  // namespace tolvaro
