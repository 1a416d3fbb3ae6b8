/*
 * Connects the main window to the playback and video code through two adapter objects, a set of
 * window hooks and several callbacks. BindMainWindow creates the adapters, registers them with
 * SetPlaybackWindow and video::SetVideoWindow, and fills the hooks. Requests for reading tags,
 * showing titles, loading media and player wake-ups are posted with PostAppMessage, and the window
 * has a matching hook for each. UnbindMainWindow sets each registered pointer back to null before
 * its adapter is destroyed. The adapters hold a reference to the window, so the unbind must come
 * before the window is reset, as CloseMainWindow does.
 */
#include "app/startup_window.h"

#include <memory>

#include "app/alert_window.h"
#include "app/component_binding.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/media_controls.h"
#include "app/settings.h"
#include "radio/meter.h"
#include "radio/now_playing.h"
#include "radio/playback.h"
#include "radio/playback_window.h"
#include "radio/stream_info.h"
#include "app/widgets.h"
#include "video/channel_record.h"
#include "video/codec_info.h"
#include "video/player_start.h"
#include "video/video_window.h"

namespace tolvaro {

namespace {

// The playback procedures' view of the main window: every call forwards to the window.
class MainWindowPlayback : public PlaybackWindow {
public:
    // Holds only a reference, so the window must outlive this adapter.
    explicit MainWindowPlayback(MainWindow& window) : window_(window) {}

    bool stationListEnabled(int kind) const override { return window_.stationListEnabled(kind); }
    void setStationListEnabled(int kind, bool enabled) override { window_.setStationListEnabled(kind, enabled); }
    std::optional<int> selectedStation(int kind) const override { return window_.selectedStation(kind); }
    void clearStationSelection(int kind) override { window_.clearStationSelection(kind); }
    void setRestartTimerEnabled(int kind, bool enabled) override { window_.setRestartTimerEnabled(kind, enabled); }
    void setMeterTimerEnabled(bool enabled) override { window_.setMeterTimerEnabled(enabled); }
    void hideVideoSurfaces() override { window_.hideVideoSurfaces(); }
    void setLevel(int index, int value) override { window_.setLevel(index, value); }
    void setLampLit(int index, bool lit) override { window_.setLampLit(index, lit); }
    bool minimized() const override { return window_.isMinimized(); }
    int volumeValue() const override { return window_.volumeValue(); }
    bool muted() const override { return window_.muted(); }
    void setMuted(bool muted) override { window_.setMuted(muted); }
    void showMutePicture(bool muted) override { window_.showMutePicture(muted); }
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
        // Alerts go to the shared alert window, not to this main window.
        ShowAlert(title, message, style);
    }
    // This updates the global Settings record that the close handler writes to the file, and the
    // name is cut to 256 bytes there.
    void rememberStation(const std::string& name, int kind) override { SetLastStation(Settings, name, kind); }

private:
    MainWindow& window_;
};

// The video players' view of the window: the three videoplayer panels. A panel's tag (the
// channel drawing into it) is kept on the panel itself.
class MainWindowVideo : public video::VideoWindow {
public:
    explicit MainWindowVideo(MainWindow& window) : window_(window) {}

    std::int64_t panelWindowId(int index) override {
        // VideoSurface sets WA_NativeWindow, so winId is the id of the panel's own native window,
        // which the engine draws into.
        return static_cast<std::int64_t>(window_.videoSurface(index)->winId());
    }
    engine::Channel panelTag(int index) const override {
        // A panel that never got a tag has an empty property, and value then yields a
        // default-constructed Channel.
        return window_.videoSurface(index)->property(kTagProperty).value<engine::Channel>();
    }
    void setPanelTag(int index, engine::Channel channel) override {
        window_.videoSurface(index)->setProperty(kTagProperty, QVariant::fromValue(channel));
    }
    // Visibility is read from the widget's hidden flag but is set through the window's
    // setVideoVisible, not on the widget directly.
    bool panelVisible(int index) const override { return !window_.videoSurface(index)->isHidden(); }
    void setPanelVisible(int index, bool visible) override { window_.setVideoVisible(index, visible); }

private:
    static constexpr const char* kTagProperty = "tag";
    MainWindow& window_;
};

// These own the adapters, which are registered by raw pointer. They live from BindMainWindow to
// UnbindMainWindow.
std::unique_ptr<MainWindowPlayback> binding;
std::unique_ptr<MainWindowVideo> videoBinding;

// Reports the current channel's video state: whether it has a player handle, its player panel
// index and its media kind field.
VideoState currentVideoState() {
    video::ChannelRecord record;
    video::GetChannelRecord(CurrentChannel, record);
    return {record.MpvHandle != 0, record.PlayerIndex, record.MediaKindField};
}

}  // namespace

