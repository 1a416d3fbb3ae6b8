// The local demonstration broadcaster (tools/broadcaster) as a test fixture: started in a private
// folder on free loopback ports (or on a given base port), stopped when the object goes away.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing.h"

namespace tolvaro::testing {

class Broadcaster {
public:
    // One title change of a mount, as the broadcaster logged it when the song's first sample
    // went out.
    struct Title {
        double time = 0.0;  // seconds since the epoch
        std::string key;    // mount key: "mp3", "aac", "opus", "flac"
        std::string streamTitle;
        int freq = 0;       // the song's tone in Hz
    };

    // The broadcaster of this test program, started at first use (titles change every
    // titleInterval seconds) and stopped at exit. ok() tells whether it came up.
    static Broadcaster& shared(double titleInterval = 4.0);

    // basePort 0 takes free ports.
    explicit Broadcaster(double titleInterval, int basePort = 0);
    ~Broadcaster();
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;

    bool ok() const { return ok_; }
    // What `up` printed, for the message of a start that failed.
    std::string upLog() const { return readFile(dir_.path() / "up.log"); }
    // A value of broadcaster.env without its "BROADCASTER_" prefix, e.g. value("MP3_URL").
    std::string value(const std::string& key) const;
    // Steers the fault proxy: fault("pause 5"), fault("refuse on", "icecast").
    bool fault(const std::string& operation, const std::string& target = "");
    // Steers the web server: http("status /download/tvlist.dat 404"), http("rate /x 2"), http("clear").
    bool http(const std::string& operation);
    // Every title change logged so far, oldest first.
    std::vector<Title> titles() const;

private:
    std::string tool() const;

    TempDir dir_;
    bool ok_ = false;
    std::map<std::string, std::string> env_;
};

}  // namespace tolvaro::testing
