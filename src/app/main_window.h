// The main window Win_1 and every control on it. The window owns the widgets; the playback code
// changes what they show through the methods below and receives the controls' events through
// the hooks that start-up fills in. Layout, full-window mode, key preview and the dispatch of the
// program's messages are the window's own.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/messages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTimer;

namespace tolvaro {

class DozingTimer;
class KeyPreview;
class LevelBar;
class PictureBox;
class VideoSurface;

// What the layout needs to know about the current channel's video (its channel record).
struct VideoState {
    bool hasPlayer = false;  // a video engine instance belongs to the current channel
    int playerIndex = 0;     // which videoplayer(0..2) shows it
    int mediaKind = 0;       // 0 live stream, 1 video file, 2 picture
};

// Handlers that belong to other parts of the program. Start-up fills them; an empty hook does
// nothing (requestStation defaults to posting kMsgPlayStation).
struct MainWindowHooks {
    // cblistaemittenti_Click and riavviaradio_Timer: RequestStation(kind).
    std::function<void(int kind)> requestStation;
    std::function<void()> meterTick;     // myvumeter_Timer
    std::function<void()> codecTick;     // aggiornacodecvideo_Timer
    std::function<void()> volumeScroll;  // scrvolume_Scroll
    std::function<void()> muteClick;     // chkmute_Click (also when the box changes in code)
    std::function<void()> openSite;      // cmdaprisito_Click
    // The current channel's record for the layout; without it no video is assumed.
    std::function<VideoState()> videoState;
    // First step of Win_1_Close: AppClosing := true.
    std::function<void()> closing;

    // Message handlers (Win_1_MessageProc).
    std::function<void(int kind)> playStation;                      // kMsgPlayStation
    std::function<void(std::uint32_t channel)> readTags;            // kMsgReadTags
    std::function<void(std::uint32_t channel, const std::string& title)> showTitle;  // kMsgShowTitle
    // kMsgLoadMedia: the handler takes over the heap text and frees it.
    std::function<void(std::uint32_t channel, char* path)> loadMedia;
    std::function<void(std::uint32_t channel)> mpvWakeup;           // kMsgMpvWakeup
};

class MainWindow : public QWidget {
public:
    // Builds the window and all its controls (LangText must be filled). The window is not shown.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowHooks hooks;

    // The one main window of the program, or nullptr.
    static MainWindow* instance();

    // --- Pictures and texts --------------------------------------------------------------
    // Shows a picture (resource name such as ":tolvaroplayer_radio") in imgplayer; "" clears it.
    void showPicture(std::string_view resourceName);
    std::string pictureName() const;
    // lbinonda(0..3).
    void setInfoText(int index, const std::string& text);
    std::string infoText(int index) const;
    // The status bar infondo: panel 1 (play time) and panel 2 (message), repainted at once.
    void setStatusPanels(const std::string& panel1, const std::string& panel2);
    std::string statusPanel(int index) const;  // 0 or 1
    // The site button's tooltip (the station's Site).
    void setSiteTooltip(const std::string& site);
    // Shows and repaints the window at once (before a call that blocks the GUI thread).
    void showAndRepaint();

    // --- Progress display (title, label, bar over the picture area) ----------------------
    void ShowProgress(const std::string& title, const std::string& label, bool showBar);
    void HideProgress();
    void setProgressValue(int percent);

    // --- Station lists cblistaemittenti(0..1) ---------------------------------------------
    // Replaces the entries; each carries its station number. No entry is selected afterwards.
    void fillStationList(int kind, const std::vector<std::pair<std::string, int>>& entries);
    // Selects the first entry whose text equals `name` exactly; false (and no selection) when none.
    bool selectStationByName(int kind, const std::string& name);
    // The selected entry's station number, if an entry is selected.
    std::optional<int> selectedStation(int kind) const;
    std::string selectedStationText(int kind) const;
    void clearStationSelection(int kind);
    void setStationListEnabled(int kind, bool enabled);
    bool stationListEnabled(int kind) const;

    // --- Level meter, volume and mute -----------------------------------------------------
    void setLevel(int index, int value);  // vumeter(0..1), 0..32768
    int level(int index) const;
    void setLampLit(int index, bool lit);  // lbmeter(0..1): lit 0x00C8FF, else 0x645064
    bool lampLit(int index) const;
    int volumeValue() const;  // scrvolume, -10000 (loudest) .. 0 (silent)
    bool muted() const;
    // Checks or clears chkmute; like a click, a change runs the muteClick hook.
    void setMuted(bool muted);
    // chkmute's picture: ":speaker check" when muted, ":speaker restricted" otherwise.
    void showMutePicture(bool muted);

