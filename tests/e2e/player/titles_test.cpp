// Now playing in the real program, from the engine's stub server (streams made for the fault:
// each title's metadata block sits at the byte where its tone begins): titles in step with the
// sound, the station headers, the level meter and its lamps, volume and mute on what is heard.
// Runs after the player's own cases, in a run of the program of its own.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "engine/engine.h"
#include "playback_recorder.h"
#include "radio/catalogue.h"
#include "radio/now_playing.h"
#include "radio/playback.h"
#include "session.h"
#include "stub_server.h"
#include "testing.h"

namespace tolvaro::e2e {
namespace {

using testing::StubConnection;
using testing::StubServer;

constexpr int kBytesPerSecond = 16000;  // MP3 at 128 kbit/s, 48 kHz: 384-byte frames
constexpr double kToneSeconds = 1.5;    // one title per tone
constexpr int kTitleChanges = 14;
constexpr double kToneA = 400.0;
constexpr double kToneB = 900.0;

std::unique_ptr<PlaybackRecorder> recorder;
std::unique_ptr<StubServer> stub;

const AudioProbe& audio() { return TheSession().audio; }
std::int64_t framesOf(double s) { return AudioProbe::seconds(s); }

// Waits until the audio output has reached the frame.
void waitForFrameOf(std::int64_t frame) {
    PumpUntil([&] { return engine::outputPosition() >= frame + framesOf(0.2); }, 30.0);
}

double toneOf(int song) { return song % 2 == 0 ? kToneA : kToneB; }

// An MP3 of `seconds` whose sound is `expression` (a function of t), made with ffmpeg.
std::string mp3(const std::string& expression, double seconds) {
    testing::TempDir dir;
    const std::string path = (dir.path() / "song.mp3").string();
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i 'aevalsrc=" + expression +
                                "|" + expression + ":s=48000:d=" + std::to_string(seconds) +
                                "' -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return testing::readFile(path);
}

// Puts a station with this address (and picture, if any) into the radio list (as the last entry)
// and picks it.
void playStubStation(const std::string& name, const std::string& path, const std::string& picturePath = "") {
    constexpr int kSlot = kStationCount - 1;
    Station& station = StationTable.at(kRadioKind, kSlot);
    station = Station{};
    station.Name = name;
    station.StreamUrl = stub->url(path);
    station.PictureUrl = picturePath.empty() ? "" : stub->url(picturePath);
    QComboBox* list = Win().cblistaemittenti(kRadioKind);
    if (list->findText(QString::fromStdString(name)) < 0) {
        std::vector<std::pair<std::string, int>> entries;
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemData(i).toInt() != kSlot) {
                entries.emplace_back(list->itemText(i).toStdString(), list->itemData(i).toInt());
            }
        }
        entries.emplace_back(name, kSlot);
        Win().fillStationList(kRadioKind, entries);
    }
    ASSERT_TRUE(PickStation(kRadioKind, name));
}

// Whether a start since `mark` has shown the playing picture (a later one may have replaced it).
bool startedSince(std::size_t mark) {
    return PumpUntil([&] {
        for (const Shown& s : recorder->since(mark, Shown::Picture)) {
            if (s.text == kPicturePlaying) {
                return true;
            }
        }
        return false;
    }, 20.0);
}

// Where the output changed from tone `from` to tone `to` within [begin, end): the middle of the
// first 10 ms window in which the new tone is the stronger one.
std::optional<std::int64_t> toneChange(double from, double to, std::int64_t begin, std::int64_t end) {
    const std::int64_t window = framesOf(0.01);
    for (std::int64_t at = std::max<std::int64_t>(0, begin); at + window <= end; at += framesOf(0.001)) {
        if (audio().tone(to, at, at + window) > audio().tone(from, at, at + window) &&
            audio().tone(to, at + window, at + 3 * window) > audio().tone(from, at + window, at + 3 * window)) {
            return at + window / 2;
        }
    }
    return std::nullopt;
}

TEST(NowPlaying, StartsAgainWithTheStubServer) {
    ASSERT_EQ(Startup(), kExitNormal);
    recorder = std::make_unique<PlaybackRecorder>();
    stub = std::make_unique<StubServer>();
    ASSERT_TRUE(startedSince(0));
}

