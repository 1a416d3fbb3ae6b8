// How long the player's window fails to answer while a station's stream opens from servers that
// never answer. Probe: a 1 ms precise timer on the GUI thread; the longest gap between two of its
// ticks (less the 1 ms interval) is the longest time the GUI thread handled no event. Goal: below
// 100 ms. Not a test: prints figures, never fails on them.
//
//     xvfb-run -a build/bin/player_open_lag
//
// Needs a build with the demonstration addresses (as `make build` makes it); starts the
// demonstration broadcaster on the build's ports.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/alert_window.h"
#include "player_harness.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "stub_server.h"

namespace {

using namespace tolvaro;

constexpr const char* kStation = "Tolvaro Jazz";

// A loopback port whose connection queue is full: a connect to it is never answered, as with a
// server that is down behind a firewall that drops packets.
class UnansweredPort {
public:
    UnansweredPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        for (int i = 0; i < 3; ++i) {
            fillers_.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            ::connect(fillers_.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
    }
    ~UnansweredPort() {
        for (int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/live"; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

struct Figures {
    double openSeconds = 0.0;    // from the pick until the failed start showed its alert
    double longestGapMs = 0.0;   // longest time without a timer tick, less its interval, until then
    double p99GapMs = 0.0;
    double alertGapMs = 0.0;     // the longest gap at the alert itself (a new window is shown)
    double longestAt = 0.0;      // seconds after the pick when the longest gap ended
};

bool alertShown() {
    return allerta() != nullptr && allerta()->isVisible();
}

Figures measure(const std::string& address) {
    const int station = *bench::PlayerHarness::radioStation(kStation);
    const Station saved = StationTable.at(kRadioKind, station);
    StationTable.at(kRadioKind, station).StreamUrl = address;
    std::vector<double> gaps;
    double alertGap = 0.0;
    double longest = -1.0;
    double longestAt = 0.0;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    double opened = 0.0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = static_cast<double>(now - last) / 1e6 - 1.0;
        last = now;
        if (!alertShown()) {
            gaps.push_back(gap);
            if (gap > longest) {
                longest = gap;
                longestAt = static_cast<double>(now) / 1e9;
            }
        } else if (opened == 0.0) {
            alertGap = gap;  // the tick after the alert came: its gap holds the alert's showing
            opened = static_cast<double>(now) / 1e9;
        }
    });
    clock.start();
    probe.start(1);
    bench::PlayerHarness::pick(kStation);
    bench::PlayerHarness::pumpUntil([&] { return opened > 0.0 && !PlayStationRunning(); }, 120.0);
    Figures f;
    f.openSeconds = opened;
    f.alertGapMs = alertGap;
    f.longestAt = longestAt;
    probe.stop();
    StationTable.at(kRadioKind, station) = saved;
    if (allerta() != nullptr) {
        allerta()->hide();
    }
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty()) {
        f.longestGapMs = std::max(0.0, gaps.back());
        f.p99GapMs = std::max(0.0, gaps[gaps.size() * 99 / 100]);
    }
    return f;
}

}  // namespace

// The same probe over `seconds` while a station just plays: what the machine itself costs the
// GUI thread (other processes, the scheduler), to read the figures above against.
double baselineLongestGapMs(double seconds) {
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    double longest = 0.0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, static_cast<double>(now - last) / 1e6 - 1.0);
        last = now;
    });
    clock.start();
    probe.start(1);
    bench::PlayerHarness::pumpUntil([] { return false; }, seconds);
    return longest;
}

int main(int argc, char** argv) {
    bench::PlayerHarness harness(3600);
    if (!harness.ok()) {
        return 1;
    }
    QApplication application(argc, argv);
    if (!harness.startPlayer()) {
        std::fprintf(stderr, "The player did not start its first station.\n");
        return 1;
    }
    testing::StubServer stub;
    stub.route("/silent", [](testing::StubConnection& c) { c.pause(60000); });
    const std::string silent = stub.url("/silent");
    stub.route("/dead3.pls", [silent](testing::StubConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\nFile1=" + silent + "?1\nFile2=" +
               silent + "?2\nFile3=" + silent + "?3\n");
    });
    const std::string self = stub.url("/self.pls");
    stub.route("/self.pls", [self](testing::StubConnection& c) {
        const std::string target = c.target();
        std::string body = "HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\n";
        for (int i = 1; i <= 20; ++i) {
            body += "File" + std::to_string(i) + "=" + self + target.substr(target.find('?')) + "." + std::to_string(i) + "\n";
        }
        c.send(body);
    });
    UnansweredPort unanswered;
    const struct {
        const char* what;
        std::string address;
    } cases[] = {
        {"unreachable station (connect never answered)", unanswered.url()},
        {".pls of 3 entries that never answer", stub.url("/dead3.pls")},
        {"self-referencing playlist (/self.pls?Q)", stub.url("/self.pls?Q")},
    };
    std::printf("GUI thread lag while a stream opens (probe: 1 ms precise timer on the GUI thread;\n"
                "lag = gap between two ticks less 1 ms), from the pick until the failed start's alert shows.\n"
                "Network time-out 10 s. Goal: longest below 100 ms.\n");
    for (const auto& c : cases) {
        // Back to a playing station first, so each open starts from the same state.
        bench::PlayerHarness::pick(kBuiltInRadioName);
        bench::PlayerHarness::pumpUntil(bench::PlayerHarness::settled, 30.0);
        const Figures f = measure(c.address);
        std::printf("  %-46s open %5.2f s, longest lag %6.1f ms (ended %.3f s after the pick), 99th percentile "
                    "%5.1f ms; alert shown in %5.1f ms\n",
                    c.what, f.openSeconds, f.longestGapMs, f.longestAt, f.p99GapMs, f.alertGapMs);
        std::fflush(stdout);
    }
    bench::PlayerHarness::pick(kBuiltInRadioName);
    bench::PlayerHarness::pumpUntil(bench::PlayerHarness::settled, 30.0);
    std::printf("  %-46s longest lag %6.1f ms\n", "baseline: a station plays, 10 s, no open", baselineLongestGapMs(10.0));
    harness.closePlayer();
    return 0;
}
