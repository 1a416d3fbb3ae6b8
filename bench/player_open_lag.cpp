// How long the player's window fails to answer while a station's stream opens from servers that
// never answer. Probe: a 1 ms precise timer on the GUI thread; the longest gap between two of its
// ticks (less the 1 ms interval) is the longest time the GUI thread handled no event. Goal: below
// 100 ms. Not a test: prints figures, never fails on them.
//
// Beside it a plain thread sleeps 1 ms at a time and does nothing else. Its gaps are the machine's
// own (the scheduler, a virtual machine's host), and they hold up the GUI thread just the same. The
// figure "not the machine's" is the GUI thread's longest gap less the part of it in which the plain
// thread was held up too: the time the window did not answer although the machine ran threads.
//
//     xvfb-run -a build/bin/player_open_lag
//
// Needs a build with the demonstration addresses (as `make build` makes it); starts the
// demonstration broadcaster on the build's ports.
#include <QApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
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

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kTickNs = 1'000'000;

// The ticks of a plain thread that sleeps 1 ms at a time, from construction to destruction.
class MachineProbe {
public:
    MachineProbe() {
        ticks_.reserve(200'000);
        ticks_.push_back(nowNs());
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ticks_.push_back(nowNs());
            }
        });
    }
    ~MachineProbe() { finish(); }
    // Stops the thread; the ticks can be read from then on.
    const std::vector<std::int64_t>& finish() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return ticks_;
    }

private:
    std::vector<std::int64_t> ticks_;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

// A gap between two ticks, in nanoseconds of the steady clock.
struct Gap {
    std::int64_t from = 0;
    std::int64_t to = 0;
    double lagMs() const { return static_cast<double>(to - from - kTickNs) / 1e6; }
};

// The longest lag of `probe`, and the longest once the part during which `machine` was held up
// too (its own lag beyond 1 ms) is taken off each gap. Both tick lists are in time order.
struct Lags {
    double longestMs = 0.0;
    double p99Ms = 0.0;
    double notMachineMs = 0.0;
    double machineMs = 0.0;  // the plain thread's own longest lag over the same time
};

Lags compareLags(const std::vector<Gap>& probe, const std::vector<std::int64_t>& machine) {
    Lags lags;
    std::vector<double> all;
    std::size_t m = 1;
    for (const Gap& gap : probe) {
        all.push_back(gap.lagMs());
        while (m < machine.size() && machine[m] <= gap.from) {
            ++m;
        }
        std::int64_t heldUp = 0;
        for (std::size_t k = m; k < machine.size() && machine[k - 1] < gap.to; ++k) {
            const std::int64_t stuckFrom = machine[k - 1] + kTickNs;
            const std::int64_t from = std::max(stuckFrom, gap.from);
            const std::int64_t to = std::min(machine[k], gap.to);
            heldUp += std::max<std::int64_t>(0, to - from);
        }
        lags.notMachineMs = std::max(lags.notMachineMs, gap.lagMs() - static_cast<double>(heldUp) / 1e6);
    }
    for (std::size_t k = 1; k < machine.size(); ++k) {
        if (!probe.empty() && machine[k] > probe.front().from && machine[k - 1] < probe.back().to) {
            lags.machineMs = std::max(lags.machineMs, Gap {machine[k - 1], machine[k]}.lagMs());
        }
    }
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
        lags.longestMs = std::max(0.0, all.back());
        lags.p99Ms = std::max(0.0, all[all.size() * 99 / 100]);
    }
    lags.notMachineMs = std::max(0.0, lags.notMachineMs);
    return lags;
}

struct Figures {
    double openSeconds = 0.0;    // from the pick until the failed start showed its alert
    Lags lags;                   // until then
    double alertGapMs = 0.0;     // the gap at the alert itself (a new window is shown)
};

bool alertShown() {
    return allerta() != nullptr && allerta()->isVisible();
}

Figures measure(const std::string& address) {
    const int station = *bench::PlayerHarness::radioStation(kStation);
    const Station saved = StationTable.at(kRadioKind, station);
    StationTable.at(kRadioKind, station).StreamUrl = address;
    std::vector<Gap> gaps;
    gaps.reserve(200'000);
    double alertGap = 0.0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    double opened = 0.0;
    MachineProbe machine;
    const std::int64_t start = nowNs();
    std::int64_t last = start;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const std::int64_t now = nowNs();
        const Gap gap {last, now};
        last = now;
        if (!alertShown()) {
            gaps.push_back(gap);
        } else if (opened == 0.0) {
            alertGap = gap.lagMs();  // the tick after the alert came: its gap holds the alert's showing
            opened = static_cast<double>(now - start) / 1e9;
        }
    });
    probe.start(1);
    bench::PlayerHarness::pick(kStation);
    bench::PlayerHarness::pumpUntil([&] { return opened > 0.0 && !PlayStationRunning(); }, 120.0);
    probe.stop();
    Figures f;
    f.openSeconds = opened;
    f.alertGapMs = alertGap;
    f.lags = compareLags(gaps, machine.finish());
    StationTable.at(kRadioKind, station) = saved;
    if (allerta() != nullptr) {
        allerta()->hide();
    }
    return f;
}

// The same probe over `seconds` while a station just plays: what the machine itself costs the
// GUI thread (other processes, the scheduler), to read the figures above against.
Lags baselineLags(double seconds) {
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    std::vector<Gap> gaps;
    gaps.reserve(200'000);
    MachineProbe machine;
    std::int64_t last = nowNs();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const std::int64_t now = nowNs();
        gaps.push_back({last, now});
        last = now;
    });
    probe.start(1);
    bench::PlayerHarness::pumpUntil([] { return false; }, seconds);
    probe.stop();
    return compareLags(gaps, machine.finish());
}

void printLags(const Lags& lags) {
    std::printf("longest lag %6.1f ms, not the machine's %6.1f ms (machine's own longest %6.1f ms), 99th percentile "
                "%5.1f ms",
                lags.longestMs, lags.notMachineMs, lags.machineMs, lags.p99Ms);
}

}  // namespace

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
        std::printf("  %-46s open %5.2f s, ", c.what, f.openSeconds);
        printLags(f.lags);
        std::printf("; alert shown in %5.1f ms\n", f.alertGapMs);
        std::fflush(stdout);
    }
    bench::PlayerHarness::pick(kBuiltInRadioName);
    bench::PlayerHarness::pumpUntil(bench::PlayerHarness::settled, 30.0);
    std::printf("  %-46s ", "baseline: a station plays, 10 s, no open");
    printLags(baselineLags(10.0));
    std::printf("\n");
    harness.closePlayer();
    return 0;
}
