#include "radio/playback.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <chrono>

#include "radio/catalogue.h"
#include "radio/now_playing.h"
#include "radio/playback_window.h"
#include "radio/station_picture.h"
#include "radio/stream_info.h"
#include "radio/stream_open.h"
#include "support/error.h"
#include "support/lang_text.h"

namespace tolvaro {

int CurrentKind = kRadioKind;
int CurrentStation = 0;
engine::Channel CurrentChannel = 0;
engine::Channel TunerChannel = 0;
int LastChannelState = 0;
double StallStart = 0;
bool AppClosing = false;
std::string UserAgent;
std::string TunerFile;

namespace {

PlaybackWindow* playbackWindow = nullptr;
TvStreamOpener tvStreamOpener = nullptr;
PlaybackListener playbackListener = nullptr;
int playStationDepth = 0;
int startsBegun = 0;

// A start from the other list ran while this start's stream opened and replaced it: the newer
// start wins, and this one ends with its closing steps.
struct StartOvertaken {};

// Counts a PlayStation call for as long as it runs, however it is left.
struct PlayStationScope {
    PlayStationScope() {
        ++playStationDepth;
        NotifyPlaybackChanged();
    }
    ~PlayStationScope() {
        --playStationDepth;
        NotifyPlaybackChanged();
    }
    PlayStationScope(const PlayStationScope&) = delete;
    PlayStationScope& operator=(const PlayStationScope&) = delete;
};

// Error number and text of a read of a list entry that does not exist.
constexpr std::int32_t kErrorNoEntry = 9;
constexpr const char* kNoEntryText = "No station is selected in the list";

// The station number carried by the selected entry of a station list. No selection is an error,
// as for any read of a missing entry.
int selectedStation(PlaybackWindow& window, int kind) {
    const std::optional<int> station = window.selectedStation(kind);
    if (!station || *station < 0 || *station >= kStationCount) {
        throw ErrorRecord(kErrorNoEntry, kNoEntryText);
    }
    return *station;
}

// Opens the station's stream; 0 when it cannot be opened.
engine::Channel openStreamOf(int kind, const std::string& address) {
    if (kind == kRadioKind) {
        return OpenStreamAnswering(address, kStationStreamFlags);
    }
    return tvStreamOpener != nullptr ? tvStreamOpener(address) : 0;
}

// The window answers while a stream opens, so a start from the other list can run inside this
// one's open; what this open brings is then given up.
engine::Channel openStream(int kind, const std::string& address) {
    const int start = ++startsBegun;
    const engine::Channel channel = openStreamOf(kind, address);
    if (start != startsBegun) {
        engine::streamFree(channel);
        throw StartOvertaken{};
    }
    return channel;
}

}  // namespace

PlaybackWindow* Playback() {
    return playbackWindow;
}

void SetPlaybackWindow(PlaybackWindow* window) {
    playbackWindow = window;
}

void SetTvStreamOpener(TvStreamOpener opener) {
    tvStreamOpener = opener;
}

double SecondsClock() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool IsLiveChannel(engine::Channel channel) {
    return engine::channelGetDevice(channel) >= 0;
}

bool PlayStationRunning() {
    return playStationDepth > 0;
}

void SetPlaybackListener(PlaybackListener listener) {
    playbackListener = listener;
}

void NotifyPlaybackChanged() {
    if (playbackListener != nullptr) {
        playbackListener();
    }
}

void FadeTuner(bool on) {
    if (on) {
        if (engine::channelIsActive(TunerChannel) == engine::kPaused) {
            engine::channelPlay(TunerChannel, false);
        }
        engine::channelSlideAttribute(TunerChannel, engine::kAttribVolume, kTunerLevel, kTunerInMs);
        return;
    }
    float volume = 0;
    if (!engine::channelGetAttribute(TunerChannel, engine::kAttribVolume, &volume) || volume == 0.0f) {
        return;
    }
    if (!engine::channelSlideAttribute(TunerChannel, engine::kAttribVolume, 0.0f, kTunerOutMs)) {
        engine::channelSetAttribute(TunerChannel, engine::kAttribVolume, 0.0f);
    }
    QTimer::singleShot(kTunerOutMs + kTunerRestDelayMs, [] { RestTunerIfSilent(); });
}

namespace {

// A fade is counted in sound played, which can fall behind the clock (a busy machine, a device
// that pulls late): a fade-out still running when the check comes is looked at again, a few times.
constexpr int kTunerRestRetries = 30;

void restTunerIfSilent(int retries) {
    // Decoding an unheard noise loop costs as much as playing a station, so the tuner rests while
    // it is silent. Nobody can hear where in its loop the noise goes on when it fades in again.
    float volume = 0;
    if (!engine::channelGetAttribute(TunerChannel, engine::kAttribVolume, &volume)) {
        return;
    }
    if (engine::channelIsSliding(TunerChannel, engine::kAttribVolume)) {
        if (retries > 0) {
            QTimer::singleShot(kTunerRestDelayMs, [retries] { restTunerIfSilent(retries - 1); });
        }
        return;
    }
    if (volume == 0.0f) {
        engine::channelPause(TunerChannel);
    }
}

}  // namespace

void RestTunerIfSilent() { restTunerIfSilent(kTunerRestRetries); }

void WaitWhileStalled(double maxSeconds) {
    const double started = SecondsClock();
    // The engine's activity notices wake this wait at once; the short timer only guards against
    // a notice that never comes, and the deadline timer ends the wait on time.
    QTimer poll;
    poll.start(50);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(static_cast<int>(maxSeconds * 1000) + 1);
    while (engine::channelIsActive(CurrentChannel) == engine::kStalled && !AppClosing) {
        if (SecondsClock() - started >= maxSeconds) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void PlayStation(int kind) {
    PlaybackWindow* window = Playback();
    if (window == nullptr || (kind != kRadioKind && kind != kTvKind)) {
        return;
    }
    PlayStationScope scope;
    window->setRestartTimerEnabled(kRadioKind, false);
    window->setRestartTimerEnabled(kTvKind, false);
    // A disabled list means a start from it is under way (this call runs nested in its wait).
    if (window->stationListEnabled(kind)) {
        try {
            window->setStationListEnabled(kind, false);
            window->setMeterTimerEnabled(false);

            if (IsLiveChannel(CurrentChannel)) {
                window->hideVideoSurfaces();
                // The old stream fades out on its own while the new one opens; the slide's end at
                // a negative volume stops it, and the channel then frees itself.
                if (!engine::channelSlideAttribute(CurrentChannel, engine::kAttribVolume, -1.0f, kFadeOutOldMs)) {
                    engine::channelStop(CurrentChannel);
                }
            }
            CurrentChannel = 0;
            FadeTuner(true);
            StallStart = 0;

            window->setLevel(0, 0);
            window->setLevel(1, 0);
            for (int line = 0; line < 4; ++line) {
                window->setInfoText(line, "");
            }
            ShowStatus(LangText[407]);
            window->showPicture(kPictureConnecting);

            CurrentKind = kind;
            CurrentStation = selectedStation(*window, kind);
            const Station& station = StationTable.at(kind, CurrentStation);
            const std::string name = CleanStationText(station.Name);
            const std::string address = CleanStationText(station.StreamUrl);
            window->showProgress(LangText[407], name, false);
            window->showAndRepaint();

            CurrentChannel = openStream(kind, address);

            engine::ChannelInfo info;
            if (IsLiveChannel(CurrentChannel) && engine::channelGetInfo(CurrentChannel, &info)) {
                window->setInfoText(0, name);
                if (kind == kRadioKind) {
                    ShowStatus("..." + LangText[1053] + "...");
                    ReadTags(CurrentChannel);
                    for (const std::uint32_t type : {engine::kSyncMeta, engine::kSyncOggChange, engine::kSyncHlsSegment}) {
                        engine::channelSetSync(CurrentChannel, type, 0, &MetaSyncProc,
                                               reinterpret_cast<void*>(static_cast<std::intptr_t>(kind)));
                    }
                } else {
                    ShowStatus("");
                }
                window->rememberStation(name, CurrentKind);
                window->clearStationSelection(kind == kRadioKind ? kTvKind : kRadioKind);
                window->setSiteTooltip(station.Site);
            }

            // These run also for a stream that could not be opened: on an invalid handle they fail.
            engine::channelSetAttribute(CurrentChannel, engine::kAttribVolume, 0.0f);
            if (engine::channelPlay(CurrentChannel, false)) {
                WaitWhileStalled(kBufferingWaitSeconds);
                engine::channelSlideAttribute(CurrentChannel, engine::kAttribVolume, 1.0f, kFadeInNewMs);
                if (CurrentKind == kRadioKind) {
                    RequestStationPicture(CurrentChannel);
                }
                window->setMeterTimerEnabled(true);
                window->showPicture(kPicturePlaying);
            } else if (!AppClosing) {
                window->showPicture(kPictureWarning);
                window->showAlert(name, LangText[1055], 0);
                window->setRestartTimerEnabled(kind, true);
            }
        } catch (const StartOvertaken&) {
        } catch (const std::exception& error) {
            ShowStatus(ErrorReport("", error));
        }
    }
    window->setStationListEnabled(kind, true);
    FadeTuner(false);
    window->hideProgress();
}

void cmdaprisito_Click() {
    PlaybackWindow* window = Playback();
    if (window == nullptr) {
        return;
    }
    try {
        const int station = selectedStation(*window, CurrentKind);
        const std::string& site = StationTable.at(CurrentKind, station).Site;
        // A station list comes from the network: only web addresses are opened, never a file or
        // a program that a list entry names.
        if (IsOpenableSite(site)) {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(site), QUrl::StrictMode));
        }
    } catch (const std::exception&) {
        // Without a selected entry there is no site to open.
    }
}

}  // namespace tolvaro
