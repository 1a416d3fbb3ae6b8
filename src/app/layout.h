// The main window's layout arithmetic: the right-hand column is pinned to the right edge, the
// picture area and the video surfaces take the rest. Pure functions, so the numbers can be checked
// without a window.
#pragma once

#include <QSize>

namespace tolvaro {

// Sizes of the controls the column is built from (pixels).
inline constexpr int kMeterWidth = 268;      // vumeter(0..1)
inline constexpr int kMeterHeight = 15;
inline constexpr int kLampWidth = 14;        // lbmeter(0..1)
inline constexpr int kVolumeWidth = 40;      // scrvolume
inline constexpr int kVolumeHeight = 108;
inline constexpr int kButtonSize = 40;       // cmdaprisito, cmdschermointero, chkmute
inline constexpr int kRightMargin = 6;
inline constexpr int kColumnGap = 4;         // meters - lamps - volume control
inline constexpr int kPictureGap = 6;        // picture area - right column
inline constexpr int kStatusBarHeight = 24;  // kept free below the picture area

// Outer window size rules: never narrower than 720; a height below 440 becomes 460.
inline constexpr int kMinOuterWidth = 720;
inline constexpr int kMinOuterHeight = 440;
inline constexpr int kRaisedOuterHeight = 460;
// The window's size when it is created.
inline constexpr QSize kInitialSize{720, 460};

// The outer size the window must have; equal to `outer` when it is acceptable.
QSize EnforcedOuterSize(QSize outer);

struct WindowLayout {
    int volumeX = 0;   // scrvolume, chkmute
    int lampX = 0;     // lbmeter(0..1)
    int columnX = 0;   // vumeter(0..1), lbinonda(0..3), lbsceltastazione(0..1), cblistaemittenti(0..1)
    int buttonX = 0;   // cmdaprisito, cmdschermointero
    QSize video;       // videoplayer(0..2), all at 0, 0
    QSize picture;     // imgplayer at 0, 0, square
    int progressWidth = 0;  // progressotitolo, progressolabel, barprogresso
};

// `videoFillsWindow`: full-window mode is requested and the current channel shows a live stream
// through the video engine.
WindowLayout ComputeLayout(QSize client, bool videoFillsWindow);

}  // namespace tolvaro
