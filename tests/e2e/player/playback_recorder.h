// Watches what the playback procedures show: stands between them and the main window, forwards
// every call and notes the visible ones with the moment (and the audio output position) they
// happened at.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "radio/playback_window.h"

namespace tolvaro::e2e {

struct Shown {
    enum Kind { Picture, Status, Alert, Progress, Title };
    Kind kind;
    std::string text;    // picture name, status message, alert title + "|" + message, progress
                         // label, the title label's text
    double at;           // SecondsClock()
    std::int64_t frame;  // engine output position
};

class PlaybackRecorder : public PlaybackWindow {
public:
    // Installs itself in front of the current playback window; uninstalls on destruction.
    PlaybackRecorder();
    ~PlaybackRecorder() override;
    PlaybackRecorder(const PlaybackRecorder&) = delete;
    PlaybackRecorder& operator=(const PlaybackRecorder&) = delete;

    const std::vector<Shown>& shown() const { return shown_; }
    // Everything of a kind noted from index `from` on.
    std::vector<Shown> since(std::size_t from, Shown::Kind kind) const;
    std::size_t mark() const { return shown_.size(); }
    // Called with everything noted, as it is noted.
    std::function<void(const Shown&)> onShown;
    // Set whenever a station start shows its connecting picture (read by helper threads).
    std::atomic<int> starts{0};

    bool stationListEnabled(int kind) const override { return inner_->stationListEnabled(kind); }
    void setStationListEnabled(int kind, bool enabled) override { inner_->setStationListEnabled(kind, enabled); }
    std::optional<int> selectedStation(int kind) const override { return inner_->selectedStation(kind); }
    void clearStationSelection(int kind) override { inner_->clearStationSelection(kind); }
    void setRestartTimerEnabled(int kind, bool enabled) override { inner_->setRestartTimerEnabled(kind, enabled); }
    void setMeterTimerEnabled(bool enabled) override { inner_->setMeterTimerEnabled(enabled); }
    void hideVideoSurfaces() override { inner_->hideVideoSurfaces(); }
    void setLevel(int index, int value) override { inner_->setLevel(index, value); }
    void setLampLit(int index, bool lit) override { inner_->setLampLit(index, lit); }
    bool minimized() const override { return inner_->minimized(); }
    int volumeValue() const override { return inner_->volumeValue(); }
    bool muted() const override { return inner_->muted(); }
    void setMuted(bool muted) override { inner_->setMuted(muted); }
    void showMutePicture(bool muted) override { inner_->showMutePicture(muted); }
    void setInfoText(int index, const std::string& text) override;
    void showPicture(std::string_view resourceName) override;
    void setStatusPanels(const std::string& time, const std::string& message) override;
    void setSiteTooltip(const std::string& site) override { inner_->setSiteTooltip(site); }
    void showAndRepaint() override { inner_->showAndRepaint(); }
    void showProgress(const std::string& title, const std::string& label, bool showBar) override;
    void hideProgress() override { inner_->hideProgress(); }
    void showAlert(const std::string& title, const std::string& message, int style) override;
    void rememberStation(const std::string& name, int kind) override { inner_->rememberStation(name, kind); }

private:
    void note(Shown::Kind kind, std::string text);

    PlaybackWindow* inner_;
    std::vector<Shown> shown_;
    std::string lastStatus_;
};

}  // namespace tolvaro::e2e
