// What the media controls publish for a state, and which properties a change announces. The
// object is exercised without a bus; the end-to-end tests drive it through a real one.
#include <gtest/gtest.h>

#include <QDBusObjectPath>

#include "desktop/mpris_adaptors.h"

namespace tolvaro::desktop {
namespace {

// The fixture wires an MprisObject to read the test's own state. A test changes state, calls
// update(), and looks at what the object announces and publishes.
class MprisObjectTest : public ::testing::Test {
protected:
    // state is declared before object, so it is already constructed when its reference is taken
    // here, and it is destroyed after object.
    MprisObjectTest() : object(actionsReading(state)) {}

    // Only the state callback is set, and it reads state by reference, so each call sees the
    // test's latest changes. The other actions stay empty.
    static MediaActions actionsReading(MediaState& state) {
        MediaActions actions;
        actions.state = [&state] { return state; };
        return actions;
    }

    // The track id is published as a D-Bus object path inside Metadata; this returns that path as
    // text.
    QString trackId() const {
        return object.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    }

    // The title uses the "artist - title" form that the object splits into its metadata fields.
    static MediaState playing(const std::string& station, const std::string& title) {
        MediaState s;
        s.playing = true;
        s.station = station;
        s.title = title;
        return s;
    }

    MediaState state;
    MprisObject object;
};

TEST_F(MprisObjectTest, StoppedShowsNoTrack) {
    EXPECT_EQ(object.playbackStatus(), QStringLiteral("Stopped"));
    const QVariantMap metadata = object.metadata();
    // With nothing playing, the metadata holds only the track id, set to the MPRIS no-track path.
    EXPECT_EQ(metadata.keys(), QStringList{QStringLiteral("mpris:trackid")});
    EXPECT_EQ(trackId(), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

TEST_F(MprisObjectTest, PlayingShowsTitleArtistStationAndPicture) {
    state = playing("Tolvaro Jazz", "Miles Davis - So What");
    state.picture = "/home/u/.cache/TolvaroPlayer/12 30.jpg";
    // update() returns only the properties that differ from the last announcement, keyed by their
    // MPRIS names.
    const QVariantMap changed = object.update();
    EXPECT_EQ(changed.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    ASSERT_TRUE(changed.contains(QStringLiteral("Metadata")));
    const QVariantMap metadata = object.metadata();
    // The announced Metadata is the same map that metadata() reports afterwards.
    EXPECT_EQ(changed.value(QStringLiteral("Metadata")).toMap(), metadata);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("So What"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Miles Davis")});
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Tolvaro Jazz"));
    // The picture path becomes a file URL, with its space percent-encoded as %20.
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:artUrl")).toString(),
              QStringLiteral("file:///home/u/.cache/TolvaroPlayer/12%2030.jpg"));
    // While playing, the track id lies under the player's own path rather than the no-track path.
    EXPECT_TRUE(trackId().startsWith(QStringLiteral("/com/tolvaroradio/TolvaroPlayer/track/")));
}

TEST_F(MprisObjectTest, BeforeTheFirstTitleTheStationIsTheTitle) {
    state = playing("Tolvaro Jazz", "");
    object.update();
    const QVariantMap metadata = object.metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Tolvaro Jazz"));
    EXPECT_FALSE(metadata.contains(QStringLiteral("xesam:artist")));
    EXPECT_FALSE(metadata.contains(QStringLiteral("mpris:artUrl")));
}

TEST_F(MprisObjectTest, AnnouncesOnlyWhatChangedAndANewTrackPerTitle) {
    state = playing("Tolvaro Jazz", "A - One");
    object.update();
    const QString first = trackId();

    EXPECT_TRUE(object.update().isEmpty());  // nothing changed, nothing announced

    state.volume = 0.25;
    // Only the volume changed, so it is announced alone, and the track id stays because only a new
    // title makes a new track.
    EXPECT_EQ(object.update(), (QVariantMap{{QStringLiteral("Volume"), 0.25}}));
    EXPECT_EQ(trackId(), first);

    state.canGoNext = state.canGoPrevious = true;
    // Two changes in one update come back together. QVariantMap keeps its keys sorted, which gives
    // this order.
    EXPECT_EQ(object.update().keys(), (QStringList{QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious")}));

    state.title = "B - Two";
    QVariantMap changed = object.update();
    EXPECT_EQ(changed.keys(), QStringList{QStringLiteral("Metadata")});
    EXPECT_NE(trackId(), first);

    const QString second = trackId();
    // Only the metadata is announced for a new title, and the track id changes with it.
    state.picture = "/tmp/cover.jpg";  // the cover of the same song: the same track
    changed = object.update();
    EXPECT_EQ(changed.keys(), QStringList{QStringLiteral("Metadata")});
    EXPECT_EQ(trackId(), second);

    // The state returns to a default stopped state, with volume and flags kept at their last
    // announced values. PlaybackStatus is therefore among the changes, and the track id goes back
    // to the no-track path.
    state = MediaState{};
    state.volume = 0.25;
    state.canGoNext = state.canGoPrevious = true;
    changed = object.update();
    EXPECT_EQ(changed.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_EQ(trackId(), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

TEST_F(MprisObjectTest, ClientVolumeIsCheckedBeforeTheControlMoves) {
    std::vector<double> set;
    MediaActions actions = actionsReading(state);
    actions.setVolume = [&set](double v) { set.push_back(v); };
    // A second object with its own actions is built because the fixture's object has no setVolume.
    MprisObject withVolume(actions);
    int announced = 0;
    withVolume.acted = [&announced] { ++announced; };
    // The adaptor is where a bus client's Volume write comes in; here it is driven directly.
    MprisPlayerAdaptor player(&withVolume);
    for (const double requested : {0.5, 5.0, -1.0, std::nan("")}) {
        player.setVolume(requested);
    }
    // 5.0 and -1.0 arrive clamped to 1.0 and 0.0, while NaN never reaches setVolume.
    EXPECT_EQ(set, (std::vector<double>{0.5, 1.0, 0.0}));
    // acted fires once for each accepted request: three of the four.
    EXPECT_EQ(announced, 3);
}

}  // namespace
}  // namespace tolvaro::desktop
