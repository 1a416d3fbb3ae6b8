#include "components/station_download.h"

#include "build_info.h"
#include "components/http_download.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "support/folders.h"

namespace tolvaro {

std::string StationListUrl(int kind) {
    return std::string(build::kServerBase) + (kind == kRadioKind ? kRadioListPath : kTvListPath);
}

std::string StationListFile(int kind) {
    return CacheFolder() + "/" + kStationListFile[kind == kRadioKind ? kRadioKind : kTvKind];
}

bool DownloadStationFile(engine::Channel channel) {
    const int kind = CurrentKind;
    if (channel != 0) {
        return false;
    }
    const DownloadResult result = DownloadToFile(StationListUrl(kind), StationListFile(kind), UserAgent);
    return result.transferred && result.status == 200;
}

}  // namespace tolvaro