// The headline: every title appears when its tone is heard, and the station's headers show. The
// start and every title fetch the station's picture again.
TEST(NowPlaying, TitlesAppearWhenTheirSoundIsHeard) {
    ASSERT_TRUE(recorder);
    const std::string expression = "0.5*sin(2*PI*if(eq(mod(floor(t/" + std::to_string(kToneSeconds) +
                                   ")\\,2)\\,0)\\," + std::to_string(int(kToneA)) + "\\," +
                                   std::to_string(int(kToneB)) + ")*t)";
    const std::string payload = mp3(expression, kToneSeconds * (kTitleChanges + 1) + 1.0);
    // A block every half second; the one after byte n describes the sound from byte n on.
    constexpr int kMetaint = kBytesPerSecond / 2;
    std::vector<std::string> packets;
    for (int i = 0; i < 2 * (kTitleChanges + 2) * 3; ++i) {
        const int song = static_cast<int>(std::floor(0.5 * (i + 1) / kToneSeconds + 1e-9));
        packets.push_back("StreamTitle='Artist " + std::to_string(song) + " - Song " + std::to_string(song) + "';");
    }
    stub->route("/titles", [payload, packets](StubConnection& c) {
        StubServer::serveIcy(c, "audio/mpeg", payload, kMetaint, packets, kBytesPerSecond);
        c.pause(20000);
    });
    auto pictureRequests = std::make_shared<std::atomic<int>>(0);
    stub->route("/titles.jpg", [pictureRequests](StubConnection& c) {
        ++*pictureRequests;
        c.send("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    const std::size_t mark = recorder->mark();
    playStubStation("Stub Titles", "/titles", "/titles.jpg");
    const std::string last = "Artist " + std::to_string(kTitleChanges) + "\nSong " + std::to_string(kTitleChanges) + "\n";
    ASSERT_TRUE(PumpUntil([&] { return Win().infoText(3) == last; }, 40.0)) << Win().infoText(3);
    EXPECT_EQ(Win().infoText(0), "Stub Station");  // the icy-name header
    const int fetches = 1 + static_cast<int>(recorder->since(mark, Shown::Title).size());
    EXPECT_TRUE(PumpUntil([&] { return pictureRequests->load() >= fetches; }, 10.0))
        << pictureRequests->load() << " picture requests for the start and " << fetches - 1 << " titles";

    std::vector<double> errors;
    for (const Shown& shown : recorder->since(mark, Shown::Title)) {
        const int song = std::stoi(shown.text.substr(7));
        if (song == 0) {
            continue;  // nothing was heard before it
        }
        waitForFrameOf(shown.frame + framesOf(1.0));
        const auto change = toneChange(toneOf(song - 1), toneOf(song), shown.frame - framesOf(1.0), shown.frame + framesOf(1.0));
        ASSERT_TRUE(change) << "no change of tone near the title of song " << song;
        const double late = static_cast<double>(shown.frame - *change) / kOutputRate;
        errors.push_back(late);
        EXPECT_LE(std::fabs(late), 0.15) << "song " << song << " shown " << late << " s after its sound";
    }
    ASSERT_GE(errors.size(), static_cast<std::size_t>(kTitleChanges - 1));
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    std::printf("Title sync over %zu changes: median %.0f ms, worst %.0f ms (positive: late).\n", errors.size(),
                1000 * sorted[sorted.size() / 2], 1000 * sorted.back());
}

// Opus and FLAC in Ogg carry each song's tags in its own link: the title is shown at once on
// the notice of the new link, which comes when the link is heard.
TEST(NowPlaying, ChainedOggTitlesAppearAtOnceWhenTheirLinkIsHeard) {
    ASSERT_TRUE(recorder);
    testing::TempDir dir;
    const auto link = [&](const std::string& name, int hz, const std::string& artist, const std::string& codec) {
        const std::string path = (dir.path() / name).string();
        const std::string wave = "0.5*sin(2*PI*" + std::to_string(hz) + "*t)";
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i 'aevalsrc=" + wave + "|" +
                                    wave + ":s=48000:d=4' " + codec + " -metadata ARTIST=" + artist +
                                    " -metadata TITLE=Song -f ogg '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return testing::readFile(path);
    };
    const struct {
        const char* name;
        const char* codec;
    } kinds[] = {{"opus", "-c:a libopus"}, {"flac", "-c:a flac"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string chained = link(std::string(kind.name) + "1.ogg", 400, "First", kind.codec) +
                                    link(std::string(kind.name) + "2.ogg", 900, "Second", kind.codec);
        const std::string path = std::string("/chain-") + kind.name;
        stub->route(path, [chained](StubConnection& c) {
            StubServer::serveIcy(c, "application/ogg", chained, 0, {}, 64000);
            c.pause(20000);
        });
        const std::size_t mark = recorder->mark();
        playStubStation(std::string("Stub Chain ") + kind.name, path);
        std::optional<Shown> second;
        ASSERT_TRUE(PumpUntil([&] {
            for (const Shown& shown : recorder->since(mark, Shown::Title)) {
                if (shown.text == "Second\nSong\n") {
                    second = shown;
                    return true;
                }
            }
            return false;
        }, 15.0)) << Win().infoText(3);
        waitForFrameOf(second->frame + framesOf(1.0));
        const auto change = toneChange(kToneA, kToneB, second->frame - framesOf(1.0), second->frame + framesOf(1.0));
        ASSERT_TRUE(change) << "no change of tone near the second title";
        const double late = static_cast<double>(second->frame - *change) / kOutputRate;
        std::printf("Chained %s: the second link's title %.0f ms after its sound.\n", kind.name, 1000 * late);
        EXPECT_LE(std::fabs(late), 0.15);
    }
}

// The lamps light at full scale only; while the stream is stalled the bars keep their values.
TEST(NowPlaying, TheMeterFollowsTheSoundAndFreezesWhileStalled) {
    ASSERT_TRUE(recorder);
    // Three seconds at half scale, three beyond full scale (the encoder takes a little off),
    // then the server falls silent.
    const std::string payload = mp3("if(lt(t\\,3)\\,0.5\\,1.1)*sin(2*PI*600*t)", 6.0);
    stub->route("/meter", [payload](StubConnection& c) {
        StubServer::serveIcy(c, "audio/mpeg", payload, 0, {}, kBytesPerSecond);
        c.pause(15000);
    });
    const std::size_t mark = recorder->mark();
    playStubStation("Stub Meter", "/meter");
    ASSERT_TRUE(startedSince(mark));
    ASSERT_TRUE(PumpUntil([] { return Win().level(0) > 10000; }, 3.0));
    EXPECT_NEAR(Win().level(0), 16384, 1500);
    EXPECT_NEAR(Win().level(1), 16384, 1500);
    EXPECT_FALSE(Win().lampLit(0) || Win().lampLit(1));
    ASSERT_TRUE(PumpUntil([] { return Win().lampLit(0) && Win().lampLit(1); }, 6.0)) << Win().level(0);
    EXPECT_GE(Win().level(0), 32000);

    ASSERT_TRUE(PumpUntil([] { return engine::channelIsActive(CurrentChannel) == engine::kStalled; }, 10.0));
    PumpFor(0.2);
    const int left = Win().level(0);
    const int right = Win().level(1);
    PumpFor(1.0);
    EXPECT_EQ(engine::channelIsActive(CurrentChannel), engine::kStalled);
    EXPECT_EQ(Win().level(0), left);
    EXPECT_EQ(Win().level(1), right);
}

// Mute silences every stream, the tuner noise included; unmuting and the volume control bring
// back the control's level; moving the control while muted unmutes.
TEST(NowPlaying, MuteAndVolumeActOnEverythingHeard) {
    ASSERT_TRUE(recorder);
    const std::string payload = mp3("0.5*sin(2*PI*700*t)", 30.0);
    stub->route("/steady", [payload](StubConnection& c) { StubServer::serveIcy(c, "audio/mpeg", payload, 0, {}, kBytesPerSecond); });
    const std::size_t mark = recorder->mark();
    playStubStation("Stub Steady", "/steady");
    ASSERT_TRUE(startedSince(mark));
    PumpFor(4.5);  // the fade-in
    const auto tone = [](std::int64_t at) {
        waitForFrameOf(at + framesOf(0.5));
        return audio().tone(700.0, at, at + framesOf(0.5));
    };
    const auto noise = [](std::int64_t at) { return audio().noise(at, at + framesOf(0.5)); };
    EXPECT_NEAR(tone(engine::outputPosition()), 0.5, 0.05);

    Win().setMuted(true);
    FadeTuner(true);  // the noise as during a switch
    PumpFor(2.5);
    std::int64_t at = engine::outputPosition();
    EXPECT_LT(tone(at), 0.001);
    EXPECT_LT(noise(at), 0.0001) << "the tuner noise is heard while muted";

    Win().setMuted(false);
    PumpFor(0.2);
    at = engine::outputPosition();
    EXPECT_NEAR(tone(at), 0.5, 0.05);
    EXPECT_GT(noise(at), 0.001) << "the tuner noise did not come back";
    FadeTuner(false);

    Win().scrvolume()->setValue(-5000);
    PumpFor(0.2);
    EXPECT_NEAR(tone(engine::outputPosition()), 0.25, 0.03);

    Win().setMuted(true);
    PumpFor(0.2);
    EXPECT_LT(tone(engine::outputPosition()), 0.001);
    Win().scrvolume()->setValue(-10000);  // moving the control unmutes
    EXPECT_FALSE(Win().muted());
    PumpFor(0.2);
    EXPECT_NEAR(tone(engine::outputPosition()), 0.5, 0.05);

    Win().scrvolume()->setValue(0);  // the bottom is silence, without the mute box
    PumpFor(0.2);
    EXPECT_FALSE(Win().muted());
    EXPECT_LT(tone(engine::outputPosition()), 0.001);
    Win().scrvolume()->setValue(-10000);
}

// Titles that are huge, binary, not UTF-8 or full of quotes, fifty of them in a second, then a
// switch while their syncs wait: nothing breaks, the window keeps answering, no title of the
// old stream shows after the switch, and no title text is left behind.
TEST(NowPlaying, BadAndBurstingTitlesAndASwitchWhileTheyWait) {
    ASSERT_TRUE(recorder);
    const std::string payload = mp3("0.5*sin(2*PI*500*t)", 30.0);
    std::string binary;
    for (int i = 0; i < 300; ++i) {
        binary += static_cast<char>((i * 37 + 11) % 256);
    }
    std::vector<std::string> packets(60, "StreamTitle='Start - Song';");  // the first second's burst
    const std::vector<std::string> odd = {
        "StreamTitle='Caf\xE9 del Mar - \xC0 bient\xF4t';StreamUrl='';",  // Windows-1252
        "StreamTitle='" + binary + "';",
        "StreamTitle='" + std::string(4060, 'H') + "';",
        "StreamTitle='Guns N' Roses - Sweet Child O' Mine';",
        "StreamTitle='';",
        "StreamTitle=no quotes at all",
    };
    for (int i = 0; i < 50; ++i) {
        packets.push_back(i < static_cast<int>(odd.size()) ? odd[i] : "StreamTitle='Burst - " + std::to_string(i) + "';");
    }
    packets.push_back("StreamTitle='Final - Song';");
    // A block every 320 bytes: fifty a second.
    stub->route("/burst", [payload, packets](StubConnection& c) {
        StubServer::serveIcy(c, "audio/mpeg", payload, kBytesPerSecond / 50, packets, kBytesPerSecond);
    });
    const std::size_t mark = recorder->mark();
    playStubStation("Stub Burst", "/burst");
    // The window answers a timer within a quarter second throughout.
    double worstGap = 0.0;
    double lastTick = SecondsClock();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstGap = std::max(worstGap, SecondsClock() - lastTick);
        lastTick = SecondsClock();
    });
    ticker.start(20);
    ASSERT_TRUE(PumpUntil([] { return Win().infoText(3) == "Final\nSong\n"; }, 20.0)) << Win().infoText(3);
    ticker.stop();
    EXPECT_LT(worstGap, 0.25);
    bool accented = false;
    for (const Shown& s : recorder->since(mark, Shown::Title)) {
        EXPECT_FALSE(s.text.empty());
        accented = accented || s.text == "Caf\xC3\xA9 del Mar\n\xC3\x80 bient\xC3\xB4t\n";
    }
    EXPECT_TRUE(accented) << "the Windows-1252 title was not shown with its accents";

    // Switch while titles wait for their sound: the burst again, then another station at once.
    const engine::Channel burst = [] {
        playStubStation("Stub Burst", "/burst");
        PumpUntil([] { return Win().infoText(3).rfind("Burst", 0) == 0; }, 20.0);
        return CurrentChannel;
    }();
    EXPECT_GT(PendingTitleCount(), 0u);
    const std::size_t switched = recorder->mark();
    playStubStation("Stub Steady", "/steady");
    ASSERT_TRUE(startedSince(switched));
    ASSERT_TRUE(PumpUntil([&] { return engine::channelGetDevice(burst) < 0; }, 10.0));
    PumpFor(0.5);
    // The pick is carried out as a posted request: until the new start takes over, the burst is
    // still the current stream and its titles rightly show. From the connecting picture on, none.
    std::size_t began = recorder->shown().size();
    for (std::size_t i = switched; i < recorder->shown().size(); ++i) {
        if (recorder->shown()[i].kind == Shown::Picture && recorder->shown()[i].text == kPictureConnecting) {
            began = i;
            break;
        }
    }
    ASSERT_LT(began, recorder->shown().size()) << "the new start showed no connecting picture";
    for (const Shown& s : recorder->since(began, Shown::Title)) {
        ADD_FAILURE() << "a title of the replaced stream was shown: " << s.text;
    }
    EXPECT_EQ(PendingTitleCount(), 0u) << "title texts left behind by the freed stream";
}

// Back on a station of the broadcaster, which the next run remembers and starts.
TEST(NowPlaying, Closes) {
    ASSERT_TRUE(recorder);
    const std::size_t mark = recorder->mark();
    ASSERT_TRUE(PickStation(kRadioKind, "Tolvaro Jazz"));
    EXPECT_TRUE(startedSince(mark));
    Win().close();
    ASSERT_TRUE(PumpUntil([] { return CloseRequested(); }, 5.0));
    recorder.reset();
    Shutdown();
    stub.reset();
}

}  // namespace
}  // namespace tolvaro::e2e
