// The test program's entry: the environment every run of the player sees is made here, before
// the toolkit and the audio engine read it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/main_loop.h"
#include "app/main_window.h"
#include "child_process.h"
#include "components/component_download.h"
#include "radio/playback.h"
#include "session.h"
#include "testing.h"

namespace tolvaro::e2e {

Session& TheSession() {
    static Session session;
    return session;
}

MainWindow& Win() {
    return *MainWindow::instance();
}

bool PumpUntil(const std::function<bool()>& pred, double seconds) {
    const double deadline = SecondsClock() + seconds;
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

void PumpFor(double seconds) {
    PumpUntil([] { return false; }, seconds);
}

bool PickStation(int kind, const std::string& name) {
    QComboBox* list = Win().cblistaemittenti(kind);
    const int index = list->findText(QString::fromStdString(name), Qt::MatchExactly);
    if (index < 0) {
        return false;
    }
    list->setCurrentIndex(index);
    emit list->activated(index);
    return true;
}

}  // namespace tolvaro::e2e

int main(int argc, char** argv) {
    using namespace tolvaro::e2e;
    ::testing::InitGoogleTest(&argc, argv);

    tolvaro::testing::TempDir root;
    Session& session = TheSession();
    for (const char* name : {"data", "cache", "config"}) {
        std::filesystem::create_directories(root.path() / name);
    }
    setenv("XDG_DATA_HOME", (root.path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root.path() / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root.path() / "config").c_str(), 1);
    const std::filesystem::path audioFile = root.path() / "output.raw";
    session.audio = AudioProbe(audioFile);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANGUAGE", "en", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    // A session bus of the tests' own, as a desktop session has one: the player's media controls
    // live on it, and nothing of the machine's own bus is touched.
    const std::filesystem::path busSocket = root.path() / "bus";
    session.busAddress = "unix:path=" + busSocket.string();
    ChildProcess bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + session.busAddress},
                     {}, root.path() / "bus.log");
    if (!tolvaro::testing::waitFor([&] { return std::filesystem::exists(busSocket); }, 10.0)) {
        std::fprintf(stderr, "The private session bus did not come up:\n%s\n",
                     tolvaro::testing::readFile(root.path() / "bus.log").c_str());
        return 1;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress.c_str(), 1);

    if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0') {
        std::fprintf(stderr, "The player's end-to-end tests need a display (run them under xvfb-run).\n");
        return 1;
    }
    // The demonstration ports the program is built with; songs do not change within an hour, so
    // every station keeps one tone.
    tolvaro::testing::Broadcaster broadcaster(3600, TOLVARO_DEMO_PORT);
    if (!broadcaster.ok()) {
        std::fprintf(stderr, "The demonstration broadcaster did not come up on its ports:\n%s\n",
                     broadcaster.upLog().c_str());
        return 1;
    }
    session.broadcaster = &broadcaster;
    // This broadcaster signs its archives with a key of its own folder, not the demonstration's.
    tolvaro::SetComponentPublicKey(tolvaro::testing::readFile(broadcaster.value("COMPONENT_PUBKEY_PEM")));

    QApplication application(argc, argv);
    const int failed = RUN_ALL_TESTS();
    // A run that a failed case left open ends the way the program ends.
    if (tolvaro::MainWindow::instance() != nullptr) {
        tolvaro::Shutdown();
    }
    return failed;
}
