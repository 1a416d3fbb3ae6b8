// The D-Bus faces of the MPRIS object; only mpris.cpp uses them. Property and method names are
// the ones the MPRIS2 interfaces define.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "desktop/mpris.h"

namespace tolvaro::desktop {

// The object registered at /org/mpris/MediaPlayer2; both adaptors read and act through it.
class MprisObject : public QObject {
    Q_OBJECT
public:
    explicit MprisObject(MediaActions actions);

    const MediaActions& actions() const { return actions_; }
    // The state last read, and the track number that changes with the station or the title.
    const MediaState& state() const { return state_; }
    QVariantMap metadata() const;
    QString playbackStatus() const;
    // Reads the state; returns the changed properties of the Player interface.
    QVariantMap update();

    // An action asked for by a client, then `acted`, so a change is announced at once.
    void act(const std::function<void()>& action);
    std::function<void()> acted;

private:
    MediaActions actions_;
    MediaState state_;
    unsigned track_ = 0;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisObject* parent) : QDBusAbstractAdaptor(parent), object_(parent) {}

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const { return QString::fromLatin1(kDesktopEntryName); }
    // The player opens only its broadcaster's stations, never an address a client hands it.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    MprisObject* object_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisObject* parent) : QDBusAbstractAdaptor(parent), object_(parent) {}

    QString playbackStatus() const { return object_->playbackStatus(); }
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return object_->metadata(); }
    double volume() const { return object_->state().volume; }
    void setVolume(double volume);
    // A live stream has no position to show or seek to.
    qlonglong position() const { return 0; }
    bool canGoNext() const { return object_->state().canGoNext; }
    bool canGoPrevious() const { return object_->state().canGoPrevious; }
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString& uri);

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisObject* object_;
};

}  // namespace tolvaro::desktop
