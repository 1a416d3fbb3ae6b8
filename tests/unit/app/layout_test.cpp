/*
 * Checks the pure sizing rules the main window relies on: EnforcedOuterSize raises an outer window
 * size to a minimum, and ComputeLayout turns a client size and a full-window flag into the places
 * and sizes of the right-hand column, the video area and the square picture area.
 */
#include "app/layout.h"

#include <gtest/gtest.h>

namespace tolvaro {
namespace {

// Widths below 720 become 720. Heights below 440 become 460, while heights from 440 to 460 are
// kept, so 439 jumps to 460 but 440 stays.
TEST(EnforcedOuterSize, WidthSnapsTo720AndShortHeightsTo460) {
    struct Case {
        QSize outer;
        QSize expected;
    };
    const Case cases[] = {
        {{720, 460}, {720, 460}},  {{719, 460}, {720, 460}}, {{500, 600}, {720, 600}},
        {{800, 450}, {800, 450}},  // between 440 and 460 stays
        {{800, 440}, {800, 440}},  {{800, 439}, {800, 460}}, {{800, 430}, {800, 460}},
        {{300, 200}, {720, 460}},  {{1920, 1080}, {1920, 1080}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnforcedOuterSize(c.outer), c.expected) << c.outer.width() << " x " << c.outer.height();
    }
}

TEST(ComputeLayout, PinsTheColumnToTheRightEdge) {
    // For a client 704 wide, columnX is 704 minus 336 = 368. The video is 6 pixels narrower than
    // that (362) and 24 pixels shorter than the client (421 - 24 = 397). The picture takes the
    // smaller side, 362.
    const WindowLayout l = ComputeLayout({704, 421}, false);
    EXPECT_EQ(l.volumeX, 658);
    EXPECT_EQ(l.lampX, 640);
    EXPECT_EQ(l.columnX, 368);
    EXPECT_EQ(l.buttonX, 658);
    EXPECT_EQ(l.video, QSize(362, 397));
    EXPECT_EQ(l.picture, QSize(362, 362));
    EXPECT_EQ(l.progressWidth, 362);
    // The column begins 336 pixels left of the right edge.
    EXPECT_EQ(704 - l.columnX, 336);
}

TEST(ComputeLayout, PictureIsSquareOnTheShorterSide) {
    struct Case {
        QSize client;
        QSize video;
        QSize picture;
    };
    const Case cases[] = {
        {{1000, 500}, {658, 476}, {476, 476}},   // wide window: height decides
        {{704, 421}, {362, 397}, {362, 362}},    // narrow window: width decides
        {{700, 700}, {358, 676}, {358, 358}},
    };
    for (const Case& c : cases) {
        const WindowLayout l = ComputeLayout(c.client, false);
        EXPECT_EQ(l.video, c.video) << c.client.width();
        EXPECT_EQ(l.picture, c.picture) << c.client.width();
        EXPECT_EQ(l.progressWidth, c.picture.width()) << c.client.width();
    }
}

TEST(ComputeLayout, FullWindowVideoCoversTheClientAreaOnly) {
    const WindowLayout normal = ComputeLayout({1000, 500}, false);
    const WindowLayout full = ComputeLayout({1000, 500}, true);
    EXPECT_EQ(full.video, QSize(1000, 500));
    // Everything else stays where it was.
    EXPECT_EQ(full.columnX, normal.columnX);
    EXPECT_EQ(full.picture, normal.picture);
}

}  // namespace
}  // namespace tolvaro
