#include "app/media_controls.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QScrollBar>
#include <QTimer>

#include <memory>

#include "app/main_window.h"
#include "app/settings.h"
#include "desktop/mpris.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "radio/station_stop.h"
#include "support/log.h"

namespace tolvaro {

namespace {

// While a station starts, its name, channel and title change at steps of the start that tell
// nobody: the controls' state is read again this often until the start ends. Otherwise every
// change comes with an event of its own (a start or stop, a title, a picture, the volume, the
// lists), so nothing polls while a station plays or none does.
constexpr int kRefreshMs = 250;

struct ChannelText {
    engine::Channel channel = 0;
    std::string text;

    std::string current() const { return channel != 0 && channel == CurrentChannel ? text : std::string(); }
};

struct MediaControls {
    ChannelText title;
    ChannelText picture;
    std::unique_ptr<desktop::MprisService> service;
    std::unique_ptr<QTimer> refresh;
};

std::unique_ptr<MediaControls> controls;

desktop::MediaState currentState(MainWindow& window) {
    desktop::MediaState state;
    // A channel the player opened is playing, buffering, or being started again by the watchdog;
    // only a failed start or a stop leaves none.
    state.playing = PlayStationRunning() || CurrentChannel != 0;
    if (state.playing) {
        state.station = CleanStationText(StationTable.at(CurrentKind, CurrentStation).Name);
        state.title = controls->title.current();
        state.picture = controls->picture.current();
    }
    state.volume = desktop::VolumeOfScroll(window.volumeValue());
    const int entries = window.cblistaemittenti(CurrentKind)->count();
    state.canGoNext = entries > 1;
    state.canGoPrevious = entries > 1;
    return state;
}

// A pick in the kind's list, the way a user makes it. A list that is disabled has a start under
// way: as for the user, nothing happens.
void pick(MainWindow& window, int kind, int index) {
    QComboBox* list = window.cblistaemittenti(kind);
    if (!window.stationListEnabled(kind) || index < 0 || index >= list->count()) {
        return;
    }
    list->setCurrentIndex(index);
    emit list->activated(index);
}

void step(MainWindow& window, int direction) {
    const int kind = CurrentKind;
    const int entries = window.cblistaemittenti(kind)->count();
    if (entries < 2) {
        return;
    }
    const int at = window.cblistaemittenti(kind)->currentIndex();
    const int next = at < 0 ? (direction > 0 ? 0 : entries - 1) : (at + direction + entries) % entries;
    pick(window, kind, next);
}

void play(MainWindow& window) {
    if (PlayStationRunning() || IsLiveChannel(CurrentChannel)) {
        return;
    }
    const int kind = Settings.LastStationKind == kTvKind ? kTvKind : kRadioKind;
    const QString name = QString::fromStdString(LastStationNameText(Settings));
    pick(window, kind, window.cblistaemittenti(kind)->findText(name, Qt::MatchExactly));
}

void playbackChanged() {
    if (!controls || !controls->refresh) {
        return;
    }
    controls->service->refresh();
    if (!PlayStationRunning()) {
        controls->refresh->stop();
    } else if (!controls->refresh->isActive()) {
        controls->refresh->start(kRefreshMs);
    }
}

void raiseWindow(MainWindow& window) {
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

void StartMediaControls(MainWindow& window) {
    StopMediaControls();
    controls = std::make_unique<MediaControls>();
    MainWindow* w = &window;
    desktop::MediaActions actions;
    actions.state = [w] { return currentState(*w); };
    actions.play = [w] { play(*w); };
    actions.stop = [] { StopStation(); };
    actions.next = [w] { step(*w, +1); };
    actions.previous = [w] { step(*w, -1); };
    // Moving the volume control runs its own handler, as a user's move does.
    actions.setVolume = [w](double volume) { w->scrvolume()->setValue(desktop::ScrollOfVolume(volume)); };
    actions.raise = [w] { raiseWindow(*w); };
    actions.quit = [w] { w->close(); };
    controls->service = std::make_unique<desktop::MprisService>(std::move(actions));
    if (!controls->service->start()) {
        return;
    }
    LogLine("Media controls on the session bus as " + controls->service->busName().toStdString());
    controls->refresh = std::make_unique<QTimer>();
    QObject::connect(controls->refresh.get(), &QTimer::timeout, [] { controls->service->refresh(); });
    QTimer* context = controls->refresh.get();
    auto refresh = [] { controls->service->refresh(); };
    QObject::connect(window.scrvolume(), &QScrollBar::valueChanged, context, refresh);
    // The lists decide whether there is a next and a previous station.
    for (int kind : {kRadioKind, kTvKind}) {
        QAbstractItemModel* model = window.cblistaemittenti(kind)->model();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, context, refresh);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, refresh);
        QObject::connect(model, &QAbstractItemModel::modelReset, context, refresh);
    }
    SetPlaybackListener(&playbackChanged);
    playbackChanged();
}

void StopMediaControls() {
    SetPlaybackListener(nullptr);
    controls.reset();
}

void NowPlayingTitle(std::uint32_t channel, const std::string& title) {
    // An empty title changes nothing on screen, and so nothing here.
    if (controls && !title.empty()) {
        controls->title = {channel, title};
        if (controls->refresh) {
            controls->service->refresh();
        }
    }
}

void NowPlayingPicture(std::uint32_t channel, const std::string& file) {
    if (controls) {
        controls->picture = {channel, file};
        if (controls->refresh) {
            controls->service->refresh();
        }
    }
}

}  // namespace tolvaro
