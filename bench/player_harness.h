// What the player benchmarks share: the program itself (its own start-up, run in this process) on
// the display of xvfb-run, with SDL's dummy audio driver and private user folders, against the
// demonstration broadcaster on the build's fixed ports.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "broadcaster.h"
#include "testing.h"

namespace tolvaro::bench {

class PlayerHarness {
public:
    // Prepares the environment and starts the broadcaster (titles change every titleInterval
    // seconds). ok() tells whether everything came up; the reason is printed otherwise.
    explicit PlayerHarness(double titleInterval);
    ~PlayerHarness();
    bool ok() const { return ok_; }
    testing::Broadcaster& broadcaster() { return *broadcaster_; }

    // Runs the program's start-up and waits until its first station plays.
    bool startPlayer();
    // Closes the window and shuts the program down, as the user's close does.
    void closePlayer();

    // Lets the toolkit deliver events until pred holds or the time is over.
    static bool pumpUntil(const std::function<bool()>& pred, double seconds);
    // A station of the radio list by its name.
    static std::optional<int> radioStation(const std::string& name);
    // What a user does: picks the station of that name in the list of its kind (radio unless told).
    static bool pick(const std::string& name, int kind = 0);
    // The station is playing and no start is under way.
    static bool settled();

private:
    testing::TempDir root_;
    std::unique_ptr<testing::Broadcaster> broadcaster_;
    bool ok_ = false;
};

}  // namespace tolvaro::bench
