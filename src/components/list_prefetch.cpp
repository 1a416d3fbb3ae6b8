#include "components/list_prefetch.h"

#include <array>
#include <memory>

#include "components/station_download.h"
#include "components/task_wait.h"
#include "radio/catalogue.h"
#include "radio/playback.h"

namespace tolvaro {

namespace {

constexpr int kListPollMs = 1;

struct PendingList {
    std::unique_ptr<kit::Http> http;  // outlives its task: declared first, destroyed last
    std::unique_ptr<kit::Task> task;
};

std::array<PendingList, 2> pending;

int indexOf(int kind) { return kind == kRadioKind ? kRadioKind : kTvKind; }

}  // namespace

void StartStationListDownloads() {
    for (int kind : {kRadioKind, kTvKind}) {
        PendingList& list = pending[indexOf(kind)];
        if (list.task) {
            continue;
        }
        auto http = std::make_unique<kit::Http>();
        http->UserAgent = UserAgent;
        http->Limits = StationListLimits();
        std::unique_ptr<kit::Task> task = http->DownloadAsync(StationListUrl(kind), StationListFile(kind));
        // A task the system cannot start is left out: the kind is then fetched at its step.
        if (task->Run()) {
            list.http = std::move(http);
            list.task = std::move(task);
        }
    }
}

bool TakeStationListDownload(int kind) {
    PendingList list = std::move(pending[indexOf(kind)]);
    if (!list.task) {
        CurrentKind = kind;  // the download takes the kind from it
        return DownloadStationFile(0);
    }
    return WaitForTask(*list.task, kListPollMs) && list.http->LastStatus() == 200;
}

void AbandonStationListDownloads() {
    for (PendingList& list : pending) {
        if (list.task) {
            list.task->Cancel();
        }
        list.task.reset();  // joins the download's thread
        list.http.reset();
    }
}

}  // namespace tolvaro
