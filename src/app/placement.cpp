/*
 * Stores and restores the main window's normal outer rectangle as a fixed little-endian record in
 * the settings store, and adjusts a restored rectangle so that it shows on a current monitor.
 * Saving reads the window's frame geometry into a WindowPlacement and encodes it. Restoring
 * decodes and checks the bytes, then moves a rectangle that touches no monitor into the work area
 * of the window's current monitor. It applies the saved show state to a visible window, sets the
 * geometry, and then pulls the result vertically into its monitor's work area. SetOuterGeometry
 * turns outer sizes into client sizes, and leaves a FrameCorrection behind while the frame is
 * still unknown.
 */
#include "app/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

#include "build_info.h"

namespace tolvaro {
namespace {

// Writes the value's two's-complement bits lowest byte first, so -2 becomes FE FF FF FF; the
// caller keeps offset+4 within the array.
void put32(PlacementBytes& bytes, std::size_t offset, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Reverses put32: it gathers four bytes lowest first and reads the bits back as signed, so FE FF
// FF FF gives -2 again. The caller has already checked that offset+4 fits the span.
std::int32_t get32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        v |= std::uint32_t{bytes[offset + i]} << (8 * i);
    }
    return static_cast<std::int32_t>(v);
}

// Area shared by two rectangles, computed in 64 bits so that far-out stored coordinates cannot
// overflow. Example: {0,0,100,100} and {50,50,200,200} give 50 by 50, so 2500. Rectangles that
// only touch at an edge give 0, because right and bottom lie outside.
long long overlap(const PixelRect& a, const PixelRect& b) {
    const long long w = std::min<long long>(a.right, b.right) - std::max<long long>(a.left, b.left);
    const long long h = std::min<long long>(a.bottom, b.bottom) - std::max<long long>(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

PixelRect toPixelRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

// frameGeometry includes the window manager's frame, so this is the outer rectangle that the
// record stores.
PixelRect outerRect(const QWidget& window) { return toPixelRect(window.frameGeometry()); }

// This is a zero size while the window has no frame yet, which SetOuterGeometry uses to recognise
// an unframed window.
QSize frameExtra(const QWidget& window) { return window.frameGeometry().size() - window.geometry().size(); }

// Before a window is first shown the window manager has not framed it yet, so the frame's size
// is unknown and the outer size can only be set as client size. Once the frame is known, the
// client size is corrected once, so a restored window does not grow by its frame on every run;
// unless the window was resized meanwhile, which then wins.
class FrameCorrection : public QObject {
public:
    static constexpr const char* kName = "frameCorrection";

    // client_ records the size that SetOuterGeometry has just set, so a different size seen later
    // means someone else resized the window. The window is the parent, so this object goes with
    // it.
    FrameCorrection(QWidget& window, QSize outer)
        : QObject(&window), window_(window), outer_(outer), client_(window.size()) {
        setObjectName(QString::fromLatin1(kName));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        // Each of these events is a chance to see the frame size; every other event passes through
        // untouched.
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
            const QSize extra = frameExtra(window_);
            // A size other than client_ means the window was resized meanwhile, so the correction
            // is dropped and that size is kept.
            if (window_.size() != client_) {
                finish();
            } else if (!extra.isNull()) {
                // finish runs before the resize, so the resize's own event finds no filter and is
                // not corrected a second time. Example: outer 800x600 with a frame of 16x39 gives
                // a client size of 784x561.
                finish();
                window_.resize(outer_ - extra);
            }
        }
        // Returns false so that the window still receives every event.
        return false;
    }

private:
    void finish() {
        window_.removeEventFilter(this);
        deleteLater();
    }

    QWidget& window_;
    QSize outer_;
    QSize client_;  // the size set without the frame
};

}  // namespace

void SetOuterGeometry(QWidget& window, const PixelRect& rect) {
    const QSize extra = frameExtra(window);
    window.move(rect.left, rect.top);
    // Example: with extra 16x39, rect {100,100,900,700} gives position 100,100 and client size
    // 784x561.
    window.resize(static_cast<int>(rect.width()) - extra.width(), static_cast<int>(rect.height()) - extra.height());
    // Only the latest placement is corrected.
    delete window.findChild<QObject*>(QString::fromLatin1(FrameCorrection::kName), Qt::FindDirectChildrenOnly);
    // Only a hidden window whose frame size is still zero gets a correction; a framed window
    // already had its frame subtracted above.
    if (!window.isVisible() && extra.isNull()) {
        new FrameCorrection(window, QSize(static_cast<int>(rect.width()), static_cast<int>(rect.height())));
    }
}

PlacementBytes EncodePlacement(const WindowPlacement& p) {
    PlacementBytes bytes{};
    const std::int32_t fields[] = {p.length,      p.flags,      p.showCmd,     p.minX,         p.minY, p.maxX,
                                   p.maxY,        p.normal.left, p.normal.top, p.normal.right, p.normal.bottom};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        put32(bytes, 4 * i, fields[i]);
    }
    return bytes;  // bytes 44..47 stay zero
}

