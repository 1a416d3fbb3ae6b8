// Internal: the producer of a stream read through libavformat (files and network streams): reads
// packets, decodes them into the channel's ring, keeps the bit rate, tags and pictures up to date.
#pragma once

#include <string>

#include "engine/audio_decoder.h"
#include "engine/channel_state.h"

namespace tolvaro::engine::detail {

class FormatReader : public Producer {
public:
    FormatReader();
    // Called during the blocking open: decodes until the first audio is in the ring, fills in
    // the channel information. Returns 0 or an error code.
    int prime(ChannelState& channel);
    void run(ChannelState& channel) override;

protected:
    // Opens the decoder on format_ (already opened by the subclass).
    int openDecoder(ChannelState& channel);
    // What to do at the end of the data or on a read error: true to go on reading.
    virtual bool onReadEnd(ChannelState& channel, int error) = 0;
    // Updates the byte counters after a packet was taken.
    virtual void noteConsumed(ChannelState& channel, const AVPacket& packet);
    // Whether the packet just read belongs to a new link of a chained stream that must be opened
    // afresh; beginNextLink() then does that (false: give up).
    virtual bool linkEnded(ChannelState&) { return false; }
    virtual bool beginNextLink(ChannelState&) { return false; }
    // Tag names that are new since the last call are merged into the channel's tags, and the
    // matching sync fires (chained Ogg or metadata).
    void takeMetadataUpdates(ChannelState& channel, bool initial);
    bool readOne(ChannelState& channel);
    FrameSink sinkFor(ChannelState& channel);

    FormatPtr format_;
    AudioDecoder decoder_;
    PacketPtr packet_;
    float fixedBitrate_ = 0.0f;  // kbit/s announced by the server
    std::int64_t compressedBytes_ = 0;
    bool ogg_ = false;
    bool oggChangeFromMetadata_ = true;  // false when the subclass detects links itself

private:
    void updateBitrate(ChannelState& channel);
};

}  // namespace tolvaro::engine::detail
