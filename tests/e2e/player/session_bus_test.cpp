// The player's media controls as a desktop uses them: a client on the tests' private session bus
// reads what plays and steers the player in this process, which plays through the demonstration
// broadcaster. The file's cases run after the player's own cases (file order), from the station
// those left remembered.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDBusObjectPath>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include <memory>

#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"
#include "child_process.h"
#include "mpris_client.h"
#include "playback_recorder.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "session.h"
#include "support/folders.h"
#include "support/heap_text.h"
#include "support/lang_text.h"
#include "testing.h"

namespace tolvaro::e2e {
namespace {

namespace fs = std::filesystem;

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.TolvaroPlayer");
constexpr const char* kJazz = "Tolvaro Jazz";
constexpr double kJazzToneHz = 500.0;
constexpr double kFullTone = 0.5;  // left channel of every song at full volume

const AudioProbe& audio() {
    return TheSession().audio;
}

std::int64_t secondsOf(double s) {
    return AudioProbe::seconds(s);
}

QString album(MprisClient& client) {
    return client.metadata().value(QStringLiteral("xesam:album")).toString();
}

QString status(MprisClient& client) {
    return client.player(QStringLiteral("PlaybackStatus")).toString();
}

// Waits for the station to play steadily at full volume (after its fade-in) and returns the
// output frame from which it does.
std::int64_t waitUntilSteady(PlaybackRecorder& recorder, std::size_t mark) {
    std::optional<std::int64_t> playingAt;
    PumpUntil(
        [&] {
            for (const Shown& s : recorder.since(mark, Shown::Picture)) {
                if (s.text == kPicturePlaying) {
                    playingAt = s.frame;
                }
            }
            return playingAt.has_value();
        },
        30.0);
    if (!playingAt) {
        return -1;
    }
    const std::int64_t from = *playingAt + secondsOf(4.5);
    PumpUntil([&] { return engine::outputPosition() >= from + secondsOf(1.2); }, 30.0);
    return from;
}

// The song's tone that a mount plays for the whole run.
double toneOfMount(const std::string& key) {
    double hz = 0.0;
    for (const auto& title : TheSession().broadcaster->titles()) {
        if (title.key == key) {
            hz = title.freq;
        }
    }
    return hz;
}

bool anyChange(const MprisClient& client, std::size_t from, const QString& property, const QVariant& value) {
    for (std::size_t i = from; i < client.changes.size(); ++i) {
        if (client.changes[i].contains(property) && client.changes[i].value(property) == value) {
            return true;
        }
    }
    return false;
}

TEST(MediaControls, ADesktopClientSeesAndSteersThePlayer) {
    if (MainWindow::instance() == nullptr) {
        ASSERT_EQ(Startup(), kExitNormal);
    }
    PlaybackRecorder recorder;
    MprisClient client(TheSession().busAddress, kService);
    ASSERT_TRUE(client.connected());

    // Who the player is.
    EXPECT_EQ(client.get(MprisClient::rootInterface(), QStringLiteral("Identity")).toString(),
              QStringLiteral("TolvaroPlayer"));
    EXPECT_EQ(client.get(MprisClient::rootInterface(), QStringLiteral("DesktopEntry")).toString(),
              QStringLiteral("com.tolvaroradio.TolvaroPlayer"));
    EXPECT_TRUE(client.get(MprisClient::rootInterface(), QStringLiteral("CanRaise")).toBool());
    EXPECT_TRUE(client.get(MprisClient::rootInterface(), QStringLiteral("CanQuit")).toBool());

    // The remembered station plays, and the desktop sees it; the cases go on from Jazz.
    ASSERT_TRUE(PumpUntil([&] { return status(client) == QStringLiteral("Playing") && !album(client).isEmpty(); }, 30.0))
        << status(client).toStdString();
    std::size_t mark = 0;
    if (album(client) != kJazz) {
        mark = recorder.mark();
        ASSERT_TRUE(PickStation(kRadioKind, kJazz));
    }
    ASSERT_TRUE(PumpUntil([&] { return album(client) == kJazz; }, 30.0)) << album(client).toStdString();
    const std::int64_t steady = waitUntilSteady(recorder, mark);
    ASSERT_GE(steady, 0);
    const QVariantMap metadata = client.metadata();
    EXPECT_NE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_FALSE(metadata.value(QStringLiteral("xesam:title")).toString().isEmpty());
    EXPECT_TRUE(client.player(QStringLiteral("CanGoNext")).toBool());
    // The song on the air, from the stream's own title: artist and title, one announcement.
    std::string onAir;
    for (const auto& title : TheSession().broadcaster->titles()) {
        if (title.key == "aac") {
            onAir = title.streamTitle;
        }
    }
    ASSERT_NE(onAir.find(" - "), std::string::npos) << onAir;
    const auto shownTitle = [&] {
        const QVariantMap now = client.metadata();
        return (now.value(QStringLiteral("xesam:artist")).toStringList().join(QString()) + QStringLiteral(" - ") +
                now.value(QStringLiteral("xesam:title")).toString()).toStdString();
    };
    EXPECT_TRUE(PumpUntil([&] { return shownTitle() == onAir; }, 10.0)) << shownTitle() << " / " << onAir;
    bool titleAnnounced = false;
    for (const QVariantMap& change : client.changes) {
        const QVariantMap announced = change.value(QStringLiteral("Metadata")).toMap();
        titleAnnounced |= onAir.ends_with(" - " + announced.value(QStringLiteral("xesam:title")).toString().toStdString());
    }
    EXPECT_TRUE(titleAnnounced);

    // Volume: the control follows the client, and the written audio gets quieter.
    EXPECT_NEAR(audio().tone(kJazzToneHz, steady, steady + secondsOf(1.0)), kFullTone, 0.1);
    std::size_t changesFrom = client.changes.size();
    ASSERT_TRUE(client.set(QStringLiteral("Volume"), 0.25));
    EXPECT_EQ(Win().volumeValue(), -2500);
    EXPECT_DOUBLE_EQ(client.player(QStringLiteral("Volume")).toDouble(), 0.25);
    EXPECT_TRUE(PumpUntil([&] { return anyChange(client, changesFrom, QStringLiteral("Volume"), 0.25); }, 5.0));
    const std::int64_t quieter = engine::outputPosition() + secondsOf(1.0);
    PumpUntil([&] { return engine::outputPosition() >= quieter + secondsOf(1.2); }, 10.0);
    EXPECT_LT(audio().tone(kJazzToneHz, quieter, quieter + secondsOf(1.0)), 0.6 * kFullTone);
    // A user's move of the control reaches the desktop as well.
    changesFrom = client.changes.size();
    Win().scrvolume()->setValue(-5000);
    EXPECT_TRUE(PumpUntil([&] { return anyChange(client, changesFrom, QStringLiteral("Volume"), 0.5); }, 5.0));
    // What no control can show: clamped, or (not a number) refused.
    const std::pair<double, int> requests[] = {{5.0, -10000}, {-1.0, 0}, {std::nan(""), 0}, {1.0, -10000}};
    for (const auto& [requested, scroll] : requests) {
        client.set(QStringLiteral("Volume"), requested);
        EXPECT_EQ(Win().volumeValue(), scroll) << requested;
    }

    // Next plays the following station of the list, Previous the one before, as picks do.
    QComboBox* list = Win().cblistaemittenti(kRadioKind);
    const int jazzIndex = list->currentIndex();
    ASSERT_EQ(list->itemText(jazzIndex).toStdString(), kJazz);
    const std::string following = list->itemText(jazzIndex + 1).toStdString();
    mark = recorder.mark();
    changesFrom = client.changes.size();
    ASSERT_TRUE(client.call(QStringLiteral("Next")));
    EXPECT_TRUE(PumpUntil([&] { return album(client).toStdString() == following; }, 20.0)) << following;
    std::int64_t from = waitUntilSteady(recorder, mark);
    ASSERT_GE(from, 0);
    EXPECT_EQ(list->currentIndex(), jazzIndex + 1);
    EXPECT_LT(audio().tone(kJazzToneHz, from, from + secondsOf(1.0)), 0.02);
    if (following == "Tolvaro Classic") {
        EXPECT_NEAR(audio().tone(toneOfMount("opus"), from, from + secondsOf(1.0)), kFullTone, 0.1);
    }
    bool metadataAnnounced = false;
    for (std::size_t i = changesFrom; i < client.changes.size(); ++i) {
        const QVariantMap announced = client.changes[i].value(QStringLiteral("Metadata")).toMap();
        metadataAnnounced |= announced.value(QStringLiteral("xesam:album")).toString().toStdString() == following;
    }
    EXPECT_TRUE(metadataAnnounced);

    // Calls that come while the start still waits start nothing more: the list is busy, as it
    // is for a second pick. A slow broadcaster keeps the start waiting for its buffer.
    ASSERT_TRUE(TheSession().broadcaster->fault("rate 3000", "icecast"));
    bool requested = false;
    bool answered = false;
    bool duringStart = false;
    recorder.onShown = [&](const Shown& shown) {
        if (shown.kind == Shown::Status && shown.text == "..." + LangText[1053] + "..." && !requested) {
            requested = true;
            QTimer::singleShot(100, [&] {
                answered = client.call(QStringLiteral("Previous")) && client.call(QStringLiteral("Play")) &&
                           client.call(QStringLiteral("Next"));
                duringStart = PlayStationRunning();
            });
        }
    };
    mark = recorder.mark();
    ASSERT_TRUE(client.call(QStringLiteral("Previous")));
    from = waitUntilSteady(recorder, mark);
    PumpFor(0.5);
    recorder.onShown = nullptr;
    TheSession().broadcaster->fault("clear", "icecast");
    ASSERT_GE(from, 0);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(duringStart) << "the calls were not answered while the start waited";
    std::size_t starts = 0;
    for (const Shown& s : recorder.since(mark, Shown::Picture)) {
        starts += s.text == kPictureConnecting ? 1 : 0;
    }
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(list->currentIndex(), jazzIndex);

    // Stop: the station fades out, nothing restarts it, the desktop sees Stopped.
    changesFrom = client.changes.size();
    ASSERT_TRUE(client.call(QStringLiteral("Stop")));
    const std::int64_t stopped = engine::outputPosition();
    EXPECT_TRUE(PumpUntil([&] { return anyChange(client, changesFrom, QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")); }, 5.0));
    EXPECT_EQ(status(client), QStringLiteral("Stopped"));
    EXPECT_EQ(client.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    const std::int64_t silent = stopped + secondsOf(kFadeOutOldMs / 1000.0 + 0.5);
    PumpUntil([&] { return engine::outputPosition() >= silent + secondsOf(3.2); }, 15.0);
    EXPECT_LT(audio().tone(kJazzToneHz, silent, silent + secondsOf(3.0)), 0.01);
    EXPECT_LT(audio().noise(silent, silent + secondsOf(3.0)), 0.01);
    EXPECT_EQ(status(client), QStringLiteral("Stopped"));

    // Play starts the remembered station again; Pause stops it like Stop.
    mark = recorder.mark();
    ASSERT_TRUE(client.call(QStringLiteral("Play")));
    from = waitUntilSteady(recorder, mark);
    ASSERT_GE(from, 0);
    EXPECT_NEAR(audio().tone(kJazzToneHz, from, from + secondsOf(1.0)), kFullTone, 0.1);
    EXPECT_EQ(status(client), QStringLiteral("Playing"));
    // The station's picture, once the panel shows it, is the desktop's picture too.
    const fs::path picture = fs::path(CacheFolder()) / "mpris picture.jpg";
    ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i color=c=red:s=64x64 "
                           "-frames:v 1 " + Quoted(picture.string())).c_str()), 0);
    PostAppMessage(kMsgLoadMedia, WParam(CurrentChannel), HeapTextParam(TextToHeap(picture.string())));
    const QString artUrl = QUrl::fromLocalFile(QString::fromStdString(picture.string())).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(PumpUntil([&] { return client.metadata().value(QStringLiteral("mpris:artUrl")).toString() == artUrl; }, 10.0))
        << client.metadata().value(QStringLiteral("mpris:artUrl")).toString().toStdString();
    EXPECT_TRUE(artUrl.contains(QStringLiteral("%20")));

    ASSERT_TRUE(client.call(QStringLiteral("Pause")));
    EXPECT_TRUE(PumpUntil([&] { return status(client) == QStringLiteral("Stopped"); }, 5.0));
    mark = recorder.mark();
    ASSERT_TRUE(client.call(QStringLiteral("PlayPause")));
    EXPECT_TRUE(PumpUntil([&] { return status(client) == QStringLiteral("Playing"); }, 5.0));
    ASSERT_GE(waitUntilSteady(recorder, mark), 0);

    // A second instance on the same bus: neither crashes, and the second answers under a name
    // of its own.
    testing::TempDir home;
    fs::create_directories(home.path() / "runtime");
    fs::permissions(home.path() / "runtime", fs::perms::owner_all);
    ChildProcess second({TOLVARO_PLAYER_BINARY},
                        {{"XDG_DATA_HOME", (home.path() / "data").string()},
                         {"XDG_CACHE_HOME", (home.path() / "cache").string()},
                         {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                         {"XDG_RUNTIME_DIR", (home.path() / "runtime").string()},
                         {"SDL_AUDIODRIVER", "dummy"}},
                        home.path() / "output.txt");
    ASSERT_TRUE(second.started());
    const QString secondName = kService + QStringLiteral(".instance");
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const QString& name : client.names()) {
                if (name.startsWith(secondName)) {
                    return true;
                }
            }
            return false;
        },
        30.0))
        << testing::readFile(home.path() / "output.txt");
    EXPECT_TRUE(second.running());
    second.stop();
    EXPECT_EQ(status(client), QStringLiteral("Playing"));
    EXPECT_TRUE(client.names().contains(kService));

    // An empty list: Next and Previous have nowhere to go, and say so.
    Win().fillStationList(kRadioKind, {});
    EXPECT_TRUE(PumpUntil([&] { return !client.player(QStringLiteral("CanGoNext")).toBool(); }, 5.0));
    EXPECT_TRUE(client.call(QStringLiteral("Next")));
    EXPECT_TRUE(client.call(QStringLiteral("Previous")));
    EXPECT_FALSE(PlayStationRunning());
    EXPECT_EQ(status(client), QStringLiteral("Playing"));

    // Raise brings back a window that was out of sight.
    Win().hide();
    ASSERT_TRUE(client.call(QStringLiteral("Raise"), MprisClient::rootInterface())) << client.lastError;
    EXPECT_TRUE(Win().isVisible());

    // Quit closes the program as the window's close button does.
    ASSERT_TRUE(client.call(QStringLiteral("Quit"), MprisClient::rootInterface())) << client.lastError;
    ASSERT_TRUE(PumpUntil([] { return CloseRequested(); }, 5.0));
    Shutdown();
}

}  // namespace
}  // namespace tolvaro::e2e
