// What the player's end-to-end tests share: private user folders, SDL's disk audio output, the
// demonstration broadcaster and the toolkit, set up once for the whole test program.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "audio_probe.h"
#include "broadcaster.h"

namespace tolvaro {
class MainWindow;
}

namespace tolvaro::e2e {

struct Session {
    testing::Broadcaster* broadcaster = nullptr;
    std::string busAddress;  // the private session bus every run of the player in the tests uses
    AudioProbe audio{std::filesystem::path()};
};

Session& TheSession();

// The program's main window while a run is on.
MainWindow& Win();

// Lets the toolkit deliver events (the program's wait loop does nothing else) until pred holds;
// false when it did not within the time.
bool PumpUntil(const std::function<bool()>& pred, double seconds);
void PumpFor(double seconds);

// What a user does: picks the station of that name in the kind's list.
bool PickStation(int kind, const std::string& name);

}  // namespace tolvaro::e2e
