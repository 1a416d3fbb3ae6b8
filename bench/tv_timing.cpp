// Two timings of TV channels in the player, each against mpv on the same stream under the same
// display (Xvfb, vo=gpu with software rendering). Not a test: prints figures, never fails.
//
// Start: the time from a click on the built-in RTMP channel to its first picture (the player's
// first playback restart, when its panel shows) against mpv's own start on that address, from
// its launch to the same event ("playback restart complete" in its log). The player's starts come
// from a radio station, as a user switches; the first of them includes the engine check.
//
// Lip sync: a test stream is published to the broadcaster's RTMP server: every 2 s the picture
// flashes (3 frames) and the sound beeps (120 ms) at the same time stamp, the flash's colour (red,
// green, blue) and the beep's pitch (600, 1200, 2400 Hz) naming the event, so a flash pairs with
// its own beep even when they are seconds apart. The lag of an event is the moment its beep
// reaches the audio output (SDL's disk driver; the output file's growth is polled, tying each
// frame to a moment) less the moment its flash is first seen on the screen (the centre of the
// picture, grabbed every few milliseconds). Positive: the sound comes after the picture. SDL's
// disk driver writes a whole device buffer at the moment it is handed over, so sound shows up
// early by up to a buffer (mpv asks SDL for large ones); a sound card adds its own latency.
//
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/tv_timing [--starts 6] [--seconds 30] [--no-mpv]
//
// Needs a build with the demonstration addresses (as `make build` makes it); starts the
// demonstration broadcaster on the build's ports.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/widgets.h"
#include "player_harness.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "video/channel_record.h"

extern char** environ;

namespace {

using namespace tolvaro;

constexpr int kRate = 48000;
constexpr double kPeriod = 2.0;
constexpr double kTones[3] = {600.0, 1200.0, 2400.0};
constexpr const char* kTvStation = "TOLVARO RADIO TV";

constexpr const char* kRadioStation = "Tolvaro Jazz";

std::string rtmpUrl(const char* stream) {
    return "rtmp://127.0.0.1:" + std::to_string(TOLVARO_DEMO_PORT + 35) + "/9052/" + stream;
}

const std::vector<std::string> kMpvVideo = {"--vo=gpu", "--gpu-sw=yes", "--gpu-context=auto", "--hwdec=auto-safe"};

// A child process started with posix_spawnp, its output optionally readable line by line; ended
// (by its own id) when the object goes.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}, bool capture = false) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The extra settings replace the process's own of the same name.
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; })) {
                env.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int out[2] = {-1, -1};
        if (capture && ::pipe(out) == 0) {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_adddup2(&actions, out[1], 2);
            posix_spawn_file_actions_addclose(&actions, out[0]);
        }
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (out[1] >= 0) {
            ::close(out[1]);
            output_ = ::fdopen(out[0], "r");
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (output_ != nullptr) {
            std::fclose(output_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool ok() const { return pid_ > 0; }
    // The next line of its output; false at its end.
    bool readLine(std::string& line) {
        char buffer[4096];
        if (output_ == nullptr || std::fgets(buffer, sizeof buffer, output_) == nullptr) {
            return false;
        }
        line = buffer;
        return true;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// Moments seen while sampling: the output file's length, and the colour at the picture's centre.
struct Samples {
    std::vector<std::pair<double, std::int64_t>> written;  // (moment, frames in the file)
    struct Grab {
        double at;
        int r, g, b;
    };
    std::vector<Grab> grabs;
};

std::int64_t framesIn(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) / 8 : 0;
}

// Samples for `seconds`: every 3 ms the output file's length and the pixels at `centre` (global).
Samples sample(const std::string& audioFile, const std::function<QPoint()>& centre, double seconds) {
    Samples s;
    QScreen* screen = QGuiApplication::primaryScreen();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const QPoint at = centre();
        const double before = SecondsClock();
        const QImage image = screen->grabWindow(0, at.x() - 4, at.y() - 4, 8, 8).toImage();
        const double after = SecondsClock();
        if (!image.isNull()) {
            const QColor c = image.pixelColor(4, 4);
            s.grabs.push_back({(before + after) / 2, c.red(), c.green(), c.blue()});
        }
        const std::int64_t frames = framesIn(audioFile);
        s.written.emplace_back(SecondsClock(), frames);
    });
    tick.start(3);
    bench::PlayerHarness::pumpUntil([] { return false; }, seconds);
    return s;
}

struct Event {
    double at;  // seconds (SecondsClock)
    int code;   // 0, 1, 2
};

// Flashes: the first grab of each bright spell, named by its strongest colour.
std::vector<Event> flashes(const Samples& s) {
    std::vector<Event> out;
    double darkSince = -1e9;
    bool bright = false;
    for (const Samples::Grab& g : s.grabs) {
        const int top = std::max({g.r, g.g, g.b});
        if (top > 128) {
            if (!bright && g.at - darkSince > 0.5) {
                out.push_back({g.at, g.r == top ? 0 : g.g == top ? 1 : 2});
            }
            bright = true;
        } else {
            if (bright) darkSince = g.at;
            bright = false;
        }
    }
    return out;
}

std::vector<float> readLeft(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> left;
    float frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
        left.push_back(frame[0]);
    }
    return left;
}

double goertzel(const std::vector<float>& x, std::size_t from, std::size_t count, double hz) {
    const double w = 2.0 * M_PI * hz / kRate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < std::min(x.size(), from + count); ++i) {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2));
}

