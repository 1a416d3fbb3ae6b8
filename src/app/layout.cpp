/*
 * Turns a client size into the positions and sizes of the main window's controls, and clamps outer
 * window sizes, without any widget involved.
 */
#include "app/layout.h"

#include <algorithm>

namespace tolvaro {

QSize EnforcedOuterSize(QSize outer) {
    if (outer.width() < kMinOuterWidth) {
        outer.setWidth(kMinOuterWidth);
    }
    // Deliberately 460, not 440: a window dragged too short comes back at its usual height.
    if (outer.height() < kMinOuterHeight) {
        outer.setHeight(kRaisedOuterHeight);
    }
    return outer;
}

WindowLayout ComputeLayout(QSize client, bool videoFillsWindow) {
    const int cw = client.width();
    const int ch = client.height();
    WindowLayout l;
    // The column is laid out right to left from the client's right edge. For a 720-wide client the
    // volume control is at 674, the lamps at 656, the meters at 384 and the buttons at 674.
    l.volumeX = cw - kVolumeWidth - kRightMargin;
    l.lampX = l.volumeX - kLampWidth - kColumnGap;
    l.columnX = l.lampX - kMeterWidth - kColumnGap;
    l.buttonX = cw - kButtonSize - kRightMargin;

    // The picture area ends kPictureGap left of the column and above the status bar, clamped at
    // zero. The picture is its largest square: 378 by 436 gives 378.
    const QSize area(std::max(0, l.columnX - kPictureGap), std::max(0, ch - kStatusBarHeight));
    l.video = videoFillsWindow ? QSize(std::max(0, cw), std::max(0, ch)) : area;
    const int side = std::min(area.width(), area.height());
    l.picture = QSize(side, side);
    l.progressWidth = side;
    return l;
}

}  // namespace tolvaro
