/*
 * Runs the program in this process, with private XDG folders and a local broadcaster, and drives
 * it the way a user would. The constructor sets the environment and starts the broadcaster.
 * startPlayer then runs the program's start-up, and the static helpers pick stations in the
 * window's combo boxes and let Qt deliver events until a condition holds. closePlayer, or the
 * destructor while a window still exists, shuts the program down. pumpUntil runs the event loop,
 * so a QApplication must exist before it is called.
 */
#include "player_harness.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "support/allocator.h"

namespace tolvaro::bench {

PlayerHarness::PlayerHarness(double titleInterval) {
    for (const char* name : {"data", "cache", "config", "runtime"}) {
        std::filesystem::create_directories(root_.path() / name);
    }
    // The XDG base-directory rules want the runtime folder to be owner-only; this gives it mode
    // 0700.
    std::filesystem::permissions(root_.path() / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", (root_.path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_.path() / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_.path() / "runtime").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANGUAGE", "en", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The environment is already set when this returns early; ok_ stays false on this path and the
    // next one.
    if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0') {
        std::fprintf(stderr, "The player benchmarks need a display: run them under xvfb-run.\n");
        return;
    }
    broadcaster_ = std::make_unique<testing::Broadcaster>(titleInterval, TOLVARO_DEMO_PORT);
    if (!broadcaster_->ok()) {
        std::fprintf(stderr, "The demonstration broadcaster did not come up:\n%s\n", broadcaster_->upLog().c_str());
        return;
    }
    ok_ = true;
}

PlayerHarness::~PlayerHarness() {
    if (MainWindow::instance() != nullptr) {
        Shutdown();
    }
}

bool PlayerHarness::startPlayer() {
    ConfigureAllocator();  // as the program's main does
    // pumpUntil only runs if start-up returned kExitNormal; it then waits up to 30 s for settled.
    return Startup() == kExitNormal && pumpUntil(settled, 30.0);
}

void PlayerHarness::closePlayer() {
    MainWindow::instance()->close();
    // The result is ignored, so Shutdown runs even if close or a station start is still pending
    // after 15 s.
    pumpUntil([] { return CloseRequested() && !PlayStationRunning(); }, 15.0);
    Shutdown();
}

bool PlayerHarness::pumpUntil(const std::function<bool()>& pred, double seconds) {
    const double deadline = SecondsClock() + seconds;
    // Without this timer, WaitForMoreEvents could block on a quiet loop past the deadline. The 10
    // ms ticks wake it, so pred and the deadline are checked again at least that often.
    QTimer tick;
    tick.start(10);
    while (!pred()) {
        if (SecondsClock() >= deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::optional<int> PlayerHarness::radioStation(const std::string& name) {
    for (int station = 0; station < kStationCount; ++station) {
        // Names must match exactly; the first match wins, and nullopt means no radio station has
        // that name.
        if (StationTable.at(kRadioKind, station).Name == name) {
            return station;
        }
    }
    return std::nullopt;
}

bool PlayerHarness::pick(const std::string& name, int kind) {
    QComboBox* list = MainWindow::instance()->cblistaemittenti(kind);
    const int index = list->findText(QString::fromStdString(name), Qt::MatchExactly);
    // A name missing from the list changes nothing.
    if (index < 0) {
        return false;
    }
    list->setCurrentIndex(index);
    // Qt emits activated only on user interaction, so it is emitted by hand to run the user's
    // handler. This happens even when index was already current and setCurrentIndex emitted
    // nothing.
    emit list->activated(index);
    return true;
}

bool PlayerHarness::settled() {
    return !PlayStationRunning() && IsLiveChannel(CurrentChannel) &&
           engine::channelIsActive(CurrentChannel) == engine::kPlaying;
}

}  // namespace tolvaro::bench
