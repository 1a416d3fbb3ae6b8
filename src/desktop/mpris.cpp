/*
 * Publishes the player on the D-Bus session bus through the MPRIS interfaces. MprisObject caches a
 * MediaState snapshot taken from the state callback. Both adaptors forward client calls to the
 * MediaActions callbacks through act, which then invokes acted. MprisService sets acted to
 * refresh, which asks update for the properties that differ from the cached snapshot and emits
 * them as one PropertiesChanged signal. refresh stays silent until start has obtained a bus name.
 */
#include "desktop/mpris.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QUrl>

#include <unistd.h>

#include "build_info.h"
#include "desktop/mpris_adaptors.h"
#include "support/log.h"

namespace tolvaro::desktop {

namespace {

// The track id MPRIS reserves for "no current track".
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr const char* kTrackPrefix = "/com/tolvaroradio/TolvaroPlayer/track/";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// --- The object behind both interfaces ---------------------------------------------------

MprisObject::MprisObject(MediaActions actions) : actions_(std::move(actions)) {
    // Without a state callback the cached state keeps its defaults, and update never reports a
    // change.
    if (actions_.state) {
        state_ = actions_.state();
    }
}

QString MprisObject::playbackStatus() const {
    return state_.playing ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisObject::metadata() const {
    QVariantMap map;
    // When nothing plays or there is no station name, only the reserved no-track id is published.
    if (!state_.playing || state_.station.empty()) {
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kNoTrack))));
        return map;
    }
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kTrackPrefix) + QString::number(track_))));
    const TrackFields fields = SplitNowPlaying(state_.title);
    // Before the first title the station is what plays.
    map.insert(QStringLiteral("xesam:title"), text(fields.title.empty() ? state_.station : fields.title));
    if (!fields.artist.empty()) {
        map.insert(QStringLiteral("xesam:artist"), QStringList{text(fields.artist)});
    }
    map.insert(QStringLiteral("xesam:album"), text(state_.station));
    if (!state_.picture.empty()) {
        // A local path becomes a percent-encoded file URL, with spaces written as %20.
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(text(state_.picture)).toString(QUrl::FullyEncoded));
    }
    return map;
}

QVariantMap MprisObject::update() {
    if (!actions_.state) {
        return {};
    }
    const MediaState now = actions_.state();
    const MediaState before = state_;
    // Equal snapshots report nothing, so repeated refresh calls emit no signal.
    if (now == before) {
        return {};
    }
    state_ = now;
    // Another station or another title is another track for the desktop.
    if (now.playing && (now.station != before.station || now.title != before.title || !before.playing)) {
        ++track_;
    }
    QVariantMap changed;
    if (now.playing != before.playing) {
        changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    }
    // Metadata is sent again on any change it depends on, including the picture.
    if (now.playing != before.playing || now.station != before.station || now.title != before.title ||
        now.picture != before.picture) {
        changed.insert(QStringLiteral("Metadata"), metadata());
    }
    if (now.volume != before.volume) {
        changed.insert(QStringLiteral("Volume"), now.volume);
    }
    if (now.canGoNext != before.canGoNext) {
        changed.insert(QStringLiteral("CanGoNext"), now.canGoNext);
    }
    if (now.canGoPrevious != before.canGoPrevious) {
        changed.insert(QStringLiteral("CanGoPrevious"), now.canGoPrevious);
    }
    return changed;
}

void MprisObject::act(const std::function<void()>& action) {
    if (action) {
        action();
    }
    // acted runs even when the action is empty, so the published state is refreshed anyway.
    if (acted) {
        acted();
    }
}

// --- org.mpris.MediaPlayer2 --------------------------------------------------------------

QString MprisRootAdaptor::identity() const {
    return QString::fromUtf8(build::kProductName);
}

void MprisRootAdaptor::Raise() {
    object_->act(object_->actions().raise);
}

void MprisRootAdaptor::Quit() {
    object_->act(object_->actions().quit);
}

// --- org.mpris.MediaPlayer2.Player -------------------------------------------------------

void MprisPlayerAdaptor::setVolume(double volume) {
    const std::optional<double> accepted = AcceptedVolume(volume);
    // A NaN value or a missing setVolume callback drops the request; 1.7 is clamped to 1.0 before
    // it reaches the callback.
    if (!accepted || !object_->actions().setVolume) {
        return;
    }
    const double value = *accepted;
    object_->act([this, value] { object_->actions().setVolume(value); });
}

void MprisPlayerAdaptor::Next() {
    object_->act(object_->actions().next);
}

void MprisPlayerAdaptor::Previous() {
    object_->act(object_->actions().previous);
}

void MprisPlayerAdaptor::Pause() {
    // A live stream is never paused, so Pause stops playback.
    object_->act(object_->actions().stop);
}

void MprisPlayerAdaptor::PlayPause() {
    // The choice uses the cached snapshot, which reflects the state as of the last update.
    object_->act(object_->state().playing ? object_->actions().stop : object_->actions().play);
}

void MprisPlayerAdaptor::Stop() {
    object_->act(object_->actions().stop);
}

void MprisPlayerAdaptor::Play() {
    object_->act(object_->actions().play);
}

// A live stream cannot seek, and the player plays no address a client hands it.
void MprisPlayerAdaptor::Seek(qlonglong) {}
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath&, qlonglong) {}
void MprisPlayerAdaptor::OpenUri(const QString&) {}

// --- The service -------------------------------------------------------------------------

MprisService::MprisService(MediaActions actions) : object_(std::make_unique<MprisObject>(std::move(actions))) {
    // The adaptors are created before registration, because start exports the object's adaptors
    // with ExportAdaptors.
    new MprisRootAdaptor(object_.get());
    new MprisPlayerAdaptor(object_.get());
    // Every client action then ends in refresh, which signals what the action changed.
    object_->acted = [this] { refresh(); };
}

MprisService::~MprisService() {
    // No bus name was obtained, so start either failed or never ran, and there is nothing to
    // unregister.
    if (busName_.isEmpty()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(busName_);
    bus.unregisterObject(QString::fromLatin1(kMprisObjectPath));
}

bool MprisService::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        LogLine("Media controls off: no session bus (" + bus.lastError().message().toStdString() + ")");
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(kMprisObjectPath), object_.get(), QDBusConnection::ExportAdaptors)) {
        LogLine("Media controls off: the object path " + std::string(kMprisObjectPath) + " is taken");
        return false;
    }
    // Another instance of the player owns the plain name: this one is still controllable under
    // a name of its own.
    const QString primary = QString::fromLatin1(kMprisServiceName);
    // With process id 4242, the fallback name is the primary name followed by ".instance4242".
    for (const QString& name : {primary, primary + QStringLiteral(".instance") + QString::number(::getpid())}) {
        if (bus.registerService(name)) {
            busName_ = name;
            return true;
        }
    }
    // Neither name was obtained, so the object is unregistered again and the bus holds nothing of
    // this service.
    bus.unregisterObject(QString::fromLatin1(kMprisObjectPath));
    LogLine("Media controls off: the bus name " + primary.toStdString() + " cannot be had (" +
            bus.lastError().message().toStdString() + ")");
    return false;
}

void MprisService::refresh() {
    const QVariantMap changed = object_->update();
    // Nothing changed, or the service is not on the bus; update has still taken the new snapshot.
    if (changed.isEmpty() || busName_.isEmpty()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                                     QString::fromLatin1(kPropertiesInterface),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments of PropertiesChanged are the player interface name, the changed properties and
    // an empty list of invalidated ones.
    signal << QString::fromLatin1(kMprisPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

}  // namespace tolvaro::desktop