// The moment frame `f` went into the file: the middle of the polls between which the file grew
// past it.
std::optional<double> momentOf(const Samples& s, std::int64_t f) {
    for (std::size_t i = 1; i < s.written.size(); ++i) {
        if (s.written[i].second > f && s.written[i - 1].second <= f) {
            return (s.written[i - 1].first + s.written[i].first) / 2;
        }
    }
    return std::nullopt;
}

// Beeps: where the 1 ms level first rises above a third of the loudest after 0.5 s of quiet,
// named by the strongest of the three pitches over the next 100 ms.
std::vector<Event> beeps(const Samples& s, const std::string& file) {
    const std::vector<float> x = readLeft(file);
    constexpr std::size_t hop = kRate / 1000;
    std::vector<float> level;
    for (std::size_t i = 0; i + hop <= x.size(); i += hop) {
        double sum = 0;
        for (std::size_t j = i; j < i + hop; ++j) sum += x[j] * x[j];
        level.push_back(static_cast<float>(std::sqrt(sum / hop)));
    }
    // Only the sampled stretch counts (the start's fades are before it).
    const std::int64_t first = s.written.empty() ? 0 : s.written.front().second;
    float loudest = 0;
    for (std::size_t h = static_cast<std::size_t>(first) / hop; h < level.size(); ++h) loudest = std::max(loudest, level[h]);
    std::vector<Event> out;
    if (loudest < 0.01f) {
        return out;
    }
    std::size_t quiet = 0;
    for (std::size_t h = static_cast<std::size_t>(first) / hop; h < level.size(); ++h) {
        if (level[h] > loudest / 3) {
            if (quiet >= 500) {
                const std::size_t at = h * hop;
                double best = -1;
                int code = 0;
                for (int c = 0; c < 3; ++c) {
                    const double e = goertzel(x, at, kRate / 10, kTones[c]);
                    if (e > best) best = e, code = c;
                }
                if (const auto moment = momentOf(s, static_cast<std::int64_t>(at))) {
                    out.push_back({*moment, code});
                }
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return out;
}

// Pairs each flash with the beep of its code nearest in time (codes repeat every 6 s, so lags
// within +-3 s pair correctly) and prints the lags.
void reportLipSync(const char* who, const Samples& s, const std::string& file) {
    const std::vector<Event> seen = flashes(s);
    const std::vector<Event> heard = beeps(s, file);
    std::vector<double> lags;
    for (const Event& f : seen) {
        std::optional<double> best;
        for (const Event& b : heard) {
            if (b.code == f.code && std::abs(b.at - f.at) < 3.0 && (!best || std::abs(b.at - f.at) < std::abs(*best))) {
                best = b.at - f.at;
            }
        }
        if (best) lags.push_back(*best);
    }
    std::printf("%-7s flashes %zu, beeps %zu, pairs %zu", who, seen.size(), heard.size(), lags.size());
    if (lags.empty()) {
        std::printf(": nothing to measure\n");
        return;
    }
    std::vector<double> sorted = lags;
    std::sort(sorted.begin(), sorted.end());
    std::printf(": sound after picture median %+.0f ms (min %+.0f, max %+.0f)\n         each:", sorted[sorted.size() / 2] * 1000,
                sorted.front() * 1000, sorted.back() * 1000);
    for (double l : lags) std::printf(" %+.0f", l * 1000);
    std::printf("\n");
    std::fflush(stdout);
}

void reportStarts(const char* who, std::vector<double> seconds, std::size_t tries) {
    std::printf("%-7s starts %zu of %zu", who, seconds.size(), tries);
    if (seconds.empty()) {
        std::printf("\n");
        return;
    }
    const std::vector<double> each = seconds;
    std::sort(seconds.begin(), seconds.end());
    std::printf(": first picture median %.2f s (min %.2f, max %.2f)\n         each:", seconds[seconds.size() / 2],
                seconds.front(), seconds.back());
    for (double t : each) std::printf(" %.2f", t);
    std::printf("\n");
    std::fflush(stdout);
}

// mpv's start on the address, from its launch to its first playback restart, `tries` times.
void mpvStarts(const std::string& url, std::size_t tries) {
    std::vector<double> seconds;
    for (std::size_t i = 0; i < tries; ++i) {
        std::vector<std::string> args = {"mpv", "--no-config", "--ao=sdl", "--msg-level=all=error,cplayer=v",
                                         "--geometry=320x180+0+0", "--no-border"};
        args.insert(args.end(), kMpvVideo.begin(), kMpvVideo.end());
        args.push_back(url);
        const double launched = SecondsClock();
        Child mpv(args, {"SDL_AUDIODRIVER=dummy"}, true);
        std::string line;
        const double deadline = launched + 20.0;
        while (SecondsClock() < deadline && mpv.readLine(line)) {
            if (line.find("playback restart complete") != std::string::npos) {
                seconds.push_back(SecondsClock() - launched);
                break;
            }
        }
    }
    reportStarts("mpv", seconds, tries);
}

// Notes when each video panel is first shown (the player shows a channel's panel at its first
// playback restart, inside the start's own wait).
class FirstShow : public QObject {
public:
    FirstShow() {
        for (int i = 0; i < 3; ++i) MainWindow::instance()->videoSurface(i)->installEventFilter(this);
    }
    ~FirstShow() override {
        for (int i = 0; i < 3; ++i) MainWindow::instance()->videoSurface(i)->removeEventFilter(this);
    }
    double at[3] = {0.0, 0.0, 0.0};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        for (int i = 0; i < 3; ++i) {
            if (event->type() == QEvent::Show && watched == MainWindow::instance()->videoSurface(i) && at[i] == 0.0) {
                at[i] = SecondsClock();
            }
        }
        return false;
    }
};

bool playingTv() {
    video::ChannelRecord record;
    video::GetChannelRecord(CurrentChannel, record);
    return record.MpvHandle != 0 && bench::PlayerHarness::settled();
}

// The player's TV starts, each from a playing radio station, from the click to the first picture.
void playerStarts(std::size_t tries) {
    std::vector<double> seconds;
    for (std::size_t i = 0; i < tries; ++i) {
        bench::PlayerHarness::pick(kRadioStation);
        bench::PlayerHarness::pumpUntil([] { return bench::PlayerHarness::settled() && !playingTv(); }, 30.0);
        bench::PlayerHarness::pumpUntil([] { return false; }, 1.0);
        FirstShow shown;
        const double clicked = SecondsClock();
        bench::PlayerHarness::pick(kTvStation, kTvKind);
        bench::PlayerHarness::pumpUntil(playingTv, 30.0);
        video::ChannelRecord record;
        video::GetChannelRecord(CurrentChannel, record);
        if (record.MpvHandle != 0 && shown.at[record.PlayerIndex] > 0.0) {
            seconds.push_back(shown.at[record.PlayerIndex] - clicked);
        }
    }
    reportStarts("player", seconds, tries);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30.0;
    std::size_t starts = 6;
    bool withMpv = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--starts") == 0 && i + 1 < argc) {
            starts = static_cast<std::size_t>(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--no-mpv") == 0) {
            withMpv = false;
        }
    }
    bench::PlayerHarness harness(3600);
    if (!harness.ok()) {
        return 1;
    }
    const std::string folder = std::getenv("XDG_CACHE_HOME");
    const std::string playerAudio = folder + "/player-output.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", playerAudio.c_str(), 1);
    QApplication application(argc, argv);

    const std::string builtIn = rtmpUrl("9052");
    const std::string url = rtmpUrl("lipsync");
    const std::string video = "color=c=black:s=640x360:r=25"
                              ",drawbox=c=red:t=fill:enable='lt(mod(t,2),0.1)*eq(mod(floor(t/2),3),0)'"
                              ",drawbox=c=lime:t=fill:enable='lt(mod(t,2),0.1)*eq(mod(floor(t/2),3),1)'"
                              ",drawbox=c=blue:t=fill:enable='lt(mod(t,2),0.1)*eq(mod(floor(t/2),3),2)'";
    const std::string audio = "aevalsrc=exprs='lt(mod(t,2),0.12)*0.5*sin(2*PI*t*600*pow(2,mod(floor(t/2),3)))'"
                              ":s=48000:c=stereo";
    Child publisher({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", video,
                     "-re", "-f", "lavfi", "-i", audio, "-c:v", "libx264", "-preset", "ultrafast", "-tune",
                     "zerolatency", "-pix_fmt", "yuv420p", "-g", "50", "-c:a", "aac", "-b:a", "128k", "-f", "flv", url});
    if (!publisher.ok()) {
        std::fprintf(stderr, "ffmpeg did not start\n");
        return 1;
    }
    bench::PlayerHarness::pumpUntil([] { return false; }, 3.0);

    if (withMpv) {
        std::printf("Start on %s, %zu times each:\n", builtIn.c_str(), starts);
        mpvStarts(builtIn, starts);
    }
    if (!harness.startPlayer()) {
        std::fprintf(stderr, "The player did not start its first station.\n");
        return 1;
    }
    // The radio station the TV starts come from shows no picture of its own in a panel.
    if (const auto radio = bench::PlayerHarness::radioStation(kRadioStation)) {
        StationTable.at(kRadioKind, *radio).PictureUrl.clear();
    }
    playerStarts(starts);

    std::printf("Sound against picture on %s (flash + beep every %.0f s), %.0f s each:\n", url.c_str(), kPeriod, seconds);
    bench::PlayerHarness::pick(kRadioStation);  // the player's window stays clear of mpv's
    bench::PlayerHarness::pumpUntil([] { return bench::PlayerHarness::settled() && !playingTv(); }, 30.0);
    if (withMpv) {
        const std::string mpvAudio = folder + "/mpv-output.raw";
        std::vector<std::string> args = {"mpv", "--no-config", "--really-quiet", "--ao=sdl", "--audio-format=float",
                                         "--audio-samplerate=48000", "--audio-channels=stereo",
                                         "--geometry=320x180+0+0", "--no-border"};
        args.insert(args.end(), kMpvVideo.begin(), kMpvVideo.end());
        args.push_back(url);
        Child mpv(args, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mpvAudio});
        bench::PlayerHarness::pumpUntil([] { return false; }, 6.0);
        const Samples s = sample(mpvAudio, [] { return QPoint(160, 90); }, seconds);
        reportLipSync("mpv", s, mpvAudio);
    }
    auto& stations = StationTable.kinds.at(kTvKind);
    const auto station = std::find_if(stations.begin(), stations.end(), [](const Station& st) { return st.Name == kTvStation; });
    if (station == stations.end()) {
        std::fprintf(stderr, "No TV station %s\n", kTvStation);
        harness.closePlayer();
        return 1;
    }
    station->StreamUrl = url;
    if (!bench::PlayerHarness::pick(kTvStation, kTvKind) || !bench::PlayerHarness::pumpUntil(playingTv, 40.0)) {
        std::fprintf(stderr, "The player did not start the test stream.\n");
        harness.closePlayer();
        return 1;
    }
    bench::PlayerHarness::pumpUntil([] { return false; }, 6.0);
    const Samples s = sample(playerAudio, [] {
        video::ChannelRecord record;
        video::GetChannelRecord(CurrentChannel, record);
        QWidget* panel = MainWindow::instance()->videoSurface(record.PlayerIndex);
        return panel->mapToGlobal(QPoint(panel->width() / 2, panel->height() / 2));
    }, seconds);
    reportLipSync("player", s, playerAudio);
    harness.closePlayer();
    return 0;
}
