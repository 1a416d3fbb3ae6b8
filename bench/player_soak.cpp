// The player over a long run: titles change every 5 s, the station is switched every 2 minutes
// and the fault proxy stalls the radio streams every 5 minutes. Prints the resident memory (peak,
// final, growth per hour), open file descriptors and threads at the start and the end. Goal:
// growth below 5 MB per hour, no descriptor or thread growth. Not a test: prints figures only.
//
//     xvfb-run -a build/bin/player_soak [--minutes 10]
//
// Needs a build with the demonstration addresses; starts the demonstration broadcaster on the
// build's ports.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"
#include "radio/catalogue.h"
#include "radio/playback.h"

namespace {

using namespace tolvaro;

constexpr double kSwitchSeconds = 120.0;
constexpr double kStallSeconds = 300.0;
constexpr int kStallPause = 12;  // a stall the player rides out (no restart)
constexpr double kSampleSeconds = 10.0;
constexpr double kWarmUpSeconds = 120.0;  // growth is counted from here on

struct Sample {
    double at = 0.0;  // seconds since the start of the run
    double rssMiB = 0.0;
    int fds = 0;
    int threads = 0;
};

double statusValue(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atof(line.c_str() + std::strlen(field));
        }
    }
    return 0.0;
}

Sample sample(double at) {
    Sample s;
    s.at = at;
    s.rssMiB = statusValue("VmRSS:") / 1024.0;
    s.threads = static_cast<int>(statusValue("Threads:"));
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++s.fds;
    }
    return s;
}

// Least-squares slope of the resident memory over the samples after the warm-up, per hour.
double growthPerHour(const std::vector<Sample>& samples) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        if (s.at < kWarmUpSeconds) continue;
        n += 1;
        sx += s.at;
        sy += s.rssMiB;
        sxx += s.at * s.at;
        sxy += s.at * s.rssMiB;
    }
    const double d = n * sxx - sx * sx;
    return n < 2 || d == 0 ? 0.0 : (n * sxy - sx * sy) / d * 3600.0;
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 10.0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0) {
            minutes = std::atof(argv[i + 1]);
        }
    }
    bench::PlayerHarness harness(5.0);
    if (!harness.ok()) {
        return 1;
    }
    QApplication application(argc, argv);
    if (!harness.startPlayer()) {
        std::fprintf(stderr, "The player did not start its first station.\n");
        return 1;
    }
    const char* const stations[] = {"Tolvaro Jazz", kBuiltInRadioName};
    const double start = SecondsClock();
    std::vector<Sample> samples{sample(0.0)};
    double nextSwitch = kSwitchSeconds, nextStall = kStallSeconds, nextSample = kSampleSeconds;
    int switches = 0, stalls = 0;
    while (SecondsClock() - start < minutes * 60.0) {
        bench::PlayerHarness::pumpUntil([] { return false; }, 0.5);
        const double now = SecondsClock() - start;
        if (now >= nextSwitch) {
            bench::PlayerHarness::pick(stations[switches % 2]);
            ++switches;
            nextSwitch += kSwitchSeconds;
        }
        if (now >= nextStall) {
            harness.broadcaster().fault("pause " + std::to_string(kStallPause), "icecast");
            ++stalls;
            nextStall += kStallSeconds;
        }
        if (now >= nextSample) {
            samples.push_back(sample(now));
            nextSample += kSampleSeconds;
        }
    }
    const Sample end = sample(SecondsClock() - start);
    samples.push_back(end);
    double peak = 0.0;
    for (const Sample& s : samples) peak = std::max(peak, s.rssMiB);
    std::printf("soak of %.1f minutes: %d station switches, %d stalls of %d s, titles every 5 s\n", minutes, switches,
                stalls, kStallPause);
    std::printf("  resident memory: start %.1f MiB, peak %.1f MiB (VmHWM %.1f MiB), final %.1f MiB\n",
                samples.front().rssMiB, peak, statusValue("VmHWM:") / 1024.0, end.rssMiB);
    std::printf("  growth after a %.0f s warm-up: %.2f MiB per hour (least squares over %zu samples)\n", kWarmUpSeconds,
                growthPerHour(samples), samples.size());
    std::printf("  file descriptors: start %d, end %d; threads: start %d, end %d\n", samples.front().fds, end.fds,
                samples.front().threads, end.threads);
    std::printf("  still playing at the end: %s\n", bench::PlayerHarness::settled() ? "yes" : "no");
    harness.closePlayer();
    return 0;
}
