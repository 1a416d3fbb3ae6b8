// A program the end-to-end tests start beside the player (the installed player, a second
// instance, a private session bus): its output goes to files, and it is ended when the object
// goes away.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tolvaro::e2e {

class ChildProcess {
public:
    // Starts argv[0] (a path, or a name looked up in PATH) with argv; `environment` entries are set (an empty value unsets).
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& output);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running();
    // SIGTERM, then SIGKILL after `grace` seconds; returns the wait status (-1 when none).
    int stop(double grace = 5.0);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs a command line through the shell and returns its standard output; `status` gets the exit
// status (-1 when it did not exit normally).
std::string RunCommand(const std::string& command, int& status);

std::string Quoted(const std::string& text);

}  // namespace tolvaro::e2e
