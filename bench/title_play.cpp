// The player, started as a user starts it, with one radio station whose address is the first
// argument: prints "TITLE <output frame> <title>" whenever the title label changes, for the
// title benchmark (bench/run_title_bench). Ends after the number of titles in the second argument
// or 120 s.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <string>

#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "engine/engine.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "radio/playback_window.h"

namespace {

using namespace tolvaro;

// Stands before the window and notes each title with where the output is.
class TitleWatch : public PlaybackWindow {
public:
    // Forwards every call to inner, which it does not own; inner must outlive the watch.
    explicit TitleWatch(PlaybackWindow* inner) : inner_(inner) {}
    // Counts printed titles; main stops once this reaches the wanted number.
    int titles = 0;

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
    void setInfoText(int index, const std::string& text) override {
        // Only info text 3 is treated as the title. An empty text, such as a cleared label, is
        // neither printed nor counted.
        if (index == 3 && !text.empty()) {
            std::string line = text;
            // Keeps each title on one output line: "Artist\nSong" prints as "Artist|Song".
            for (char& c : line) {
                if (c == '\n') c = '|';
            }
            std::printf("TITLE %lld %s\n", static_cast<long long>(engine::outputPosition()), line.c_str());
            // stdout to a pipe is fully buffered; flushing lets the reading benchmark see each
            // line at once.
            std::fflush(stdout);
            ++titles;
        }
        // The title is forwarded after printing, so the real window still shows it.
        inner_->setInfoText(index, text);
    }
    void showPicture(std::string_view name) override { inner_->showPicture(name); }
    void setStatusPanels(const std::string& time, const std::string& message) override {
        inner_->setStatusPanels(time, message);
    }
    void setSiteTooltip(const std::string& site) override { inner_->setSiteTooltip(site); }
    void showAndRepaint() override { inner_->showAndRepaint(); }
    void showProgress(const std::string& title, const std::string& label, bool bar) override {
        inner_->showProgress(title, label, bar);
    }
    void hideProgress() override { inner_->hideProgress(); }
    // Alerts are dropped, not forwarded, so no dialog appears.
    void showAlert(const std::string&, const std::string&, int) override {}  // no list server here
    void rememberStation(const std::string& name, int kind) override { inner_->rememberStation(name, kind); }

private:
    PlaybackWindow* inner_;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: title_play STREAM-URL TITLES\n");
        return 2;
    }
    QApplication application(argc, argv);
    if (Startup() != kExitNormal) {
        return 1;
    }
    // This must come after Startup. Once the watch is installed, playback code calls it and it
    // passes calls on to the window it replaces.
    PlaybackWindow* inner = Playback();
    TitleWatch watch(inner);
    SetPlaybackWindow(&watch);
    // The last radio slot is overwritten. The list then holds only that entry, so selecting
    // "Bench" picks it.
    constexpr int kSlot = kStationCount - 1;
    StationTable.at(kRadioKind, kSlot).Name = "Bench";
    StationTable.at(kRadioKind, kSlot).StreamUrl = argv[1];
    MainWindow& window = *MainWindow::instance();
    window.fillStationList(kRadioKind, {{"Bench", kSlot}});
    window.selectStationByName(kRadioKind, "Bench");
    RequestStation(kRadioKind);
    // std::stoi throws on a non-numeric argument, which ends the program.
    const int wanted = std::stoi(argv[2]);
    QTimer limit;
    // A repeating 120 000 ms timer; its first timeout also wakes the blocked loop below so it sees
    // timedOut.
    limit.start(120000);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, [&] { timedOut = true; });
    while (watch.titles < wanted && !timedOut) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The real window goes back before closing, so close and Shutdown talk to it directly and
    // later title changes are not printed.
    SetPlaybackWindow(inner);
    window.close();
    // This waits with no time limit.
    while (!CloseRequested()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    Shutdown();
    return 0;
}
