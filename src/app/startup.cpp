#include "app/startup.h"

#include <cstdio>
#include <memory>

#include "app/alert_window.h"
#include "app/language.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/media_controls.h"
#include "app/placement.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/startup_lists.h"
#include "app/startup_window.h"
#include "build_info.h"
#include "components/cache_files.h"
#include "components/kit_setup.h"
#include "components/list_prefetch.h"
#include "engine/engine.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "radio/stream_info.h"
#include "support/files.h"
#include "support/folders.h"
#include "support/guarded.h"
#include "support/lang_text.h"
#include "support/log.h"

namespace tolvaro {

namespace {

std::unique_ptr<MainWindow> mainWindow;

// The playback state of a fresh run.
void resetPlaybackState() {
    CurrentKind = kRadioKind;
    CurrentStation = 0;
    CurrentChannel = 0;
    TunerChannel = 0;
    LastChannelState = 0;
    StallStart = 0;
    AppClosing = false;
}

// Engine set-up: network time-out, playlists and the agent every request carries.
void configureEngine() {
    engine::setConfig(engine::kConfigDisableMediaFoundation, 1);
    engine::setUserAgent(UserAgent);
    engine::setConfig(engine::kConfigNetTimeout, kNetTimeoutMs);
    engine::setConfig(engine::kConfigNetPlaylist, kNetPlaylistAlways);
}

// The tuner noise is ready from the start, resting while silent; FadeTuner makes it heard while a
// stream connects or stalls. A tuner file that cannot be written leaves an older one in use, or no noise at all.
// A file that already holds the program's noise is left as it is.
void startTunerNoise() {
    if (!FileHoldsResource(res::kTuner, TunerFile)) {
        RemoveFile(TunerFile);
        WriteResourceToFile(res::kTuner, TunerFile);
    }
    TunerChannel = engine::streamCreateFile(TunerFile, engine::kSampleLoop);
    engine::channelSetAttribute(TunerChannel, engine::kAttribVolume, 0.0f);
    engine::channelPlay(TunerChannel, false);
    RestTunerIfSilent();
}

}  // namespace

std::string AudioInitFailureText(int errorCode) {
    return "The audio output cannot be opened (engine error " + std::to_string(errorCode) +
           "); the player ends.";
}

int Startup() {
    resetPlaybackState();
    EnsureUserFolders();

    StationTable = {};
    UserAgent = std::string(kUserAgentPrefix) + build::kFileVersion;
    SetBuiltInStations();
    SetLastStation(Settings, kBuiltInRadioName, kRadioKind);
    TunerFile = DataFolder() + "/" + kTunerFileName;
    // The lists travel while the window is built; the start-up takes them at their step below.
    StartStationListDownloads();

    if (!LoadLanguage()) {
        AbandonStationListDownloads();
        return kExitNoLanguage;
    }
    mainWindow = std::make_unique<MainWindow>();
    MainWindow& window = *mainWindow;
    BindMainWindow(window);
    CreateAlertWindow(&window);

    LoadSettings(Settings);
    window.Win_1_ReSize();
    // A placement that cannot be read or applied leaves the window where it is.
    guarded("RestoreWindowPlacement", [&] { RestoreWindowPlacement(window); });

    // A video engine copy left directly in the data folder by old versions is never used.
    RemoveFile(DataFolder() + "/" + kObsoleteVideoEngineFile);
    PrepareDebugLog();
    ChilkatSetup(true);
    RemoveOldPictures(CacheFolder());

    if (!engine::init(-1, kOutputRate)) {
        const std::string text = AudioInitFailureText(engine::errorGetCode());
        LogLine(text);
        std::fprintf(stderr, "%s\n", text.c_str());
        AbandonStationListDownloads();
        UnbindMainWindow();
        mainWindow.reset();
        return kExitNoAudio;
    }
    configureEngine();
    // The remembered station's stream starts connecting now; its start below goes on from there.
    engine::prepareURL(RememberedRadioAddress(), kStationStreamFlags);
    StartStallWatchdog();

    window.showPicture(res::kSatelliteDish);
    ShowStatus(LangText[1154]);
    startTunerNoise();
    window.ShowProgress(LangText[407], LangText[1577], false);
    window.showAndRepaint();

    LoadStationLists(window);
    StartMediaControls(window);

    const int kind = Settings.LastStationKind;
    if (window.selectedStation(kind)) {
        RequestStation(kind);
    } else {
        engine::prepareURL("", kStationStreamFlags);  // nothing will take it
    }
    return kExitNormal;
}

bool CloseRequested() {
    return mainWindow == nullptr || mainWindow->closeRequested();
}

void CloseMainWindow() {
    StopMediaControls();
    UnbindMainWindow();
    if (mainWindow) {
        mainWindow->closeForShutdown();
        mainWindow.reset();
    }
}

int RunPlayer() {
    const int status = Startup();
    if (status != kExitNormal) {
        return status;
    }
    RunWaitLoop();
    Shutdown();
    return kExitNormal;
}

}  // namespace tolvaro
