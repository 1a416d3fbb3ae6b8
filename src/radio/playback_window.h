// What stream start and switching need from the main window. The window owns the widgets; the
// start-up installs an implementation that forwards to it, so the playback procedures reach the
// controls without depending on the application shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvaro {

class PlaybackWindow {
public:
    virtual ~PlaybackWindow() = default;

    // Station lists cblistaemittenti(kind).
    virtual bool stationListEnabled(int kind) const = 0;
    virtual void setStationListEnabled(int kind, bool enabled) = 0;
    virtual std::optional<int> selectedStation(int kind) const = 0;  // the entry's station number
    virtual void clearStationSelection(int kind) = 0;

    // Timers: riavviaradio(kind), 60 s; myvumeter, the level meter.
    virtual void setRestartTimerEnabled(int kind, bool enabled) = 0;
    virtual void setMeterTimerEnabled(bool enabled) = 0;

    // What the window shows.
    virtual void hideVideoSurfaces() = 0;
    virtual void setLevel(int index, int value) = 0;  // vumeter(0..1)
    virtual void setLampLit(int index, bool lit) = 0;  // lbmeter(0..1)
    virtual bool minimized() const = 0;
    // The volume control scrvolume (-10000 loudest .. 0 silent) and the mute box chkmute.
    virtual int volumeValue() const = 0;
    virtual bool muted() const = 0;
    virtual void setMuted(bool muted) = 0;  // like a click, a change runs chkmute_Click
    virtual void showMutePicture(bool muted) = 0;
    virtual void setInfoText(int index, const std::string& text) = 0;  // lbinonda(0..3)
    virtual void showPicture(std::string_view resourceName) = 0;  // imgplayer
    virtual void setStatusPanels(const std::string& time, const std::string& message) = 0;
    virtual void setSiteTooltip(const std::string& site) = 0;  // cmdaprisito
    virtual void showAndRepaint() = 0;
    virtual void showProgress(const std::string& title, const std::string& label, bool showBar) = 0;
    virtual void hideProgress() = 0;
    virtual void showAlert(const std::string& title, const std::string& message, int style) = 0;

    // Records the station that has just opened as the one to start at the next launch.
    virtual void rememberStation(const std::string& name, int kind) = 0;
};

// The window the playback procedures work on; nullptr until start-up installs it (they then do
// nothing visible).
PlaybackWindow* Playback();
void SetPlaybackWindow(PlaybackWindow* window);

}  // namespace tolvaro
