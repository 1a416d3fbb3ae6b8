// The station picture download that a radio start (and every title change) asks for. The
// downloads live in a layer above playback; start-up installs the starter.
#pragma once

#include <functional>

#include "engine/engine.h"

namespace tolvaro {

using StationPictureStarter = std::function<void(engine::Channel channel)>;

// GUI thread only. Without a starter a request does nothing.
void SetStationPictureStarter(StationPictureStarter starter);
void RequestStationPicture(engine::Channel channel);

}  // namespace tolvaro
