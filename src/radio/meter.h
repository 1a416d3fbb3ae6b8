// The level meter with its overload lamps, the volume control and the mute box.
#pragma once

#include <cstdint>
#include <optional>

namespace tolvaro {

// A side's level from this on lights its lamp (full scale is 32768).
inline constexpr int kLampLevel = 32000;
// The volume control runs from -10000 (top, full volume) to 0 (bottom, silence); the engine's
// global stream volume is its absolute value.
inline constexpr int kFullVolume = 10000;

struct MeterReading {
    int left = 0;
    int right = 0;
    bool leftLamp = false;
    bool rightLamp = false;
};

// What the bars and lamps show for an engine level (left in the low 16 bits, right in the high);
// nothing for the engine's error value.
std::optional<MeterReading> MeterReadingOf(std::uint32_t level);

// The global stream volume for the volume control's value.
int StreamVolumeOf(int scrollValue);

// Tick of myvumeter (70 ms): copies the playing channel's levels into the bars and lamps. While
// the window is minimised or the channel is not playing (stalled, stopped) nothing changes.
void myvumeter_Timer();

// The mute box was checked or cleared: silence every stream, or back to the control's volume.
void chkmute_Click();

// The volume control moved: unmutes, then applies its volume to every stream.
void scrvolume_Scroll();

}  // namespace tolvaro
