#include "radio/station_stop.h"

#include "radio/playback.h"
#include "radio/playback_window.h"

namespace tolvaro {

bool StopStation() {
    if (PlayStationRunning()) {
        return false;
    }
    if (PlaybackWindow* window = Playback()) {
        window->setRestartTimerEnabled(kRadioKind, false);
        window->setRestartTimerEnabled(kTvKind, false);
        window->setMeterTimerEnabled(false);
        window->setLevel(0, 0);
        window->setLevel(1, 0);
        if (IsLiveChannel(CurrentChannel)) {
            window->hideVideoSurfaces();
        }
    }
    // As on a switch: the slide's end at a negative volume stops the stream, which then frees itself.
    if (IsLiveChannel(CurrentChannel) &&
        !engine::channelSlideAttribute(CurrentChannel, engine::kAttribVolume, -1.0f, kFadeOutOldMs)) {
        engine::channelStop(CurrentChannel);
    }
    CurrentChannel = 0;
    StallStart = 0;
    LastChannelState = 0;
    // The noise of a stall that was under way ends with it.
    FadeTuner(false);
    NotifyPlaybackChanged();
    return true;
}

}  // namespace tolvaro
