// The main window's position and size between runs: a 48-byte placement record (length, flags,
// show command, minimized and maximized positions, the normal outer rectangle, four zero bytes)
// under the value "Win_1" of the program's settings store, and the corrections that keep a
// restored window in view.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QSettings;
class QWidget;

namespace tolvaro {

inline constexpr const char* kPlacementValueName = "Win_1";
inline constexpr std::size_t kPlacementSize = 48;
inline constexpr std::int32_t kPlacementLength = 44;  // the structure part of the record

// Show commands.
inline constexpr std::int32_t kShowHide = 0;
inline constexpr std::int32_t kShowNormal = 1;
inline constexpr std::int32_t kShowMinimized = 2;
inline constexpr std::int32_t kShowMaximized = 3;

// A rectangle in screen pixels; right and bottom lie just outside it. Width and height are
// computed in 64 bits: a stored value may hold any 32-bit coordinates.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::int64_t width() const { return std::int64_t{right} - left; }
    std::int64_t height() const { return std::int64_t{bottom} - top; }
    bool operator==(const PixelRect&) const = default;
};

struct WindowPlacement {
    std::int32_t length = kPlacementLength;
    std::int32_t flags = 0;
    std::int32_t showCmd = kShowNormal;
    std::int32_t minX = -1, minY = -1;  // minimized position
    std::int32_t maxX = -1, maxY = -1;  // maximized position
    PixelRect normal;                    // the restored window's outer rectangle
    bool operator==(const WindowPlacement&) const = default;
};

using PlacementBytes = std::array<std::uint8_t, kPlacementSize>;

// All fields 32-bit little-endian, then four zero bytes.
PlacementBytes EncodePlacement(const WindowPlacement& placement);
// No screen arrangement reaches this far; a stored coordinate beyond it is a damaged value.
inline constexpr std::int32_t kMaxPlacementCoordinate = 1 << 20;

// Nothing when the value is not 48 bytes, or its rectangle is empty or has a coordinate beyond
// kMaxPlacementCoordinate (nothing usable to restore).
std::optional<WindowPlacement> DecodePlacement(std::span<const std::uint8_t> bytes);

// A monitor: its whole area and its work area (without panels and docks).
struct Monitor {
    PixelRect bounds;
    PixelRect workArea;
};

// Whether the rectangle touches any monitor.
bool LiesOnAnyMonitor(const PixelRect& rect, std::span<const Monitor> monitors);

// The monitor that holds most of the rectangle; the first (primary) one when it lies on none.
// `monitors` must not be empty.
const Monitor& MonitorOf(const PixelRect& rect, std::span<const Monitor> monitors);

// A saved rectangle that lies on no monitor, moved into `workArea` and made at most as large.
PixelRect BringIntoWorkArea(const PixelRect& saved, const PixelRect& workArea);

// The window's title bar stays reachable: its height at most the work area's, its top not above
// the work area's top and its bottom not below the work area's bottom. Only the vertical
// direction changes.
PixelRect KeepTitleBarReachable(const PixelRect& outer, const PixelRect& workArea);

// The program's settings store: organisation = company name, application = product name.
std::unique_ptr<QSettings> OpenPlacementSettings();

// Reads the value and applies it to the window (which keeps its place when there is no usable
// value). A hidden window stays hidden. Returns whether a placement was applied.
bool RestoreWindowPlacement(QWidget& window, QSettings& store, const QString& valueName);

// Stores the window's normal placement; stores nothing while the window is minimized or
// maximized, so the value of an earlier run stays.
void SaveWindowPlacement(QWidget& window, QSettings& store, const QString& valueName);

// The same with the program's settings store and the value "Win_1".
bool RestoreWindowPlacement(QWidget& window);
void SaveWindowPlacement(QWidget& window);

// Gives the window this outer rectangle (frame included). A window that has not been framed yet
// gets the size as client size and is corrected once the window manager has framed it.
void SetOuterGeometry(QWidget& window, const PixelRect& outer);

// The screens as monitors, the primary one first.
std::vector<Monitor> CurrentMonitors();

}  // namespace tolvaro
