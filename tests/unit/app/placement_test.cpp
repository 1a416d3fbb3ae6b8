/*
 * Tests how the window's place is saved and restored. EncodePlacement and DecodePlacement turn a
 * WindowPlacement into a fixed 48-byte record and back; decoding refuses wrong lengths, empty or
 * inverted rectangles, and coordinates beyond kMaxPlacementCoordinate. LiesOnAnyMonitor,
 * MonitorOf, BringIntoWorkArea and KeepTitleBarReachable correct a rectangle against a list of
 * monitors without touching any window, and are tested against two fixed monitors. The
 * PlacementStore fixture writes to a temporary INI file through QSettings and checks
 * SaveWindowPlacement and RestoreWindowPlacement on real widgets: frame handling, maximized and
 * minimized states, and rectangles off every screen.
 */
#include "app/placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <string>

#include "testing.h"

namespace tolvaro {
namespace {

// The bytes are copied into a std::string so tests can take substrings and append a byte.
std::string bytesOf(const WindowPlacement& p) {
    const PlacementBytes bytes = EncodePlacement(p);
    return std::string(bytes.begin(), bytes.end());
}

// The string's bytes are viewed as unsigned without copying, and the size passes through
// unchanged, so truncated inputs reach the length check.
std::optional<WindowPlacement> decode(const std::string& bytes) {
    return DecodePlacement(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(PlacementBytes, FieldsInOrderWithFourZeroBytesAtTheEnd) {
    WindowPlacement p;
    // Only the normal rectangle is set; the other fields keep their defaults, which the comments
    // below name. Decoding the same bytes must give back an equal placement.
    p.normal = {-8, 20, 712, 480};
    const std::string bytes = bytesOf(p);
    ASSERT_EQ(bytes.size(), 48u);
    const auto field = [&](std::size_t offset) { return bytes.substr(offset, 4); };
    EXPECT_EQ(field(0), std::string("\x2c\x00\x00\x00", 4));  // length 44
    EXPECT_EQ(field(8), std::string("\x01\x00\x00\x00", 4));  // shown normally
    EXPECT_EQ(field(12), std::string("\xff\xff\xff\xff", 4)); // no minimized position
    EXPECT_EQ(field(28), std::string("\xf8\xff\xff\xff", 4)); // left -8
    EXPECT_EQ(field(32), std::string("\x14\x00\x00\x00", 4));
    EXPECT_EQ(field(36), std::string("\xc8\x02\x00\x00", 4)); // right 712
    EXPECT_EQ(field(40), std::string("\xe0\x01\x00\x00", 4));
    EXPECT_EQ(field(44), std::string(4, '\0'));
    EXPECT_EQ(decode(bytes), p);
}

TEST(PlacementBytes, RejectsWrongSizesAndEmptyRectangles) {
    WindowPlacement p;
    p.normal = {10, 10, 730, 470};
    const std::string good = bytesOf(p);
    EXPECT_TRUE(decode(good));
    // Lengths 0, 1, 44 and 47 are refused, and 49 below as well, so only exactly 48 bytes decode.
    // A record cut to the 44 that its length field states is refused too.
    for (std::size_t size : {0, 1, 44, 47}) {
        EXPECT_FALSE(decode(good.substr(0, size))) << size;
    }
    EXPECT_FALSE(decode(good + '\0'));
    // A zero width (left equals right) is refused, and so is top below bottom in the next case.
    p.normal = {100, 100, 100, 400};
    EXPECT_FALSE(decode(bytesOf(p)));
    p.normal = {100, 400, 500, 300};
    EXPECT_FALSE(decode(bytesOf(p)));
}

// A hand-edited or damaged value: coordinates no screen has, some whose differences do not fit
// in 32 bits. The window then keeps its default place.
TEST(PlacementBytes, RejectsCoordinatesNoScreenHas) {
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int before it is
    // negated.
    constexpr int kMin = -2147483647 - 1;
    constexpr int kMax = 2147483647;
    const PixelRect damaged[] = {
        {-2147483647, 0, kMax, 600},  // width beyond 32 bits
        {0, kMin, 800, kMax},         // height beyond 32 bits
        {-2000000000, 0, 100, 600},   // representable, but no screen reaches there
        {100, 100, 2000000000, 600},
        {kMin, kMin, kMin + 800, kMin + 600},
    };
    for (const PixelRect& r : damaged) {
        WindowPlacement p;
        p.normal = r;
        EXPECT_FALSE(decode(bytesOf(p))) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    WindowPlacement far;
    far.normal = {-kMaxPlacementCoordinate, -kMaxPlacementCoordinate, kMaxPlacementCoordinate, kMaxPlacementCoordinate};
    ASSERT_TRUE(decode(bytesOf(far)));
    // The widest accepted rectangle is twice kMaxPlacementCoordinate, and width() returns a 64-bit
    // value so it cannot overflow.
    EXPECT_EQ(decode(bytesOf(far))->normal.width(), std::int64_t{2} * kMaxPlacementCoordinate);
}

// Two monitors side by side; the right one has a panel along its top.
const Monitor kLeft{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
// Each monitor has its bounds first and its work area second; the left one loses 40 pixels at the
// bottom, the right one 30 at the top.
const Monitor kRight{{1920, 0, 3200, 1024}, {1920, 30, 3200, 1024}};
const Monitor kMonitors[] = {kLeft, kRight};

TEST(PlacementCorrection, FindsTheMonitorOfARectangle) {
    EXPECT_TRUE(LiesOnAnyMonitor({100, 100, 820, 560}, kMonitors));
    // A rectangle that spans both monitors still counts as lying on one.
    EXPECT_TRUE(LiesOnAnyMonitor({1900, 100, 2600, 560}, kMonitors));
    EXPECT_FALSE(LiesOnAnyMonitor({3300, 100, 4000, 560}, kMonitors));   // a monitor now detached
    EXPECT_FALSE(LiesOnAnyMonitor({-800, 100, 0, 560}, kMonitors));      // touching is not lying on
    // 120 pixels of it lie on the left monitor and 680 on the right, so the right one wins. With
    // no overlap at all, the first monitor is returned.
    EXPECT_EQ(MonitorOf({1800, 100, 2600, 560}, kMonitors).bounds, kRight.bounds);  // most of it
    EXPECT_EQ(MonitorOf({3300, 100, 4000, 560}, kMonitors).bounds, kLeft.bounds);   // none: primary
}

TEST(PlacementCorrection, BringsASavedRectangleBackIntoTheWorkArea) {
    struct Case {
        const char* what;
        PixelRect saved;
        PixelRect workArea;
        PixelRect expected;
    };
    // The size is kept and the rectangle is shifted to the nearest edge: 720 wide ending at 1920
    // gives 1200, and 460 high ending at 1040 gives 580. A rectangle larger than the work area is
    // cut to exactly the work area.
    const Case cases[] = {
        {"right of the work area", {3300, 100, 4020, 560}, kLeft.workArea, {1200, 100, 1920, 560}},
        {"below it", {100, 1500, 820, 1960}, kLeft.workArea, {100, 580, 820, 1040}},
        {"above and left of it", {-2000, -900, -1280, -440}, kRight.workArea, {1920, 30, 2640, 490}},
        {"larger than it", {4000, 0, 6560, 1600}, kRight.workArea, {1920, 30, 3200, 1024}},
    };
    for (const Case& c : cases) {
        const PixelRect r = BringIntoWorkArea(c.saved, c.workArea);
        EXPECT_EQ(r, c.expected) << c.what;
        EXPECT_LE(r.width(), c.workArea.width()) << c.what;
        EXPECT_LE(r.height(), c.workArea.height()) << c.what;
    }
}

TEST(PlacementCorrection, KeepsTheTitleBarReachable) {
    struct Case {
        const char* what;
        PixelRect outer;
        PixelRect expected;
    };
    const PixelRect area = kRight.workArea;  // top 30, bottom 1024
    // Only the vertical position is corrected: a bottom at 1360 moves up by 336, so the top goes
    // from 900 to 564. A rectangle taller than the work area is cut to 30..1024. x 100 stays, even
    // though it is off the right monitor.
    const Case cases[] = {
        {"inside", {2000, 100, 2720, 560}, {2000, 100, 2720, 560}},
        {"top above the work area", {2000, 0, 2720, 460}, {2000, 30, 2720, 490}},
        {"bottom below it", {2000, 900, 2720, 1360}, {2000, 564, 2720, 1024}},
        {"taller than it", {2000, -100, 2720, 1500}, {2000, 30, 2720, 1024}},
        {"left and right are not corrected", {100, 50, 820, 510}, {100, 50, 820, 510}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepTitleBarReachable(c.outer, area), c.expected) << c.what;
    }
}

class PlacementStore : public ::testing::Test {
protected:
    testing::TempDir dir;
    // Each test gets a new temporary directory, so values stored by one test never reach another.
    QSettings store{QString::fromStdString((dir.path() / "placement.ini").string()), QSettings::IniFormat};
    const QString name = QStringLiteral("Win_1");
};

TEST_F(PlacementStore, RestoresWhatWasSavedWithoutShowingTheWindow) {
    QWidget saved;
    saved.setGeometry(30, 40, 720, 460);
    SaveWindowPlacement(saved, store, name);
    ASSERT_EQ(store.value(name).toByteArray().size(), 48);

    QWidget restored;
    restored.setGeometry(0, 0, 720, 460);
    // Restoring sets the frame geometry to the saved rectangle without showing the widget.
    ASSERT_TRUE(RestoreWindowPlacement(restored, store, name));
    EXPECT_EQ(restored.frameGeometry(), QRect(30, 40, 720, 460));
    EXPECT_FALSE(restored.isVisible());
}

TEST_F(PlacementStore, TheFrameAddedWhenTheWindowIsShownDoesNotGrowIt) {
    WindowPlacement p;
    // 30..750 by 40..500 is an outer size of 720 x 460. After show the frame is taken out of the
    // client area, so the outer rectangle keeps that size.
    p.normal = {30, 40, 750, 500};
    const PlacementBytes bytes = EncodePlacement(p);
    store.setValue(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), 48));
    QWidget window;
    ASSERT_TRUE(RestoreWindowPlacement(window, store, name));
    window.show();  // now the frame is known
    // On a platform that draws no frame this check would prove nothing, so the test stops there.
    ASSERT_NE(window.frameGeometry().size(), window.size()) << "the platform draws no frame";
    EXPECT_EQ(window.frameGeometry(), QRect(30, 40, 720, 460));
}

TEST_F(PlacementStore, MissingOrBrokenValuesLeaveTheWindowAlone) {
    QWidget window;
    window.setGeometry(5, 6, 720, 460);
    // With no stored value or only 47 bytes, restoring fails and the geometry set earlier is kept.
    EXPECT_FALSE(RestoreWindowPlacement(window, store, name));
    store.setValue(name, QByteArray(47, '\1'));
    EXPECT_FALSE(RestoreWindowPlacement(window, store, name));
    EXPECT_EQ(window.geometry(), QRect(5, 6, 720, 460));
}

TEST_F(PlacementStore, AMaximizedOrMinimizedWindowKeepsTheEarlierValue) {
    QWidget window;
    window.setGeometry(30, 40, 720, 460);
    SaveWindowPlacement(window, store, name);
    const QByteArray earlier = store.value(name).toByteArray();
    window.setGeometry(60, 70, 800, 500);
    // Saving while maximized or minimized must leave the stored bytes as they were for the normal
    // state.
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        window.setWindowState(state);
        SaveWindowPlacement(window, store, name);
        EXPECT_EQ(store.value(name).toByteArray(), earlier) << state;
    }
}

TEST_F(PlacementStore, ARectangleOffEveryScreenComesBackIntoView) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    WindowPlacement p;
    // The saved rectangle is 600 x 400 and starts 2000 pixels right of the primary screen's
    // available area.
    p.normal = {screen.right() + 2000, 50, screen.right() + 2000 + 600, 50 + 400};
    const PlacementBytes bytes = EncodePlacement(p);
    store.setValue(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), 48));

    QWidget window;
    window.setGeometry(0, 0, 300, 200);
    ASSERT_TRUE(RestoreWindowPlacement(window, store, name));
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << window.frameGeometry().x();
    // It must come back fully on that screen, shrunk only where the screen is smaller than 600 x
    // 400.
    EXPECT_EQ(window.frameGeometry().size(), QSize(std::min(600, screen.width()), std::min(400, screen.height())));
}

}  // namespace
}  // namespace tolvaro
