/*
 * Keeps the installed picture starter and passes each requested channel to it; without a starter,
 * requests do nothing.
 */
#include "radio/station_picture.h"

#include <utility>

namespace tolvaro {

namespace {
StationPictureStarter starter;
}

void SetStationPictureStarter(StationPictureStarter newStarter) { starter = std::move(newStarter); }

void RequestStationPicture(engine::Channel channel) {
    if (starter) {
        starter(channel);
    }
}

}  // namespace tolvaro