std::optional<WindowPlacement> DecodePlacement(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kPlacementSize) {
        return std::nullopt;
    }
    WindowPlacement p;
    p.length = get32(bytes, 0);
    p.flags = get32(bytes, 4);
    p.showCmd = get32(bytes, 8);
    p.minX = get32(bytes, 12);
    p.minY = get32(bytes, 16);
    p.maxX = get32(bytes, 20);
    p.maxY = get32(bytes, 24);
    p.normal = {get32(bytes, 28), get32(bytes, 32), get32(bytes, 36), get32(bytes, 40)};
    // Each coordinate is checked against ±1<<20 (1048576), so a left of 1048577 rejects the
    // record. A width or height of zero or less also rejects it, which catches inverted
    // rectangles.
    const auto inRange = [](std::int32_t v) { return v >= -kMaxPlacementCoordinate && v <= kMaxPlacementCoordinate; };
    if (!inRange(p.normal.left) || !inRange(p.normal.top) || !inRange(p.normal.right) || !inRange(p.normal.bottom) ||
        p.normal.width() <= 0 || p.normal.height() <= 0) {
        return std::nullopt;
    }
    return p;
}

bool LiesOnAnyMonitor(const PixelRect& rect, std::span<const Monitor> monitors) {
    return std::any_of(monitors.begin(), monitors.end(),
                       [&](const Monitor& m) { return overlap(rect, m.bounds) > 0; });
}

const Monitor& MonitorOf(const PixelRect& rect, std::span<const Monitor> monitors) {
    // Starts from the first monitor with area 0 and replaces it only on a strictly larger overlap.
    // A tie therefore keeps the earlier monitor, and a rectangle on no monitor yields the first
    // one; front() needs a non-empty span.
    const Monitor* best = &monitors.front();
    long long bestArea = 0;
    for (const Monitor& m : monitors) {
        const long long area = overlap(rect, m.bounds);
        if (area > bestArea) {
            best = &m;
            bestArea = area;
        }
    }
    return *best;
}

PixelRect BringIntoWorkArea(const PixelRect& saved, const PixelRect& workArea) {
    // The size is capped to the work area first, so the shifts below can always fit the whole
    // rectangle. Example: saved {3000,100,3800,700} in work area {0,0,1920,1040} keeps 800x600.
    // Left 3000 overflows the right edge and becomes 1120, giving {1120,100,1920,700}.
    const int w = static_cast<int>(std::min(saved.width(), workArea.width()));
    const int h = static_cast<int>(std::min(saved.height(), workArea.height()));
    int left = std::max(saved.left, workArea.left);
    int top = std::max(saved.top, workArea.top);
    if (left + w > workArea.right) {
        left = workArea.right - w;
    }
    if (top + h > workArea.bottom) {
        top = workArea.bottom - h;
    }
    return {left, top, left + w, top + h};
}

