/*
 * Tests the plain helpers behind the media state. They split a now-playing text into artist and
 * title, accept or refuse a requested volume, and convert between a volume in 0..1 and a scroll
 * position from -10000 (loudest) to 0.
 */
#include "desktop/media_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvaro::desktop {
namespace {

struct SplitCase {
    const char* name;
    std::string nowPlaying;
    std::string artist;
    std::string title;
};

class SplitNowPlayingTest : public ::testing::TestWithParam<SplitCase> {};

// The text is trimmed first and then split at the first " - ". In " - Song", trimming removes the
// space before the dash, so no separator remains and "- Song" is the whole title.
TEST_P(SplitNowPlayingTest, ArtistBeforeTheFirstSeparator) {
    const SplitCase& c = GetParam();
    const TrackFields fields = SplitNowPlaying(c.nowPlaying);
    EXPECT_EQ(fields.artist, c.artist);
    EXPECT_EQ(fields.title, c.title);
}

// The last argument names each instance after its case, so a failing run reports a name such as
// HyphenInAName.
INSTANTIATE_TEST_SUITE_P(
    Titles, SplitNowPlayingTest,
    ::testing::Values(SplitCase{"ArtistAndTitle", "Miles Davis - So What", "Miles Davis", "So What"},
                      SplitCase{"TitleWithItsOwnDash", "Band - Song - Live", "Band", "Song - Live"},
                      SplitCase{"NoSeparator", "Station jingle", "", "Station jingle"},
                      SplitCase{"HyphenInAName", "Jay-Z - Song", "Jay-Z", "Song"},
                      SplitCase{"BlanksTrimmed", "  Band   -  Song  ", "Band", "Song"},
                      SplitCase{"NothingBefore", " - Song", "", "- Song"},
                      SplitCase{"NothingAfter", "Band - ", "", "Band -"},
                      SplitCase{"Empty", "", "", ""},
                      SplitCase{"Utf8", "Ménage - Ça va", "Ménage", "Ça va"}),
    [](const ::testing::TestParamInfo<SplitCase>& param) { return param.param.name; });

TEST(AcceptedVolume, ClampsToTheRangeAndRefusesWhatIsNoNumber) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The pairs are requested and accepted volumes. Values outside 0..1, infinities included, go
    // to the nearer end, and a tiny value inside the range passes unchanged.
    const std::pair<double, double> clamped[] = {{0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0},  {5.0, 1.0},
                                                 {-1.0, 0.0}, {inf, 1.0}, {-inf, 0.0}, {1e-9, 1e-9}};
    for (const auto& [requested, accepted] : clamped) {
        ASSERT_TRUE(AcceptedVolume(requested).has_value()) << requested;
        EXPECT_EQ(*AcceptedVolume(requested), accepted) << requested;
    }
    // NaN is refused outright rather than clamped.
    EXPECT_FALSE(AcceptedVolume(std::nan("")).has_value());
}

TEST(VolumeScroll, LoudestAtTheNegativeEndOfTheControl) {
    // The volume is the scroll position divided by -10000, so -2500 gives 0.25.
    const std::pair<int, double> positions[] = {{-10000, 1.0}, {0, 0.0}, {-5000, 0.5}, {-2500, 0.25}};
    for (const auto& [scroll, volume] : positions) {
        EXPECT_DOUBLE_EQ(VolumeOfScroll(scroll), volume) << scroll;
        EXPECT_EQ(ScrollOfVolume(volume), scroll) << volume;
    }
    // Out of range either way stays in range.
    EXPECT_EQ(ScrollOfVolume(7.0), -10000);
    EXPECT_EQ(ScrollOfVolume(-3.0), 0);
    // NaN maps to 0, the silent end.
    EXPECT_EQ(ScrollOfVolume(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(VolumeOfScroll(-20000), 1.0);
    EXPECT_DOUBLE_EQ(VolumeOfScroll(100), 0.0);
    // A round trip does not drift.
    for (int scroll = -10000; scroll <= 0; scroll += 37) {
        EXPECT_EQ(ScrollOfVolume(VolumeOfScroll(scroll)), scroll);
    }
}

}  // namespace
}  // namespace tolvaro::desktop
