/*
 * Drives the broadcaster tool through shell commands that all name the fixture's private folder:
 * the constructor runs `up` and reads the values that `up` exports into broadcaster.env, fault and
 * http pass one operation each, and the destructor runs `down`. titles() reads the title log named
 * by the TITLE_LOG value, one JSON object per line, with a small field reader. Each call relies on
 * dir_ being the folder given to `up`.
 */
#include "broadcaster.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tolvaro::testing {

namespace {

// The value of "export NAME=value" with the shell quoting of Python's shlex.quote undone.
std::string unquote(const std::string& text) {
    std::string out;
    bool quoted = false;
    // Single quotes switch the quoted state and are dropped, and double quotes are dropped only
    // outside single quotes, so 'a b' gives a b.
    for (char c : text) {
        if (c == '\'') {
            quoted = !quoted;
        } else if (c == '"' && !quoted) {
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

// A field of one JSON line as text (strings unescaped, numbers as written).
std::string jsonField(const std::string& line, const std::string& name) {
    // The key includes the colon straight after the name, so "time": 1.5 matches and "time" : 1.5
    // does not; a missing field gives an empty text.
    const std::string key = "\"" + name + "\":";
    auto at = line.find(key);
    if (at == std::string::npos) {
        return {};
    }
    at += key.size();
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    std::string out;
    if (at < line.size() && line[at] == '"') {
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            // A backslash takes the next character as it stands, so \" gives " and \n gives n.
            if (line[at] == '\\' && at + 1 < line.size()) {
                ++at;
            }
            out += line[at];
        }
        return out;
    }
    // An unquoted value runs to the next comma or closing brace: "freq":440} gives 440.
    while (at < line.size() && line[at] != ',' && line[at] != '}') {
        out += line[at++];
    }
    return out;
}

}  // namespace

Broadcaster& Broadcaster::shared(double titleInterval) {
    // Built on the first call, so the titleInterval of later calls is ignored; it is destroyed at
    // exit, which runs `down`.
    static Broadcaster instance(titleInterval);
    return instance;
}

std::string Broadcaster::tool() const { return (sourceDir() / "tools" / "broadcaster" / "broadcaster").string(); }

Broadcaster::Broadcaster(double titleInterval, int basePort) {
    std::ostringstream command;
    command << "'" << tool() << "' up --dir '" << dir_.path().string() << "' --title-interval " << titleInterval;
    if (basePort != 0) {
        command << " --base-port " << basePort;
    }
    // Everything `up` prints goes to up.log, which upLog() reads back.
    command << " >'" << (dir_.path() / "up.log").string() << "' 2>&1";
    // A failed `up` leaves env_ empty and ok_ false.
    if (std::system(command.str().c_str()) != 0) {
        return;
    }
    std::ifstream in(dir_.path() / "broadcaster.env");
    std::string line;
    while (std::getline(in, line)) {
        const std::string prefix = "export BROADCASTER_";
        const auto eq = line.find('=');
        if (line.rfind(prefix, 0) == 0 && eq != std::string::npos) {
            // export BROADCASTER_TITLE_LOG='/x/t.log' is stored under TITLE_LOG with the value
            // /x/t.log.
            env_[line.substr(prefix.size(), eq - prefix.size())] = unquote(line.substr(eq + 1));
        }
    }
    ok_ = !env_.empty();
}

Broadcaster::~Broadcaster() {
    // `down` runs even when `up` failed.
    const std::string command = "'" + tool() + "' down --dir '" + dir_.path().string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
}

std::string Broadcaster::value(const std::string& key) const {
    const auto it = env_.find(key);
    return it == env_.end() ? std::string() : it->second;
}

bool Broadcaster::fault(const std::string& operation, const std::string& target) {
    std::string command = "'" + tool() + "' fault --dir '" + dir_.path().string() + "'";
    if (!target.empty()) {
        command += " --target " + target;
    }
    // The operation is not quoted, so its words become separate arguments: fault("refuse on",
    // "icecast") ends in --target icecast refuse on.
    command += " " + operation + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool Broadcaster::http(const std::string& operation) {
    const std::string command =
        "'" + tool() + "' http --dir '" + dir_.path().string() + "' " + operation + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::vector<Broadcaster::Title> Broadcaster::titles() const {
    std::vector<Title> out;
    // When TITLE_LOG is unknown or its file cannot be opened, the loop does not run and the list
    // is empty.
    std::ifstream in(value("TITLE_LOG"));
    std::string line;
    while (std::getline(in, line)) {
        Title t;
        // A missing field reads as 0 through atof and atoi of an empty text.
        t.time = std::atof(jsonField(line, "time").c_str());
        t.key = jsonField(line, "key");
        t.streamTitle = jsonField(line, "stream_title");
        t.freq = std::atoi(jsonField(line, "freq").c_str());
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace tolvaro::testing