PixelRect KeepTitleBarReachable(const PixelRect& outer, const PixelRect& workArea) {
    // These are the same vertical steps as in BringIntoWorkArea; left and right pass through
    // unchanged, so a window may hang off the side. Example: top -50 with height 600 in
    // {0,0,1920,1040} moves to top 0 and bottom 600.
    const int h = static_cast<int>(std::min(outer.height(), workArea.height()));
    int top = std::max(outer.top, workArea.top);
    if (top + h > workArea.bottom) {
        top = workArea.bottom - h;
    }
    return {outer.left, top, outer.right, top + h};
}

std::unique_ptr<QSettings> OpenPlacementSettings() {
    auto store = std::make_unique<QSettings>(QString::fromUtf8(build::kCompanyName), QString::fromUtf8(build::kProductName));
    // Written through a temporary file renamed over the old one, never in place: a save that fails
    // midway leaves the placement of the earlier run.
    store->setAtomicSyncRequired(true);
    return store;
}

// Putting the primary first matches MonitorOf's fallback to the first entry. With no primary
// screen the list holds only the others, and with no screens at all it is empty.
std::vector<Monitor> CurrentMonitors() {
    std::vector<Monitor> monitors;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        monitors.push_back({toPixelRect(primary->geometry()), toPixelRect(primary->availableGeometry())});
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            monitors.push_back({toPixelRect(screen->geometry()), toPixelRect(screen->availableGeometry())});
        }
    }
    return monitors;
}

bool RestoreWindowPlacement(QWidget& window, QSettings& store, const QString& valueName) {
    // A missing value converts to an empty array, which DecodePlacement rejects because of its
    // size.
    const QByteArray value = store.value(valueName).toByteArray();
    const std::optional<WindowPlacement> placement = DecodePlacement(
        std::span(reinterpret_cast<const std::uint8_t*>(value.constData()), std::size_t(value.size())));
    const std::vector<Monitor> monitors = CurrentMonitors();
    // The monitor list is needed below by MonitorOf, which requires a non-empty list.
    if (!placement || monitors.empty()) {
        return false;
    }
    PixelRect rect = placement->normal;
    if (!LiesOnAnyMonitor(rect, monitors)) {
        // The target monitor is the one holding the window's current rectangle, because the saved
        // rectangle lies on none.
        rect = BringIntoWorkArea(rect, MonitorOf(outerRect(window), monitors).workArea);
    }
    // A hidden window is only placed, not shown; a visible one takes the saved state.
    if (window.isVisible()) {
        if (placement->showCmd == kShowMinimized) {
            window.showMinimized();
        } else if (placement->showCmd == kShowMaximized) {
            window.showMaximized();
        } else if (window.isMinimized() || window.isMaximized()) {
            window.showNormal();
        }
    }
    SetOuterGeometry(window, rect);

    // The rectangle is read back from the window rather than taken from rect, so the check covers
    // the geometry the window really has.
    const PixelRect placed = outerRect(window);
    const PixelRect reachable = KeepTitleBarReachable(placed, MonitorOf(placed, monitors).workArea);
    if (reachable != placed) {
        SetOuterGeometry(window, reachable);
    }
    return true;
}

bool RestoreWindowPlacement(QWidget& window) {
    return RestoreWindowPlacement(window, *OpenPlacementSettings(), QString::fromLatin1(kPlacementValueName));
}

void SaveWindowPlacement(QWidget& window) {
    SaveWindowPlacement(window, *OpenPlacementSettings(), QString::fromLatin1(kPlacementValueName));
}

void SaveWindowPlacement(QWidget& window, QSettings& store, const QString& valueName) {
    if (window.isMinimized() || window.isMaximized()) {
        return;
    }
    // Only normal is filled in, so the stored show command is always kShowNormal and the minimized
    // and maximized positions stay -1. A later restore therefore never minimizes or maximizes from
    // a value written here.
    WindowPlacement placement;
    placement.normal = outerRect(window);
    const PlacementBytes bytes = EncodePlacement(placement);
    store.setValue(valueName, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // Writes the value now, through the temporary file set up by OpenPlacementSettings.
    store.sync();
}

}  // namespace tolvaro
