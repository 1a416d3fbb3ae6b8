// The demonstration broadcaster on its fixed base port, started for the tests of this program.
#pragma once

#include <filesystem>
#include <string>

namespace tolvaro::e2e {

class DemoBroadcaster {
public:
    // Brings an instance up in `folder` on the demonstration ports; songs do not change within
    // an hour, so every station keeps one tone.
    explicit DemoBroadcaster(std::filesystem::path folder);
    ~DemoBroadcaster();
    DemoBroadcaster(const DemoBroadcaster&) = delete;
    DemoBroadcaster& operator=(const DemoBroadcaster&) = delete;

    bool up() const { return up_; }
    // The fault proxy: "pause 20", "drop", "refuse on", "clear", ... on the target (icecast
    // carries every radio stream, the built-in one included). Returns whether the command worked.
    bool fault(const std::string& operation, const std::string& target = "icecast") const;

private:
    bool run(const std::string& arguments) const;

    std::filesystem::path folder_;
    bool up_ = false;
};

}  // namespace tolvaro::e2e
