// What the video players need from the main window: the three videoplayer panels. The window owns
// the widgets; start-up installs an implementation that forwards to it, as for the playback
// procedures (radio/playback_window.h).
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace tolvaro::video {

inline constexpr int kVideoPanels = 3;

class VideoWindow {
public:
    virtual ~VideoWindow() = default;

    // The panel's native window (made when needed), given to the player as "wid".
    virtual std::int64_t panelWindowId(int index) = 0;
    // The panel's tag: the channel whose player draws into it (0 when none was written).
    virtual engine::Channel panelTag(int index) const = 0;
    virtual void setPanelTag(int index, engine::Channel channel) = 0;
    virtual bool panelVisible(int index) const = 0;
    virtual void setPanelVisible(int index, bool visible) = 0;
};

// The window the players work on; nullptr until start-up installs it (no player starts then).
VideoWindow* Video();
void SetVideoWindow(VideoWindow* window);

// Posts the player-events message (wParam = channel) to the main window. Called on libmpv's own
// threads: the poster must only post.
using WakeupPoster = void (*)(engine::Channel channel);
void SetWakeupPoster(WakeupPoster poster);

}  // namespace tolvaro::video
