// The player over a long run: titles change every 5 s, the station is switched every 2 minutes
// and the fault proxy stalls the radio streams every 5 minutes. Prints the resident memory (peak,
// final, growth per hour), open file descriptors and threads at the start and the end. Goal:
// growth below 5 MB per hour, no descriptor or thread growth. Not a test: prints figures only.
//
//     xvfb-run -a build/bin/player_soak [--minutes 10]
//     xvfb-run -a build/bin/player_soak --switch-run   (switches every 30 s for 10 minutes, no stalls)
//
// Options: --switch-seconds S, --stall-seconds S (0: none), --warm-up S (growth and the "after
// warm-up" figures count from there), --samples FILE (every sample as CSV). Memory is printed as
// resident, as private (the process's own pages: Private_Clean + Private_Dirty, without the shared
// library pages) and as anonymous (RssAnon: heap, stacks, arenas). Private memory also moves when
// other processes that mapped the same libraries exit (their pages become private here), so on a
// busy machine the anonymous figure is the one that shows a leak.
//
// Needs a build with the demonstration addresses; starts the demonstration broadcaster on the
// build's ports.
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "player_harness.h"
#include "radio/catalogue.h"
#include "radio/playback.h"

namespace {

using namespace tolvaro;

constexpr int kStallPause = 12;  // a stall the player rides out (no restart)
constexpr double kSampleSeconds = 10.0;

struct Options {
    double minutes = 10.0;
    double switchSeconds = 120.0;
    double stallSeconds = 300.0;  // 0: no stalls
    double warmUpSeconds = 120.0;  // growth is counted from here on
    std::string samplesFile;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--switch-run") == 0) {
            o.minutes = 10.0;
            o.switchSeconds = 30.0;
            o.stallSeconds = 0.0;
            o.warmUpSeconds = 60.0;
        } else if (hasValue && std::strcmp(argv[i], "--minutes") == 0) {
            o.minutes = std::atof(argv[++i]);
        } else if (hasValue && std::strcmp(argv[i], "--switch-seconds") == 0) {
            o.switchSeconds = std::max(1.0, std::atof(argv[++i]));
        } else if (hasValue && std::strcmp(argv[i], "--stall-seconds") == 0) {
            o.stallSeconds = std::atof(argv[++i]);
        } else if (hasValue && std::strcmp(argv[i], "--warm-up") == 0) {
            o.warmUpSeconds = std::atof(argv[++i]);
        } else if (hasValue && std::strcmp(argv[i], "--samples") == 0) {
            o.samplesFile = argv[++i];
        }
    }
    return o;
}

struct Sample {
    double at = 0.0;  // seconds since the start of the run
    double rssMiB = 0.0;
    double privateMiB = 0.0;
    double anonMiB = 0.0;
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

double privateMiB() {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    double kib = 0.0;
    while (std::getline(in, line)) {
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0) {
            kib += std::atof(line.c_str() + line.find(':') + 1);
        }
    }
    return kib / 1024.0;
}

Sample sample(double at) {
    Sample s;
    s.at = at;
    s.rssMiB = statusValue("VmRSS:") / 1024.0;
    s.privateMiB = privateMiB();
    s.anonMiB = statusValue("RssAnon:") / 1024.0;
    s.threads = static_cast<int>(statusValue("Threads:"));
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++s.fds;
    }
    return s;
}

