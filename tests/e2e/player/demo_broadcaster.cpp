/*
 * Drives the broadcaster tool under the source tree through the shell: the constructor brings it
 * up on fixed ports with an hour-long title interval and records success, the destructor brings it
 * down, and fault() forwards proxy commands; all output is appended to a log in the folder.
 */
#include "demo_broadcaster.h"

#include <cstdlib>

#include "testing.h"

namespace tolvaro::e2e {

namespace {

constexpr int kDemoBasePort = 18000;
constexpr int kSongSeconds = 3600;

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

DemoBroadcaster::DemoBroadcaster(std::filesystem::path folder) : folder_(std::move(folder)) {
    up_ = run("up --base-port " + std::to_string(kDemoBasePort) + " --title-interval " +
              std::to_string(kSongSeconds));
}

DemoBroadcaster::~DemoBroadcaster() {
    run("down");
}

bool DemoBroadcaster::fault(const std::string& operation, const std::string& target) const {
    return run("fault --target " + target + " " + operation);
}

bool DemoBroadcaster::run(const std::string& arguments) const {
    const std::filesystem::path tool = testing::sourceDir() / "tools" / "broadcaster" / "broadcaster";
    // "fault" and "down" take the folder first; "up" too.
    const std::size_t space = arguments.find(' ');
    const std::string command = arguments.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : arguments.substr(space);
    const std::string line = quoted(tool.string()) + " " + command + " --dir " + quoted(folder_.string()) +
                             rest + " >>" + quoted((folder_ / "fixture.log").string()) + " 2>&1";
    return std::system(line.c_str()) == 0;
}

}  // namespace tolvaro::e2e
