// Internal: an open of a network stream made ahead of the streamCreateURL that will ask for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/net_reader.h"

namespace tolvaro::engine::detail {

// A network channel and its reader after the open (result kOk) or its failure.
struct OpenedStream {
    ChannelPtr channel;
    std::unique_ptr<NetReader> reader;
    int result = kOk;
};

// A network channel, not yet registered, with the ring and start threshold of network streams.
ChannelPtr newNetChannel(std::uint32_t flags);

// The prepared open of this address and these flags, made with the engine's present settings,
// once it has ended (waits for it); nothing when there is none that fits. Any other prepared
// open is dropped.
std::optional<OpenedStream> takePreparedOpen(const std::string& url, std::uint32_t flags);

// Ends every prepared open and waits for their threads (free()).
void dropPreparedOpens();

}  // namespace tolvaro::engine::detail