// Least-squares slope of a memory figure over the samples after the warm-up, per hour.
double growthPerHour(const std::vector<Sample>& samples, double warmUp, double Sample::*figure) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        if (s.at < warmUp) continue;
        n += 1;
        sx += s.at;
        sy += s.*figure;
        sxx += s.at * s.at;
        sxy += s.at * s.*figure;
    }
    const double d = n * sxx - sx * sx;
    return n < 2 || d == 0 ? 0.0 : (n * sxy - sx * sy) / d * 3600.0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const double minutes = options.minutes;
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
    // Memory right after a switch still holds the old station's player while the new one starts:
    // start and end are compared half-way between switches, the first such point after the
    // warm-up against the last one.
    std::optional<Sample> firstSettled, lastSettled;
    double nextSwitch = options.switchSeconds, nextSample = kSampleSeconds;
    double nextSettled = options.switchSeconds / 2;
    double nextStall = options.stallSeconds > 0 ? options.stallSeconds : std::numeric_limits<double>::infinity();
    int switches = 0, stalls = 0;
    while (SecondsClock() - start < minutes * 60.0) {
        bench::PlayerHarness::pumpUntil([] { return false; }, 0.5);
        const double now = SecondsClock() - start;
        if (now >= nextSwitch) {
            bench::PlayerHarness::pick(stations[switches % 2]);
            ++switches;
            nextSwitch += options.switchSeconds;
        }
        if (now >= nextStall) {
            harness.broadcaster().fault("pause " + std::to_string(kStallPause), "icecast");
            ++stalls;
            nextStall += options.stallSeconds;
        }
        if (now >= nextSample) {
            samples.push_back(sample(now));
            nextSample += kSampleSeconds;
        }
        if (now >= nextSettled) {
            if (now >= options.warmUpSeconds) {
                lastSettled = sample(now);
                if (!firstSettled) firstSettled = lastSettled;
            }
            nextSettled += options.switchSeconds;
        }
    }
    const Sample end = sample(SecondsClock() - start);
    samples.push_back(end);
    double peak = 0.0, peakPrivate = 0.0;
    for (const Sample& s : samples) {
        peak = std::max(peak, s.rssMiB);
        peakPrivate = std::max(peakPrivate, s.privateMiB);
    }
    std::printf("soak of %.1f minutes: %d station switches (every %.0f s), %d stalls of %d s, titles every 5 s\n",
                minutes, switches, options.switchSeconds, stalls, kStallPause);
    std::printf("  resident memory: start %.1f MiB, peak %.1f MiB (VmHWM %.1f MiB), final %.1f MiB\n",
                samples.front().rssMiB, peak, statusValue("VmHWM:") / 1024.0, end.rssMiB);
    std::printf("  private memory: start %.1f MiB, peak %.1f MiB, final %.1f MiB\n", samples.front().privateMiB,
                peakPrivate, end.privateMiB);
    if (firstSettled) {
        std::printf("  half-way between switches, at %.0f s (after the %.0f s warm-up) -> at %.0f s: resident %.2f -> "
                    "%.2f MiB (%+.2f), private %.2f -> %.2f MiB (%+.2f)\n",
                    firstSettled->at, options.warmUpSeconds, lastSettled->at, firstSettled->rssMiB, lastSettled->rssMiB,
                    lastSettled->rssMiB - firstSettled->rssMiB, firstSettled->privateMiB, lastSettled->privateMiB,
                    lastSettled->privateMiB - firstSettled->privateMiB);
    }
    std::printf("  growth after the warm-up: resident %.2f MiB per hour, private %.2f MiB per hour (least squares over "
                "%zu samples)\n",
                growthPerHour(samples, options.warmUpSeconds, &Sample::rssMiB),
                growthPerHour(samples, options.warmUpSeconds, &Sample::privateMiB), samples.size());
    std::printf("  anonymous memory (RssAnon): start %.1f MiB, final %.1f MiB, growth after the warm-up %.2f MiB per "
                "hour\n",
                samples.front().anonMiB, end.anonMiB, growthPerHour(samples, options.warmUpSeconds, &Sample::anonMiB));
    std::printf("  file descriptors: start %d, end %d; threads: start %d, end %d\n", samples.front().fds, end.fds,
                samples.front().threads, end.threads);
    int fdsLow = std::numeric_limits<int>::max(), fdsHigh = 0, threadsLow = fdsLow, threadsHigh = 0;
    for (const Sample& s : samples) {
        if (s.at < options.warmUpSeconds) continue;
        fdsLow = std::min(fdsLow, s.fds);
        fdsHigh = std::max(fdsHigh, s.fds);
        threadsLow = std::min(threadsLow, s.threads);
        threadsHigh = std::max(threadsHigh, s.threads);
    }
    if (fdsHigh > 0) {
        std::printf("  after the warm-up: file descriptors %d to %d, threads %d to %d\n", fdsLow, fdsHigh, threadsLow,
                    threadsHigh);
    }
    if (!options.samplesFile.empty()) {
        std::ofstream out(options.samplesFile);
        out << "seconds,resident_mib,private_mib,anon_mib,fds,threads\n";
        for (const Sample& s : samples) {
            out << s.at << ',' << s.rssMiB << ',' << s.privateMiB << ',' << s.anonMiB << ',' << s.fds << ','
                << s.threads << '\n';
        }
    }
    std::printf("  still playing at the end: %s\n", bench::PlayerHarness::settled() ? "yes" : "no");
    harness.closePlayer();
    return 0;
}