    // --- Timers ---------------------------------------------------------------------------
    void setMeterTimerEnabled(bool enabled);             // myvumeter, 70 ms
    bool meterTimerEnabled() const;
    void setCodecTimerEnabled(bool enabled);             // aggiornacodecvideo, 1000 ms
    bool codecTimerEnabled() const;
    void setRestartTimerEnabled(int kind, bool enabled); // riavviaradio(0..1), 60000 ms
    bool restartTimerEnabled(int kind) const;

    // --- Video surfaces -------------------------------------------------------------------
    VideoSurface* videoSurface(int index) const;  // videoplayer(0..2); winId() goes to the engine
    void setVideoVisible(int index, bool visible);
    void hideVideoSurfaces();

    // --- Layout, full window, input, messages ---------------------------------------------
    void Win_1_ReSize();
    void cmdschermointero_Click();
    void videoplayer_MouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at);
    // Handles a program message; false when no handler took it.
    bool Win_1_MessageProc(AppMessageEvent& message);
    // Full-window request, the tag text of cmdschermointero: "1" requested, "" normal.
    bool fullWindowRequested() const;
    bool videoFillsWindow() const;

    // --- Close and shutdown ---------------------------------------------------------------
    // Win_1_Close: the close request saves the settings and the placement, marks the window's
    // tag "1" and is cancelled; the wait loop sees closeRequested() and shuts down.
    void Win_1_Close();
    const QString& tag() const { return tag_; }
    bool closeRequested() const { return tag_ == QStringLiteral("1"); }
    // The last step of the shutdown: really closes the window.
    void closeForShutdown();

    // --- The controls, for the few uses the methods above do not cover --------------------
    PictureBox* imgplayer() const { return imgplayer_; }
    QLabel* progressotitolo() const { return progressotitolo_; }
    QLabel* progressolabel() const { return progressolabel_; }
    QProgressBar* barprogresso() const { return barprogresso_; }
    LevelBar* vumeter(int i) const { return vumeter_.at(std::size_t(i)); }
    QLabel* lbmeter(int i) const { return lbmeter_.at(std::size_t(i)); }
    QScrollBar* scrvolume() const { return scrvolume_; }
    QPushButton* chkmute() const { return chkmute_; }
    QLabel* lbinonda(int i) const { return lbinonda_.at(std::size_t(i)); }
    QLabel* lbsceltastazione(int i) const { return lbsceltastazione_.at(std::size_t(i)); }
    QComboBox* cblistaemittenti(int i) const { return cblistaemittenti_.at(std::size_t(i)); }
    QPushButton* cmdaprisito() const { return cmdaprisito_; }
    QPushButton* cmdschermointero() const { return cmdschermointero_; }
    QStatusBar* infondo() const { return infondo_; }
    QTimer* myvumeter() const { return myvumeter_; }
    QTimer* aggiornacodecvideo() const { return aggiornacodecvideo_; }
    QTimer* riavviaradio(int i) const { return riavviaradio_.at(std::size_t(i)); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class KeyPreview;

    void createControls();
    void createTimers();
    void connectEvents();
    void cblistaemittenti_Click(int index);
    void riavviaradio_Timer(int index);
    // Escape while full-window mode is requested: back to the normal layout.
    void leaveFullWindow();
    QSize frameExtra() const;

    QString tag_;                  // "1" once the close handler ran
    QString fullWindowTag_;        // cmdschermointero's tag text
    bool controlsCreated_ = false;
    bool shuttingDown_ = false;
    QPixmap backgroundCache_;

    QStatusBar* infondo_ = nullptr;
    QLabel* statusPanel1_ = nullptr;
    QLabel* statusPanel2_ = nullptr;
    PictureBox* imgplayer_ = nullptr;
    std::array<VideoSurface*, 3> videoplayer_{};
    QLabel* progressotitolo_ = nullptr;
    QLabel* progressolabel_ = nullptr;
    QProgressBar* barprogresso_ = nullptr;
    std::array<LevelBar*, 2> vumeter_{};
    std::array<QLabel*, 2> lbmeter_{};
    QScrollBar* scrvolume_ = nullptr;
    QPushButton* chkmute_ = nullptr;
    std::array<QLabel*, 4> lbinonda_{};
    std::array<QLabel*, 2> lbsceltastazione_{};
    std::array<QComboBox*, 2> cblistaemittenti_{};
    QPushButton* cmdaprisito_ = nullptr;
    QPushButton* cmdschermointero_ = nullptr;
    QTimer* myvumeter_ = nullptr;
    QTimer* aggiornacodecvideo_ = nullptr;
    // The codec line's tick rests while it only writes an empty status bar again.
    std::unique_ptr<DozingTimer> codecDoze_;
    std::array<QTimer*, 2> riavviaradio_{};
    KeyPreview* keyPreview_ = nullptr;
};

}  // namespace tolvaro
