/*
 * Builds the addresses and cache paths of station lists and pictures and fetches them with
 * kit::Http. Lists (channel 0) download as a task that the GUI thread waits on while processing
 * events. Pictures download synchronously on a worker thread, and their path is posted to the
 * window if the channel still has a device. Any kind value other than radio is treated as TV.
 */
#include "components/station_download.h"

#include <stdexcept>

#include "build_info.h"
#include "components/component_window.h"
#include "components/task_wait.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "support/folders.h"
#include "support/guarded.h"
#include "support/heap_text.h"
#include "support/thread_slots.h"

namespace tolvaro {

namespace {

constexpr int kListPollMs = 1;

kit::HttpLimits pictureLimits() {
    kit::HttpLimits limits;
    limits.totalSeconds = kPictureTotalSeconds;
    limits.maxBytes = kPictureMaxBytes;
    return limits;
}

}  // namespace

kit::HttpLimits StationListLimits() {
    kit::HttpLimits limits;
    limits.totalSeconds = kListTotalSeconds;
    limits.maxBytes = kListMaxBytes;
    return limits;
}

std::string StationListUrl(int kind) {
    return std::string(build::kServerBase) + (kind == kRadioKind ? kRadioListPath : kTvListPath);
}

std::string StationListFile(int kind) {
    return CacheFolder() + "/" + kStationListFile[kind == kRadioKind ? kRadioKind : kTvKind];
}

std::string StationPictureFile(std::time_t when) {
    std::tm local {};
    localtime_r(&when, &local);
    char name[16];
    // Names the picture after the local time: 14:05:09 gives "140509.jpg" in the cache folder.
    std::strftime(name, sizeof name, "%H%M%S", &local);
    return CacheFolder() + "/" + name + ".jpg";
}

bool DownloadStationFile(engine::Channel channel) {
    // Channel 0 is the list and takes the list limits; every other channel is a picture.
    return DownloadStationFile(channel, channel == 0 ? StationListLimits() : pictureLimits());
}

bool DownloadStationFile(engine::Channel channel, const kit::HttpLimits& limits) {
    // CurrentKind and CurrentStation are read once, so the whole download uses one pair of values.
    const int kind = CurrentKind == kRadioKind ? kRadioKind : kTvKind;
    const int station = CurrentStation;
    if (channel == 0) {
        return FetchStationFile(0, StationListUrl(kind), StationListFile(kind), limits);
    }
    try {
        // at throws out_of_range for a kind and station pair that is not in the table, which
        // results in no picture.
        return FetchStationFile(channel, StationTable.at(kind, station).PictureUrl,
                                StationPictureFile(std::time(nullptr)), limits);
    } catch (const std::out_of_range&) {
        return false;
    }
}

bool FetchStationFile(engine::Channel channel, const std::string& url, const std::string& path,
                      const kit::HttpLimits& limits) {
    if (url.empty()) {
        return false;
    }
    // Failures are silent by design: the list's caller alerts, a missing picture shows nothing.
    try {
        kit::Http http;
        http.UserAgent = UserAgent;
        http.Limits = limits;
        if (channel == 0) {
            // The start-up waits for the list, but the window must not freeze meanwhile.
            std::unique_ptr<kit::Task> task = http.DownloadAsync(url, path);
            // A task the system refuses and a task that fails or is cancelled while waiting both
            // end as false.
            if (!task->Run() || !WaitForTask(*task, kListPollMs)) {
                return false;
            }
        } else if (!http.Download(url, path)) {
            return false;
        }
        if (http.LastStatus() != 200) {
            return false;
        }
        // A picture for a channel whose device is gone stays on disk but is not posted.
        if (channel != 0 && engine::channelGetDevice(channel) >= 0) {
            if (ComponentWindow* window = Components()) {
                window->postPicture(channel, TextToHeap(path));
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool StartStationPictureDownload(engine::Channel channel) {
    return guarded("StartStationPictureDownload", [&] {
        // The station table belongs to the GUI thread: the address is read here, not by the worker.
        const int kind = CurrentKind == kRadioKind ? kRadioKind : kTvKind;
        std::string url = StationTable.at(kind, CurrentStation).PictureUrl;
        if (url.empty()) {
            return false;
        }
        // The address is moved into the closure, so the worker owns its own copy; false when no
        // worker thread could be started.
        return StartWorkerThread([channel, url = std::move(url)] {
            FetchStationFile(channel, url, StationPictureFile(std::time(nullptr)), pictureLimits());
        });
    });
}

}  // namespace tolvaro
