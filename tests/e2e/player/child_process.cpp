/*
 * Starts a child with a merged environment and its stdout and stderr sent to a file, in a process
 * group of its own, and ends it with SIGTERM then SIGKILL; also runs shell commands and quotes
 * text for the shell. running() reaps with a non-blocking wait and clears pid_, so stop() and the
 * destructor only return the stored status once the child has exited.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "testing.h"

namespace tolvaro::e2e {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& output) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // The child's environment is made here: between fork and exec a threaded process may only
    // make async-signal-safe calls.
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // An inherited variable is dropped when its name (the text before '=') is in environment;
        // an empty value then adds nothing back, which is how a variable is unset.
        if (!environment.contains(entry.substr(0, entry.find('=')))) {
            entries.push_back(entry);
        }
    }
    for (const auto& [name, value] : environment) {
        if (!value.empty()) {
            entries.push_back(name + "=" + value);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // O_CLOEXEC keeps this descriptor out of the executed program beyond the dup2 copies; if open
    // fails the child keeps the parent's output.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::setpgid(0, 0);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (out >= 0) {
        ::close(out);
    }
}

ChildProcess::~ChildProcess() {
    stop(2.0);
}

bool ChildProcess::running() {
    if (pid_ <= 0) {
        return false;
    }
    // Stores the wait status as a side effect, which stop() returns once the child is reaped.
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::stop(double grace) {
    if (!running()) {
        return status_;
    }
    ::kill(pid_, SIGTERM);
    if (!testing::waitFor([&] { return !running(); }, grace)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    return status_;
}

std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    status = -1;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int raw = ::pclose(pipe);
    if (raw != -1 && WIFEXITED(raw)) {
        status = WEXITSTATUS(raw);
    }
    return output;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace tolvaro::e2e
