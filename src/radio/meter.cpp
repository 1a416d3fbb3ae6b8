/*
 * Splits the engine's level word into meter bar and lamp values and turns the volume control's
 * value into the engine's global stream volume; the timer tick and the two control handlers apply
 * these to the playback window, and each does nothing while no window is set.
 */
#include "radio/meter.h"

#include <algorithm>
#include <cstdlib>

#include "engine/engine.h"
#include "radio/playback.h"
#include "radio/playback_window.h"

namespace tolvaro {

namespace {
// An all-ones level word is the engine's error value, not a reading.
constexpr std::uint32_t kLevelError = 0xFFFFFFFFu;
}

std::optional<MeterReading> MeterReadingOf(std::uint32_t level) {
    if (level == kLevelError) {
        return std::nullopt;
    }
    MeterReading reading;
    // For example, 0x7D000100 gives left 256 and right 32000, so only the right lamp lights.
    reading.left = static_cast<int>(level & 0xFFFFu);
    reading.right = static_cast<int>(level >> 16);
    reading.leftLamp = reading.left >= kLampLevel;
    reading.rightLamp = reading.right >= kLampLevel;
    return reading;
}

int StreamVolumeOf(int scrollValue) {
    // Example: -4000 gives 4000, and anything beyond -10000 is held at 10000.
    return std::min(std::abs(scrollValue), kFullVolume);
}

void myvumeter_Timer() {
    try {
        PlaybackWindow* window = Playback();
        if (window == nullptr || window->minimized() || engine::channelIsActive(CurrentChannel) != engine::kPlaying) {
            return;
        }
        const std::optional<MeterReading> reading = MeterReadingOf(engine::channelGetLevel(CurrentChannel));
        if (!reading) {
            return;
        }
        window->setLevel(0, reading->left);
        window->setLevel(1, reading->right);
        window->setLampLit(0, reading->leftLamp);
        window->setLampLit(1, reading->rightLamp);
    } catch (const std::exception&) {
        // The next tick tries again.
    }
}

void chkmute_Click() {
    PlaybackWindow* window = Playback();
    if (window == nullptr) {
        return;
    }
    const bool muted = window->muted();
    // Unmuting restores the control's current position rather than an earlier remembered volume.
    engine::setConfig(engine::kConfigGlobalStreamVolume, muted ? 0 : StreamVolumeOf(window->volumeValue()));
    window->showMutePicture(muted);
}

void scrvolume_Scroll() {
    PlaybackWindow* window = Playback();
    if (window == nullptr) {
        return;
    }
    if (window->muted()) {
        window->setMuted(false);  // runs chkmute_Click, which shows the unmuted picture
    }
    engine::setConfig(engine::kConfigGlobalStreamVolume, StreamVolumeOf(window->volumeValue()));
}

}  // namespace tolvaro