void BindMainWindow(MainWindow& window) {
    binding = std::make_unique<MainWindowPlayback>(window);
    SetPlaybackWindow(binding.get());
    // The component code gets the same window; UnbindMainWindow undoes this first.
    BindComponentWindow(window);

    MainWindowHooks& hooks = window.hooks;
    // Each hook is a captureless lambda that forwards to a free handler, so the hooks keep no
    // pointer to the adapters.
    hooks.playStation = [](int kind) { HandleStationRequest(kind); };
    hooks.openSite = [] { cmdaprisito_Click(); };
    // Closing only raises AppClosing; resetPlaybackState clears it again at start-up.
    hooks.closing = [] { AppClosing = true; };
    hooks.codecTick = [] { video::aggiornacodecvideo_Timer(); };

    videoBinding = std::make_unique<MainWindowVideo>(window);
    video::SetVideoWindow(videoBinding.get());
    // A wake-up becomes a kMsgMpvWakeup app message with the channel in its first parameter.
    video::SetWakeupPoster([](engine::Channel channel) { PostAppMessage(kMsgMpvWakeup, WParam(channel), 0); });
    // TV stream addresses go to video::MPVPlayerInit, and the opener returns its result.
    SetTvStreamOpener([](const std::string& address) { return video::MPVPlayerInit(address, 0); });
    hooks.loadMedia = [](std::uint32_t channel, char* path) {
        // The desktop's media controls show the picture the panel shows.
        const std::string file = path != nullptr ? std::string(path) : std::string();
        video::MPVLoadMedia(channel, path);
        NowPlayingPicture(channel, file);
    };
    // After the start, the player's events are still read: a medium that ends or fails frees
    // its station, which the watchdog then restarts.
    hooks.mpvWakeup = [](std::uint32_t channel) { video::mpvcodaeventi(channel); };
    hooks.videoState = [] { return currentVideoState(); };
    hooks.meterTick = [] { myvumeter_Timer(); };
    hooks.volumeScroll = [] { scrvolume_Scroll(); };
    hooks.muteClick = [] { chkmute_Click(); };
    hooks.readTags = [](std::uint32_t channel) { ReadTags(channel); };
    hooks.showTitle = [](std::uint32_t channel, const std::string& title) { ShowTitle(channel, title); };

    // These are the posting side. Title and path travel as HeapTextParam values, and the kind
    // travels as the second parameter cast to LParam.
    NowPlayingMessages messages;
    messages.readTags = [](engine::Channel channel, int kind) {
        return PostAppMessage(kMsgReadTags, channel, static_cast<LParam>(kind));
    };
    messages.showTitle = [](engine::Channel channel, char* title) {
        return PostAppMessage(kMsgShowTitle, channel, HeapTextParam(title));
    };
    messages.loadMedia = [](engine::Channel channel, char* path) {
        return PostAppMessage(kMsgLoadMedia, channel, HeapTextParam(path));
    };
    SetNowPlayingMessages(messages);
    // Titles reported through the listener go to the now-playing display.
    SetTitleListener([](engine::Channel channel, const std::string& title) { NowPlayingTitle(channel, title); });
}

void UnbindMainWindow() {
    // Each registration is cleared before its object is released; for example,
    // video::SetVideoWindow gets null before videoBinding is reset.
    UnbindComponentWindow();
    // An empty NowPlayingMessages replaces the posting lambdas, so they no longer post to this
    // window's hooks.
    SetNowPlayingMessages({});
    SetTitleListener(nullptr);
    SetTvStreamOpener(nullptr);
    video::SetWakeupPoster(nullptr);
    video::SetVideoWindow(nullptr);
    videoBinding.reset();
    SetPlaybackWindow(nullptr);
    binding.reset();
}

}  // namespace tolvaro
