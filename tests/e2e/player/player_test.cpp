// The player as a user meets it, against the demonstration broadcaster: one run of the program
// goes through the cases in order (each leaves the station playing that the next one starts
// from), then the program is closed and started again.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

#include "app/alert_window.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/startup.h"
#include "engine/engine.h"
#include "playback_recorder.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "session.h"
#include "stub_server.h"
#include "support/folders.h"
#include "support/lang_text.h"
#include "testing.h"
#include "url_catcher.h"

namespace tolvaro::e2e {
namespace {

// Each station plays one steady tone for the whole run (see the broadcaster's song schedule):
// the built-in station relays the first mount.
constexpr double kBuiltInToneHz = 300.0;
constexpr double kJazzToneHz = 500.0;
constexpr const char* kJazz = "Tolvaro Jazz";
constexpr const char* kOffline = "Tolvaro Offline";
// A pause of the broadcaster that the stream's buffer does not bridge, but short of the engine's
// network time-out once the buffer has run dry.
constexpr int kShortPauseSeconds = 12;
// Left channel of every song at full volume.
constexpr double kFullTone = 0.5;

std::unique_ptr<PlaybackRecorder> recorder;

std::int64_t secondsOf(double s) {
    return AudioProbe::seconds(s);
}

// Steers the fault proxy in front of the radio streams (the built-in one included).
bool streamFault(const std::string& operation) {
    return TheSession().broadcaster->fault(operation, "icecast");
}

const AudioProbe& audio() {
    return TheSession().audio;
}

// The first thing of a kind shown at or after `from` whose text is `text`.
std::optional<Shown> firstShown(std::size_t from, Shown::Kind kind, const std::string& text) {
    for (const Shown& s : recorder->since(from, kind)) {
        if (s.text == text) {
            return s;
        }
    }
    return std::nullopt;
}

std::optional<Shown> waitShown(std::size_t from, Shown::Kind kind, const std::string& text, double seconds) {
    std::optional<Shown> found;
    PumpUntil([&] { return (found = firstShown(from, kind, text)).has_value(); }, seconds);
    return found;
}

// What was shown from `from` on, one line each, for the message of a failed check.
std::string shownSince(std::size_t from) {
    static const char* const kinds[] = {"picture", "status", "alert", "progress"};
    std::string text;
    const double origin = from < recorder->shown().size() ? recorder->shown()[from].at : 0.0;
    for (std::size_t i = from; i < recorder->shown().size(); ++i) {
        const Shown& s = recorder->shown()[i];
        char line[64];
        std::snprintf(line, sizeof line, "\n  %+8.2f s %s: ", s.at - origin, kinds[s.kind]);
        text += line + s.text;
    }
    return text;
}

// Waits until the audio output has reached the frame.
void waitForFrame(std::int64_t frame) {
    PumpUntil([&] { return engine::outputPosition() >= frame + secondsOf(0.2); }, 30.0);
}

// The loudest tuner noise in quarter-second windows of [from, to).
double loudestNoise(std::int64_t from, std::int64_t to) {
    double loudest = 0.0;
    for (std::int64_t at = from; at + secondsOf(0.25) <= to; at += secondsOf(0.25)) {
        loudest = std::max(loudest, audio().noise(at, at + secondsOf(0.25)));
    }
    return loudest;
}

// Startup as main() runs it, with the recorder in front of the window.
void startProgram() {
    ASSERT_EQ(Startup(), kExitNormal);
    recorder = std::make_unique<PlaybackRecorder>();
}

void closeProgram() {
    Win().close();
    ASSERT_TRUE(PumpUntil([] { return CloseRequested(); }, 5.0));
    recorder.reset();
    Shutdown();
}

// Noise of the tuner with nothing else sounding: the level the tests compare switches against.
double quietNoise = 0.0;

TEST(Player, FirstRunStartsTheBuiltInStation) {
    startProgram();
    EXPECT_EQ(Win().selectedStationText(kRadioKind), kBuiltInRadioName);
    EXPECT_FALSE(Win().selectedStation(kTvKind).has_value());
    // The station lists came from the broadcaster.
    EXPECT_GE(Win().cblistaemittenti(kRadioKind)->count(), 5);

    const auto playing = waitShown(0, Shown::Picture, kPicturePlaying, 20.0);
    ASSERT_TRUE(playing) << "the remembered station did not start";
    EXPECT_TRUE(IsLiveChannel(CurrentChannel));
    EXPECT_TRUE(Win().meterTimerEnabled());
    // The list's name, replaced by the name the server sends in its headers.
    EXPECT_EQ(Win().infoText(0), "Tolvaro One");

    // After the 4-second fade-in the station's tone plays at full volume, alone.
    const std::int64_t from = playing->frame + secondsOf(4.5);
    waitForFrame(from + secondsOf(1.0));
    EXPECT_NEAR(audio().tone(kBuiltInToneHz, from, from + secondsOf(1.0)), kFullTone, 0.1);
    EXPECT_LT(audio().tone(kJazzToneHz, from, from + secondsOf(1.0)), 0.02);
    quietNoise = audio().noise(from, from + secondsOf(1.0));
    EXPECT_LT(quietNoise, 0.01);

    // The status bar shows the play time and, each second, what the stream is.
    PumpFor(1.5);
    EXPECT_EQ(Win().statusPanel(1).rfind("MP3 STEREO", 0), 0u) << Win().statusPanel(1);
    EXPECT_FALSE(Win().statusPanel(0).empty());
}

TEST(Player, PickingAStationFadesThroughTunerNoise) {
    ASSERT_TRUE(recorder);
    const std::size_t mark = recorder->mark();
    const std::int64_t clicked = engine::outputPosition();
    ASSERT_TRUE(PickStation(kRadioKind, kJazz));
    const auto playing = waitShown(mark, Shown::Picture, kPicturePlaying, 20.0);
    ASSERT_TRUE(playing);
    EXPECT_TRUE(firstShown(mark, Shown::Picture, kPictureConnecting));
    waitForFrame(playing->frame + secondsOf(5.5));

    // The old station fades out over three seconds.
    const auto oldTone = [&](double s, double e) {
        return audio().tone(kBuiltInToneHz, clicked + secondsOf(s), clicked + secondsOf(e));
    };
    EXPECT_GT(oldTone(0.0, 0.5), oldTone(1.25, 1.75) + 0.05);
    EXPECT_GT(oldTone(1.25, 1.75), oldTone(2.5, 3.0));
    EXPECT_LT(oldTone(3.5, 4.5), 0.02);

    // The tuner noise is heard while the new stream connects, and is gone once it plays.
    const double switching = loudestNoise(clicked, playing->frame + secondsOf(2.0));
    std::printf("Tuner noise: %.5f during the switch, %.5f while a station plays.\n", switching, quietNoise);
    EXPECT_GT(switching, std::max(0.001, 20 * quietNoise)) << "no tuner noise during the switch";
    EXPECT_LT(audio().noise(playing->frame + secondsOf(4.5), playing->frame + secondsOf(5.5)), switching / 4);

    // The new station fades in over four seconds.
    const auto newTone = [&](double s, double e) {
        return audio().tone(kJazzToneHz, playing->frame + secondsOf(s), playing->frame + secondsOf(e));
    };
    EXPECT_LT(newTone(0.0, 0.5), newTone(1.5, 2.0));
    EXPECT_LT(newTone(1.5, 2.0), newTone(4.5, 5.5));
    EXPECT_NEAR(newTone(4.5, 5.5), kFullTone, 0.1);

    EXPECT_EQ(Win().selectedStationText(kRadioKind), kJazz);
    EXPECT_EQ(LastStationNameText(Settings), kJazz);
}

TEST(Player, AShortStallShowsTheWarningAndTunerNoiseThenRecovers) {
    ASSERT_TRUE(recorder);
    const std::size_t mark = recorder->mark();
    const int starts = recorder->starts.load();
    const double paused = SecondsClock();
    ASSERT_TRUE(streamFault("pause " + std::to_string(kShortPauseSeconds)));

    const auto warning = waitShown(mark, Shown::Picture, kPictureWarning, kShortPauseSeconds);
    ASSERT_TRUE(warning) << "the paused stream never stalled";
    std::printf("The stream stalled %.2f s after the pause began.\n", warning->at - paused);
    EXPECT_EQ(LastChannelState, engine::kStalled);
    EXPECT_TRUE(firstShown(mark, Shown::Status, "..." + LangText[612] + "..."));
    EXPECT_EQ(Win().pictureName(), kPictureWarning);

    // The noise fades in over two seconds and stays while the stream waits.
    waitForFrame(warning->frame + secondsOf(3.0));
    const double stallNoise = audio().noise(warning->frame + secondsOf(2.2), warning->frame + secondsOf(3.0));
    std::printf("Tuner noise during the stall: %.4f.\n", stallNoise);
    EXPECT_GT(stallNoise, std::max(0.005, 10 * quietNoise));

    const auto ok = waitShown(mark, Shown::Picture, kPictureOk, 30.0);
    ASSERT_TRUE(ok) << "the stream did not come back after the pause";
    EXPECT_TRUE(firstShown(mark, Shown::Status, "..." + LangText[1052] + "..."));
    EXPECT_EQ(recorder->starts.load(), starts) << "a stall shorter than 30 s restarted the station";

    // The noise fades out again.
    waitForFrame(ok->frame + secondsOf(4.0));
    EXPECT_LT(audio().noise(ok->frame + secondsOf(3.2), ok->frame + secondsOf(4.0)), stallNoise / 4);
}

TEST(Player, AStallOfThirtySecondsRestartsTheStation) {
    ASSERT_TRUE(recorder);
    const std::size_t mark = recorder->mark();
    const int starts = recorder->starts.load();
    // The server falls silent with the connection left open: the stream stays stalled until the
    // player gives up on it. The pause is long because the stall begins only once the player has
    // played what the sockets still hold (after the earlier stall, the seconds it fell behind).
    ASSERT_TRUE(streamFault("pause 100"));
    // Once the restart has begun the broadcaster sends at full speed again, so the new start
    // connects.
    std::atomic<bool> stop{false};
    std::thread clearer([&] {
        while (!stop.load() && recorder->starts.load() == starts) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        streamFault("clear");
    });
    const auto restart = waitShown(mark, Shown::Picture, kPictureConnecting, 95.0);
    stop.store(true);
    clearer.join();
    ASSERT_TRUE(restart) << "no restart after a long stall" << shownSince(mark);

    // The stall that led to the restart began 30 seconds before it.
    std::optional<Shown> stallBegan;
    for (const Shown& s : recorder->since(mark, Shown::Picture)) {
        if (s.text == kPictureWarning && s.at < restart->at) {
            stallBegan = s;
        }
    }
    ASSERT_TRUE(stallBegan) << "the silent stream never stalled" << shownSince(mark);
    EXPECT_NEAR(restart->at - stallBegan->at, 30.0, 0.5) << shownSince(mark);
    // Tuner noise filled the wait.
    EXPECT_GT(audio().noise(stallBegan->frame + secondsOf(10.0), stallBegan->frame + secondsOf(12.0)),
              std::max(0.005, 10 * quietNoise));

    ASSERT_TRUE(waitShown(mark, Shown::Picture, kPicturePlaying, 25.0)) << "the restarted station did not play";
    EXPECT_EQ(Win().selectedStationText(kRadioKind), kJazz);
}

TEST(Player, ADroppedConnectionRestartsAtOnce) {
    ASSERT_TRUE(recorder);
    PumpFor(3.0);  // the stream has buffered up again
    const std::size_t mark = recorder->mark();
    const double dropped = SecondsClock();
    ASSERT_TRUE(streamFault("drop"));
    const auto restart = waitShown(mark, Shown::Picture, kPictureConnecting, 20.0);
    ASSERT_TRUE(restart) << "no restart after the connection dropped" << shownSince(mark);
    std::printf("Restart %.2f s after the drop.\n", restart->at - dropped);
    // The station restarts once what was buffered has played, without the stall's 30 seconds.
    EXPECT_LT(restart->at - dropped, 20.0) << shownSince(mark);
    EXPECT_FALSE(firstShown(mark, Shown::Picture, kPictureWarning));
    ASSERT_TRUE(waitShown(mark, Shown::Picture, kPicturePlaying, 20.0));
}

TEST(Player, AStreamThatEndsWhileItsStartWaitsIsStartedAgain) {
    ASSERT_TRUE(recorder);
    // A slow broadcaster keeps the new stream buffering; its connection is cut during that wait.
    ASSERT_TRUE(streamFault("rate 400"));
    bool cut = false;
    bool duringStart = false;
    recorder->onShown = [&](const Shown& shown) {
        if (shown.kind == Shown::Status && shown.text == "..." + LangText[1053] + "..." && !cut) {
            cut = true;
            QTimer::singleShot(500, [&] {
                duringStart = PlayStationRunning();
                streamFault("drop");
                streamFault("clear");
            });
        }
    };
    const std::size_t mark = recorder->mark();
    ASSERT_TRUE(PickStation(kRadioKind, kJazz));
    const auto first = waitShown(mark, Shown::Picture, kPicturePlaying, 30.0);
    recorder->onShown = nullptr;
    // Off the GUI thread: the window goes on handling the restart meanwhile.
    std::thread clearing([] { streamFault("clear"); });
    struct Join {
        std::thread& thread;
        ~Join() { thread.join(); }
    } join{clearing};
    ASSERT_TRUE(first) << shownSince(mark);
    ASSERT_TRUE(duringStart) << "the connection was not cut while the start waited" << shownSince(mark);

    // The stream that ended during its start is started again at once, and this time it plays.
    std::vector<std::size_t> starts;  // where each start showed its connecting picture
    ASSERT_TRUE(PumpUntil([&] {
        starts.clear();
        for (std::size_t i = mark; i < recorder->shown().size(); ++i) {
            const Shown& s = recorder->shown()[i];
            if (s.kind == Shown::Picture && s.text == kPictureConnecting) {
                starts.push_back(i);
            }
        }
        return starts.size() >= 2;
    }, 5.0)) << "the ended stream was not started again" << shownSince(mark);
    EXPECT_LT(recorder->shown()[starts[1]].at - first->at, 1.0) << shownSince(mark);
    ASSERT_TRUE(waitShown(starts[1], Shown::Picture, kPicturePlaying, 20.0)) << shownSince(mark);
    PumpFor(1.0);
    EXPECT_TRUE(IsLiveChannel(CurrentChannel));
}

TEST(Player, AStationPickedDuringAStallGetsAStallOfItsOwn) {
    ASSERT_TRUE(recorder);
    const std::size_t mark = recorder->mark();
    ASSERT_TRUE(streamFault("pause 100"));
    ASSERT_TRUE(waitShown(mark, Shown::Picture, kPictureWarning, 60.0)) << shownSince(mark);
    // Once the new start is under way the broadcaster comes back, so slowly that the new stream
    // opens but stays stalled through the whole buffering wait of its start.
    const std::size_t picked = recorder->mark();
    std::thread slowly([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        streamFault("rate 150");
        streamFault("pause 0");
    });
    const bool pick = PickStation(kRadioKind, kJazz);
    const auto playing = waitShown(picked, Shown::Picture, kPicturePlaying, 40.0);
    slowly.join();
    ASSERT_TRUE(pick);
    ASSERT_TRUE(playing) << shownSince(picked);
    PumpFor(3.0);
    const int state = LastChannelState;
    std::optional<Shown> warning;
    int starts = 0;
    for (const Shown& s : recorder->since(picked, Shown::Picture)) {
        if (s.text == kPictureWarning && s.at >= playing->at && !warning) {
            warning = s;
        }
        starts += s.text == kPictureConnecting ? 1 : 0;
    }
    streamFault("clear");
    // The stall of the new stream is timed from its own start: it shows the warning and is not
    // restarted at once for the stall of the stream it replaced.
    EXPECT_EQ(starts, 1) << shownSince(picked);
    ASSERT_TRUE(warning) << shownSince(picked);
    EXPECT_LT(warning->at - playing->at, 1.0) << shownSince(picked);
    EXPECT_EQ(state, engine::kStalled);
    ASSERT_TRUE(waitShown(picked, Shown::Picture, kPictureOk, 30.0)) << shownSince(picked);
}

TEST(Player, ARequestFromTheListThatIsStartingStartsNothing) {
    ASSERT_TRUE(recorder);
    // A slow broadcaster: the new stream buffers for a while after it has opened.
    ASSERT_TRUE(streamFault("rate 3000"));
    bool requested = false;
    bool duringStart = false;
    bool listWasDisabled = false;
    recorder->onShown = [&](const Shown& shown) {
        if (shown.kind == Shown::Status && shown.text == "..." + LangText[1053] + "..." && !requested) {
            requested = true;
            // The user picks again in the same list while the start waits for the stream.
            QTimer::singleShot(100, [&] {
                duringStart = PlayStationRunning();
                listWasDisabled = !Win().stationListEnabled(kRadioKind);
                PickStation(kRadioKind, kBuiltInRadioName);
            });
        }
    };
    const std::size_t mark = recorder->mark();
    ASSERT_TRUE(PickStation(kRadioKind, kJazz));
    const auto playing = waitShown(mark, Shown::Picture, kPicturePlaying, 30.0);
    PumpFor(1.0);
    recorder->onShown = nullptr;
    streamFault("clear");
    ASSERT_TRUE(playing) << shownSince(mark);
    ASSERT_TRUE(duringStart) << "the second pick did not come while the start was waiting" << shownSince(mark);
    EXPECT_TRUE(listWasDisabled);
    // Only the first pick started a stream; the second gave the list back and nothing else.
    std::size_t starts = 0;
    for (const Shown& s : recorder->since(mark, Shown::Picture)) {
        starts += s.text == kPictureConnecting ? 1 : 0;
    }
    EXPECT_EQ(starts, 1u) << shownSince(mark);
    EXPECT_TRUE(Win().stationListEnabled(kRadioKind));
    EXPECT_TRUE(IsLiveChannel(CurrentChannel));
    EXPECT_EQ(LastStationNameText(Settings), kJazz);

    // Back to a steady stream for the cases that follow.
    const std::size_t back = recorder->mark();
    ASSERT_TRUE(PickStation(kRadioKind, kJazz));
    ASSERT_TRUE(waitShown(back, Shown::Picture, kPicturePlaying, 20.0));
}

TEST(Player, AnUnreachableStationAlertsOnceAPerAttemptAndRetriesAfterAMinute) {
    ASSERT_TRUE(recorder);
    const std::size_t mark = recorder->mark();
    ASSERT_TRUE(PickStation(kRadioKind, kOffline));
    const auto first = waitShown(mark, Shown::Alert, std::string(kOffline) + "|" + LangText[1055], 15.0);
    ASSERT_TRUE(first) << "no alert for the unreachable station";
    EXPECT_EQ(Win().pictureName(), kPictureWarning);
    EXPECT_EQ(CurrentChannel, 0u);
    EXPECT_TRUE(Win().restartTimerEnabled(kRadioKind));
    ASSERT_NE(allerta(), nullptr);
    EXPECT_TRUE(allerta()->isVisible());
    EXPECT_NE(allerta()->windowTitle().toStdString().find(kOffline), std::string::npos);
    EXPECT_NE(allerta()->labelallerta()->text().toStdString().find(LangText[1055]), std::string::npos);

    // One alert per attempt: the next comes with the retry a minute later.
    const std::size_t afterFirst = recorder->mark();
    PumpFor(55.0);
    EXPECT_TRUE(recorder->since(afterFirst, Shown::Alert).empty());
    const auto second = waitShown(afterFirst, Shown::Alert, std::string(kOffline) + "|" + LangText[1055], 10.0);
    ASSERT_TRUE(second) << "no retry a minute later";
    EXPECT_NEAR(second->at - first->at, 60.0, 1.5);
    EXPECT_EQ(recorder->since(mark, Shown::Alert).size(), 2u);

    // Picking a station cancels the retry.
    const std::size_t back = recorder->mark();
    ASSERT_TRUE(PickStation(kRadioKind, kJazz));
    ASSERT_TRUE(waitShown(back, Shown::Picture, kPicturePlaying, 20.0));
    EXPECT_FALSE(Win().restartTimerEnabled(kRadioKind));
}

TEST(Player, StationsWithAddressesThatAreNoStreamAlertAndStartNothing) {
    ASSERT_TRUE(recorder);
    const std::optional<int> jazz = Win().selectedStation(kRadioKind);
    ASSERT_TRUE(jazz);
    const Station saved = StationTable.at(kRadioKind, *jazz);
    UrlCatcher opened;
    const std::string kDemoServer = "http://127.0.0.1:" + std::to_string(TOLVARO_DEMO_PORT);
    const std::string addresses[] = {"not an address", "", "http://", "file:///etc/hostname",
                                     "ftp://127.0.0.1/x.mp3", kDemoServer + "/download/radiolist.dat"};
    for (const std::string& address : addresses) {
        StationTable.at(kRadioKind, *jazz).StreamUrl = address;
        const std::size_t mark = recorder->mark();
        ASSERT_TRUE(PickStation(kRadioKind, kJazz));
        EXPECT_TRUE(waitShown(mark, Shown::Alert, std::string(kJazz) + "|" + LangText[1055], 15.0)) << address;
        EXPECT_EQ(CurrentChannel, 0u) << address;
    }
    // The site button opens web addresses only.
    const std::string sites[] = {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", kDemoServer + "/"};
    for (const std::string& site : sites) {
        StationTable.at(kRadioKind, *jazz).Site = site;
        cmdaprisito_Click();
    }
    PumpFor(0.2);
    ASSERT_EQ(opened.urls().size(), 1u);
    EXPECT_EQ(opened.urls()[0], kDemoServer + "/");

    StationTable.at(kRadioKind, *jazz) = saved;
    const std::size_t mark = recorder->mark();
    ASSERT_TRUE(PickStation(kRadioKind, kJazz));
    ASSERT_TRUE(waitShown(mark, Shown::Picture, kPicturePlaying, 20.0));
}

TEST(Player, ClosingAndStartingAgainRestoresTheStationAndTheWindow) {
    ASSERT_TRUE(recorder);
    Win().setGeometry(140, 120, 820, 540);
    PumpFor(0.5);
    const QRect placed = Win().geometry();
    closeProgram();

    const std::string record = testing::readFile(std::filesystem::path(DataFolder()) / kSettingsFileName);
    ASSERT_EQ(record.size(), kSettingsRecordSize);
    EXPECT_EQ(std::string(record.c_str()), kJazz);
    EXPECT_EQ(record.substr(kStationNameSize), std::string(4, '\0'));

    startProgram();
    EXPECT_EQ(Win().selectedStationText(kRadioKind), kJazz);
    EXPECT_EQ(Win().geometry(), placed);
    const auto playing = waitShown(0, Shown::Picture, kPicturePlaying, 20.0);
    ASSERT_TRUE(playing);
    const std::int64_t from = playing->frame + secondsOf(4.5);
    waitForFrame(from + secondsOf(1.0));
    EXPECT_NEAR(audio().tone(kJazzToneHz, from, from + secondsOf(1.0)), kFullTone, 0.1);
    closeProgram();
}

// The window answers while a stream opens, and a close request then ends the open at once: the
// program is gone within a second although the list's entries never answer.
TEST(Player, ClosingDuringTheOpenOfADeadListEndsAtOnce) {
    testing::StubServer stub;
    stub.route("/silent", [](testing::StubConnection& c) { c.pause(30000); });
    const std::string silent = stub.url("/silent");
    stub.route("/dead.pls", [silent](testing::StubConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\nFile1=" + silent + "?1\nFile2=" +
               silent + "?2\nFile3=" + silent + "?3\n");
    });
    if (recorder) {
        closeProgram();  // a run left open by the cases before
    }
    startProgram();
    ASSERT_TRUE(waitShown(0, Shown::Picture, kPicturePlaying, 20.0));
    std::optional<int> jazz;
    for (int station = 0; station < kStationCount && !jazz; ++station) {
        if (StationTable.at(kRadioKind, station).Name == kJazz) {
            jazz = station;
        }
    }
    ASSERT_TRUE(jazz);
    const Station saved = StationTable.at(kRadioKind, *jazz);
    StationTable.at(kRadioKind, *jazz).StreamUrl = stub.url("/dead.pls");

    // Once the open has been under way for a while, the user closes the window.
    double closed = 0.0;
    bool duringOpen = false;
    recorder->onShown = [&](const Shown& shown) {
        if (shown.kind == Shown::Progress && shown.text == kJazz && closed == 0.0) {
            QTimer::singleShot(1500, [&] {
                duringOpen = PlayStationRunning() && CurrentChannel == 0;
                closed = SecondsClock();
                Win().close();
            });
        }
    };
    ASSERT_TRUE(PickStation(kRadioKind, kJazz));
    const bool requested = PumpUntil([] { return CloseRequested(); }, 15.0);
    recorder->onShown = nullptr;
    ASSERT_TRUE(requested);
    EXPECT_TRUE(PumpUntil([] { return !PlayStationRunning(); }, 5.0));
    recorder.reset();
    Shutdown();
    const double gone = SecondsClock() - closed;
    StationTable.at(kRadioKind, *jazz) = saved;
    std::printf("Closed %.3f s after the request.\n", gone);
    EXPECT_TRUE(duringOpen) << "the window did not answer while the stream opened";
    EXPECT_LT(gone, 1.0);
}

TEST(Player, AListThatFailsLeavesItsKindTheBuiltInStationAndPicturesStillArrive) {
    Session& session = TheSession();
    ASSERT_TRUE(session.broadcaster->http("status /download/tvlist.dat 500"));
    startProgram();
    session.broadcaster->http("clear");
    EXPECT_GE(Win().cblistaemittenti(kRadioKind)->count(), 5);
    ASSERT_EQ(Win().cblistaemittenti(kTvKind)->count(), 1);
    EXPECT_EQ(Win().cblistaemittenti(kTvKind)->itemText(0).toStdString(), kBuiltInTvName);
    EXPECT_TRUE(allerta()->isVisible());
    EXPECT_NE(allerta()->labelallerta()->text().toStdString().find(LangText[1050]), std::string::npos);

    // The radio station that starts fetches its picture into the cache folder ("hhnnss.jpg").
    ASSERT_TRUE(waitShown(0, Shown::Picture, kPicturePlaying, 20.0));
    const auto pictureArrived = [] {
        for (const auto& entry : std::filesystem::directory_iterator(CacheFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.size() == 10 && name.substr(6) == ".jpg") {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(PumpUntil(pictureArrived, 20.0));
    closeProgram();
}

}  // namespace
}  // namespace tolvaro::e2e
