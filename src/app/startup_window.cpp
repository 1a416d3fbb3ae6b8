#include "app/startup_window.h"

#include <memory>

#include "app/alert_window.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "radio/playback.h"
#include "radio/playback_window.h"
#include "radio/stream_info.h"

namespace tolvaro {

namespace {

// The playback procedures' view of the main window: every call forwards to the window.
class MainWindowPlayback : public PlaybackWindow {
public:
    explicit MainWindowPlayback(MainWindow& window) : window_(window) {}

    bool stationListEnabled(int kind) const override { return window_.stationListEnabled(kind); }
    void setStationListEnabled(int kind, bool enabled) override { window_.setStationListEnabled(kind, enabled); }
    std::optional<int> selectedStation(int kind) const override { return window_.selectedStation(kind); }
    void clearStationSelection(int kind) override { window_.clearStationSelection(kind); }
    void setRestartTimerEnabled(int kind, bool enabled) override { window_.setRestartTimerEnabled(kind, enabled); }
    void setMeterTimerEnabled(bool enabled) override { window_.setMeterTimerEnabled(enabled); }
    void hideVideoSurfaces() override { window_.hideVideoSurfaces(); }
    void setLevel(int index, int value) override { window_.setLevel(index, value); }
    void setInfoText(int index, const std::string& text) override { window_.setInfoText(index, text); }
    void showPicture(std::string_view resourceName) override { window_.showPicture(resourceName); }
    void setStatusPanels(const std::string& time, const std::string& message) override {
        window_.setStatusPanels(time, message);
    }
    void setSiteTooltip(const std::string& site) override { window_.setSiteTooltip(site); }
    void showAndRepaint() override { window_.showAndRepaint(); }
    void showProgress(const std::string& title, const std::string& label, bool showBar) override {
        window_.ShowProgress(title, label, showBar);
    }
    void hideProgress() override { window_.HideProgress(); }
    void showAlert(const std::string& title, const std::string& message, int style) override {
        ShowAlert(title, message, style);
    }
    void rememberStation(const std::string& name, int kind) override { SetLastStation(Settings, name, kind); }

private:
    MainWindow& window_;
};

std::unique_ptr<MainWindowPlayback> binding;

}  // namespace

void BindMainWindow(MainWindow& window) {
    binding = std::make_unique<MainWindowPlayback>(window);
    SetPlaybackWindow(binding.get());

    MainWindowHooks& hooks = window.hooks;
    hooks.playStation = [](int kind) { HandleStationRequest(kind); };
    hooks.openSite = [] { cmdaprisito_Click(); };
    hooks.closing = [] { AppClosing = true; };
    hooks.codecTick = [] { ShowStreamInfo(); };
}

void UnbindMainWindow() {
    SetPlaybackWindow(nullptr);
    binding.reset();
}

}  // namespace tolvaro
