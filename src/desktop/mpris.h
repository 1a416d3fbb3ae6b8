// The player's MPRIS2 media controls on the session bus: org.mpris.MediaPlayer2.TolvaroPlayer
// with the root and Player interfaces. The program hands over its state (read again at every
// refresh) and its actions; the service publishes the state and announces every change with
// PropertiesChanged. GUI thread only: the bus delivers calls through the event loop, so a call
// may arrive while the program processes events inside a wait.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "desktop/media_state.h"

namespace tolvaro::desktop {

inline constexpr const char* kMprisServiceName = "org.mpris.MediaPlayer2.TolvaroPlayer";
inline constexpr const char* kMprisObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kMprisRootInterface = "org.mpris.MediaPlayer2";
inline constexpr const char* kMprisPlayerInterface = "org.mpris.MediaPlayer2.Player";
inline constexpr const char* kDesktopEntryName = "com.tolvaroradio.TolvaroPlayer";

struct MediaActions {
    std::function<MediaState()> state;
    std::function<void()> play;   // the remembered station, unless one plays
    std::function<void()> stop;   // Pause and Stop alike: a live stream cannot be paused
    std::function<void()> next;
    std::function<void()> previous;
    std::function<void(double volume)> setVolume;  // 0..1, already checked
    std::function<void()> raise;
    std::function<void()> quit;
};

class MprisObject;

class MprisService {
public:
    explicit MprisService(MediaActions actions);
    ~MprisService();
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    // Takes the service name on the session bus (a second instance takes the name with
    // ".instance<pid>" appended, as players do). Without a bus, or when no name can be had,
    // writes one debug-log line and returns false: the program runs on without media controls.
    bool start();
    // The bus name taken; empty when not on a bus.
    QString busName() const { return busName_; }

    // Reads the state again and announces what changed.
    void refresh();

private:
    std::unique_ptr<MprisObject> object_;
    QString busName_;
};

}  // namespace tolvaro::desktop
