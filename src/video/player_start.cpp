#include "video/player_start.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>

#include "radio/playback.h"
#include "support/error.h"
#include "support/guarded.h"
#include "support/heap_text.h"
#include "support/log.h"
#include "support/thread_slots.h"
#include "support/text.h"
#include "video/audio_bridge.h"
#include "video/bootstrap.h"
#include "video/channel_record.h"
#include "video/mpv_calls.h"
#include "video/player_options.h"
#include "video/players.h"
#include "video/video_window.h"

namespace tolvaro::video {

namespace {

VideoWindow* videoWindow = nullptr;
std::atomic<WakeupPoster> wakeupPoster{nullptr};

// How often the start wait looks without a wake-up (a wake-up wakes it at once).
constexpr int kStartPollMs = 20;
constexpr double kShutdownWaitSeconds = 10.0;

// Lowest free panel; when all three are taken, panel 0's channel is freed (its player and bridge
// go with it) and panel 0 is used.
int choosePanel(VideoWindow& window) {
    for (int i = 0; i < kVideoPanels; ++i) {
        if (!IsLiveChannel(window.panelTag(i))) {
            return i;
        }
    }
    engine::streamFree(window.panelTag(0));
    return 0;
}

// Waits for the first picture, handling window events: until the panel shows, the channel is
// gone, the start has taken kStartWaitMs, or the program closes.
void startWait(engine::Channel channel, int panel, std::chrono::steady_clock::time_point started) {
    QTimer poll;
    poll.start(kStartPollMs);
    for (;;) {
        mpvcodaeventi(channel);
        const auto spent = std::chrono::steady_clock::now() - started;
        if (!IsLiveChannel(channel) || spent > std::chrono::milliseconds(kStartWaitMs) ||
            videoWindow->panelVisible(panel) || AppClosing) {
            return;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

}  // namespace

VideoWindow* Video() {
    return videoWindow;
}

void SetVideoWindow(VideoWindow* window) {
    videoWindow = window;
}

void SetWakeupPoster(WakeupPoster poster) {
    wakeupPoster.store(poster);
}

void MPVWakeup(void* data) {
    const WakeupPoster poster = wakeupPoster.load();
    if (poster != nullptr) {
        poster(static_cast<engine::Channel>(reinterpret_cast<std::uintptr_t>(data)));
    }
}

engine::Channel MPVPlayerInit(const std::string& address, engine::Channel channel) {
    const auto started = std::chrono::steady_clock::now();
    int marker = 0;
    engine::Channel owned = channel;  // what a failure frees
    try {
        if (videoWindow == nullptr || !init_libmpv() || !LoadMpvLibrary(ChosenMpvLibrary())) {
            return 0;
        }
        const MpvApi& mpv = *Mpv();
        ChannelRecord record;
        GetChannelRecord(channel, record);
        const int panel = choosePanel(*videoWindow);

        PrepareProcessForMpv();
        mpv_handle* player = mpv.create();
        if (player == nullptr) {
            return 0;
        }
        mpv.requestLogMessages(player, "error");
        SetOptions(player, kStageA);
        SetOptions(player, kNoScripts);
        SetOptions(player, kWindowInput);
        if (mpv.initialize(player) != 0) {
            LogLine("Unable to create MPV Player");
            mpv.terminateDestroy(player);
            return 0;
        }
        marker = 1;

        const std::int32_t kind = MediaKind(address);
        std::shared_ptr<AudioBridge> bridge;
        if (channel == 0) {
            owned = engine::streamCreatePush(kBridgeRate, kBridgeChannels, engine::kStreamAutoFree);
            engine::channelSetAttribute(owned, engine::kAttribVolume, 0.0f);
            engine::channelPlay(owned, false);
            if (kind != kMediaPicture && owned != 0) {
                bridge = AudioBridge::Open(owned);
            }
            // Without a reader the player would block writing its sound: a channel whose bridge
            // cannot run plays the picture only.
            if (bridge && !StartWorkerThread([bridge] { bridge->run(); })) {
                LogLine("Error on AudioPipeIn handle=" + std::to_string(static_cast<std::int32_t>(owned)) +
                        " - no free thread slot");
                bridge.reset();
            }
            if (bridge) {
                auto* holder = new std::shared_ptr<AudioBridge>(bridge);
                if (engine::channelSetSync(owned, engine::kSyncFree, 0, PipeFreeSync, holder) == 0) {
                    delete holder;
                    bridge->cancel();
                }
                SetOptions(player, kStageBBeforeFile);
                MPVSetPropertyString(player, kPcmFileOption, bridge->path());
                SetOptions(player, kStageBAfterFile);
            }
        }
        // The player belongs to the channel from here on: the channel's free destroys it.
        const std::uint32_t number = AddPlayer(player, bridge);
        if (engine::channelSetSync(owned, engine::kSyncFree, 0, MPVFreeSync,
                                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(number))) == 0) {
            ReleasePlayer(number);
            if (bridge) {
                bridge->cancel();
            }
            if (channel == 0) {
                engine::streamFree(owned);  // a stream of our own that no player will feed
            }
            return 0;
        }

        marker = 3;
        videoWindow->setPanelTag(panel, owned);
        videoWindow->setPanelVisible(panel, false);
        record.MpvHandle = number;
        record.PlayerIndex = panel;
        record.MediaKindField = kind;
        SetChannelRecord(owned, record);

        const std::shared_ptr<Player> held = FindPlayer(number);
        bool loaded = false;
        {
            std::lock_guard use(held->mutex);
            if (held->handle != nullptr) {
                MPVSetPropertyInt(held->handle, "wid", videoWindow->panelWindowId(panel));
                // Every event wakes the start wait (and, later, the window) at once.
                mpv.setWakeupCallback(held->handle, MPVWakeup, reinterpret_cast<void*>(static_cast<std::uintptr_t>(owned)));
                loaded = MPVCommand(held->handle, {"loadfile", EncodeUTF8(address)});
            }
        }
        if (!loaded) {
            engine::streamFree(owned);
            return 0;
        }

        startWait(owned, panel, started);
        if (!IsLiveChannel(owned) || AppClosing) {
            return 0;
        }
        std::string version;
        {
            std::lock_guard use(held->mutex);
            if (held->handle != nullptr) {
                version = MPVGetPropertyString(held->handle, "mpv-version");
            }
        }
        LogLine("MPV started =" + std::to_string(owned) + " - P=" + std::to_string(number) + " - " + version);
        return owned;
    } catch (const std::exception& error) {
        LogLine("Error on MPVPlayerInit " + ErrorReport("", error) + " - lastsub=" + std::to_string(marker));
        engine::streamFree(owned);
        return 0;
    }
}

void MPVLoadMedia(engine::Channel channel, char* text) {
    const std::string path = HeapTextToString(text);
    guarded("MPVLoadMedia", [&] {
        if (!IsLiveChannel(channel) || channel != CurrentChannel) {
            return;  // outdated
        }
        ChannelRecord record;
        GetChannelRecord(channel, record);
        if (record.MpvHandle != 0) {
            if (const std::shared_ptr<Player> player = FindPlayer(record.MpvHandle)) {
                std::lock_guard use(player->mutex);
                if (player->handle != nullptr) {
                    MPVCommand(player->handle, {"loadfile", EncodeUTF8(path)});
                }
            }
            return;
        }
        MPVPlayerInit(path, channel);
    });
}

void mpvcodaeventi(engine::Channel channel) {
    ChannelRecord record;
    GetChannelRecord(channel, record);
    if (record.MpvHandle == 0 || Mpv() == nullptr) {
        return;
    }
    const std::shared_ptr<Player> player = FindPlayer(record.MpvHandle);
    if (!player) {
        return;
    }
    const MpvApi& mpv = *Mpv();
    int lastId = -1;
    int lastError = 0;
    bool ended = false;
    try {
        std::lock_guard use(player->mutex);
        while (player->handle != nullptr && IsLiveChannel(channel)) {
            const mpv_event* event = mpv.waitEvent(player->handle, 0);
            lastId = event->event_id;
            lastError = event->error;
            if (lastId == MPV_EVENT_NONE) {
                break;
            }
            if (lastId == MPV_EVENT_PLAYBACK_RESTART && videoWindow != nullptr) {
                videoWindow->setPanelVisible(record.PlayerIndex, true);
            } else if (lastId == MPV_EVENT_END_FILE) {
                const auto* end = static_cast<const mpv_event_end_file*>(event->data);
                ended = ended || end == nullptr || end->reason == MPV_END_FILE_REASON_EOF ||
                        end->reason == MPV_END_FILE_REASON_ERROR;
            }
        }
    } catch (const std::exception& error) {
        const char* name = lastId >= 0 ? mpv.eventName(static_cast<mpv_event_id>(lastId)) : "";
        LogLine(std::string("Error on mpvcodaeventi - id=") + (name != nullptr ? name : "") +
                " - error=" + std::to_string(lastError) + " - " + ErrorReport("", error));
    }
    // A video channel whose medium ended or could not be opened has nothing more to play: its
    // push stream (and with it the player) goes, and the watchdog sees a stopped station. A radio
    // channel that shows a picture is left alone. Freed after the drain let go of the player,
    // since the free destroys it.
    engine::ChannelInfo info;
    if (ended && engine::channelGetInfo(channel, &info) && info.ctype == engine::kTypeStream) {
        engine::streamFree(channel);
    }
}

void ShutdownVideo() {
    WaitForPlayerReaper(kShutdownWaitSeconds);
    RemoveBridgeFolder();
}

}  // namespace tolvaro::video
