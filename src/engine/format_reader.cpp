/*
 * Reads packets from a libavformat context, decodes those of the chosen audio stream into the
 * channel's frame ring, and keeps the channel's tags, pictures and bit rate current. openDecoder()
 * must succeed first, since prime(), readOne() and the metadata code all index streams through the
 * decoder's stream number. prime() decodes during the blocking open until audio exists and fills
 * in the channel information; run() then loops on the producer thread, calling readOne() for each
 * packet. Subclasses supply onReadEnd() and may override noteConsumed() and the chained-stream
 * link hooks.
 */
#include "engine/format_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/engine_core.h"
#include "engine/http_source.h"
#include "support/text.h"

namespace tolvaro::engine::detail {

namespace {
// At most this many attached pictures, each no larger than 16 MiB, are copied per update; the bit
// rate is measured from the data only after half a second of decoded audio, so a few early packets
// cannot give a wild figure.
constexpr std::size_t kMaxPictures = 4;
constexpr std::size_t kMaxPictureBytes = 16u << 20;
constexpr double kMeasureAfterSeconds = 0.5;

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry. Keys are lowered, so only pairs
// equal in both key and value are skipped: the same key with different values from the container
// and the stream is kept twice.
void appendTags(const AVDictionary* dict, std::vector<std::pair<std::string, std::string>>& out) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        std::pair<std::string, std::string> tag{lowerAscii(TextFromUTF8OrWindows1252(entry->key)),
                                                TextFromUTF8OrWindows1252(entry->value)};
        if (std::find(out.begin(), out.end(), tag) == out.end()) {
            out.push_back(std::move(tag));
        }
    }
}
}  // namespace

FormatReader::FormatReader() : packet_(av_packet_alloc()) {}

// The lambda holds the channel by reference and must not outlive it. Example with a 16384-frame
// ring: batch is 4096, so if 5000 frames are left and the ring is full, it waits for 4096 free
// frames, not for all 5000. It returns false when a wait fails or the channel is aborting.
FrameSink FormatReader::sinkFor(ChannelState& ch) {
    return [&ch](const float* frames, std::size_t count) {
        const std::size_t batch = ch.ring.capacity() / 4;
        while (count > 0) {
            const std::size_t written = ch.ring.write(frames, count);
            frames += written * FrameRing::kChannels;
            count -= written;
            noteProduced(ch);
            if (ch.kind == ChannelKind::Network && ch.stalled.load() && ch.ring.available() >= ch.startFrames.load()) {
                wakeDispatcher();  // the stall is over: its listener hears it before the next block
            }
            if (count > 0 && !waitForSpace(ch, std::min(count, batch))) {
                return false;
            }
        }
        return !ch.abort.load();
    };
}

int FormatReader::openDecoder(ChannelState& ch) {
    if (!packet_) {
        return kErrorMemory;
    }
    const int result = decoder_.open(format_.get());
    if (result != kOk) {
        return result;
    }
    // Only the Ogg demuxer gets the chained-stream handling in takeMetadataUpdates().
    ogg_ = std::strcmp(format_->iformat->name, "ogg") == 0;
    // initial is true here: the tags are set even when empty, and no sync fires.
    takeMetadataUpdates(ch, true);
    return kOk;
}

// The download count is never allowed to fall below what has been consumed.
void FormatReader::noteConsumed(ChannelState& ch, const AVPacket& packet) {
    ch.consumedBytes.fetch_add(packet.size);
    ch.downloaded.store(std::max(ch.downloaded.load(), ch.consumedBytes.load()));
}

// Returns false to end the reading loop in run(). Packets of other streams, such as cover art, are
// dropped but still let metadata and bit rate be refreshed.
bool FormatReader::readOne(ChannelState& ch) {
    const int got = av_read_frame(format_.get(), packet_.get());
    if (got < 0) {
        return onReadEnd(ch, got);
    }
    bool ok = true;
    if (packet_->stream_index == decoder_.streamIndex()) {
        noteConsumed(ch, *packet_);
        // A packet that ends a link is dropped undecoded; the new link is opened instead.
        if (linkEnded(ch)) {
            av_packet_unref(packet_.get());
            return beginNextLink(ch);
        }
        compressedBytes_ += packet_->size;
        ok = decoder_.decode(packet_.get(), sinkFor(ch));
    }
    av_packet_unref(packet_.get());
    takeMetadataUpdates(ch, false);
    updateBitrate(ch);
    return ok;
}

// Any read failure before the first audio, the end of data included, means the input is not
// usable, except AVERROR_EXIT, which the interrupt callback produces on an abort or deadline.
int FormatReader::prime(ChannelState& ch) {
    while (!decoder_.producedAudio()) {
        if (ch.abort.load()) {
            return kErrorTimeout;
        }
        const int got = av_read_frame(format_.get(), packet_.get());
        if (got < 0) {
            return got == AVERROR_EXIT ? kErrorTimeout : kErrorFileForm;
        }
        bool ok = true;
        if (packet_->stream_index == decoder_.streamIndex()) {
            noteConsumed(ch, *packet_);
            compressedBytes_ += packet_->size;
            ok = decoder_.decode(packet_.get(), sinkFor(ch));
        }
        av_packet_unref(packet_.get());
        if (!ok) {
            return kErrorCodec;
        }
    }
    takeMetadataUpdates(ch, false);  // nobody listens yet: the channel has no handle
    updateBitrate(ch);
    const AVCodecContext* codec = decoder_.codec();
    const AVStream* st = format_->streams[decoder_.streamIndex()];
    std::lock_guard lock(ch.infoMutex);
    ch.info.freq = static_cast<std::uint32_t>(codec->sample_rate);
    ch.info.chans = static_cast<std::uint32_t>(codec->ch_layout.nb_channels);
    ch.info.flags = ch.flags;
    ch.info.ctype = channelTypeOf(format_.get(), st->codecpar);
    // A negative bits_per_raw_sample is reported as 0.
    ch.info.origres = static_cast<std::uint32_t>(std::max(0, st->codecpar->bits_per_raw_sample));
    return kOk;
}

void FormatReader::run(ChannelState& ch) {
    // The ring is kept between a quarter and three eighths empty: the thread wakes once that
    // much is free and reads until no more than a quarter is, a few packets per wake-up instead of
    // one (waiting for a quarter before every packet woke it at the packet rate). The decoder
    // never runs further ahead of the sound than a quarter short of the whole ring, as before.
    const std::size_t batch = ch.ring.capacity() / 4;
    // Example with 16384 frames: batch 4096, wakeAt 4096 + 2048 = 6144.
    const std::size_t wakeAt = batch + ch.ring.capacity() / 8;
    bool reading = true;
    while (reading && !ch.abort.load() && waitForSpace(ch, wakeAt)) {
        do {
            reading = readOne(ch);
        } while (reading && !ch.abort.load() && ch.ring.space() >= batch);
    }
    // After the end, an error or a failed wait, frames still held in the decoder are pushed out,
    // unless the channel is being aborted.
    if (!ch.abort.load()) {
        decoder_.drain(sinkFor(ch));
    }
}

void FormatReader::takeMetadataUpdates(ChannelState& ch, bool initial) {
    AVFormatContext* fmt = format_.get();
    AVStream* audio = fmt->streams[decoder_.streamIndex()];
    bool updated = initial;
    // Each event flag is cleared once seen, so a single update is taken once.
    if ((fmt->event_flags & AVFMT_EVENT_FLAG_METADATA_UPDATED) != 0) {
        fmt->event_flags &= ~AVFMT_EVENT_FLAG_METADATA_UPDATED;
        updated = true;
    }
    if ((audio->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED) != 0) {
        audio->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
        updated = true;
    }
    if (!updated) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> tags;
    appendTags(fmt->metadata, tags);
    appendTags(audio->metadata, tags);
    std::vector<std::string> pictures;
    for (unsigned i = 0; i < fmt->nb_streams && pictures.size() < kMaxPictures; ++i) {
        const AVStream* st = fmt->streams[i];
        if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 && st->attached_pic.size > 0 &&
            static_cast<std::size_t>(st->attached_pic.size) <= kMaxPictureBytes) {
            pictures.emplace_back(reinterpret_cast<const char*>(st->attached_pic.data),
                                  static_cast<std::size_t>(st->attached_pic.size));
        }
    }
    if (ogg_) {
        // A chained Ogg stream appends the next link's comments to the old values; start afresh
        // so that each link shows only its own.
        av_dict_free(&audio->metadata);
        av_dict_free(&fmt->metadata);
    }
    {
        std::lock_guard lock(ch.infoMutex);
        // Tags are replaced only when some arrived (or on the first call), pictures only when some
        // were found, so an update without them keeps the earlier ones.
        if (!tags.empty() || initial) {
            ch.tags.streamTags = std::move(tags);
        }
        if (!pictures.empty()) {
            ch.tags.pictures = std::move(pictures);
        }
    }
    // No sync on the first call, and none for Ogg when the subclass detects links itself.
    if (initial || (ogg_ && !oggChangeFromMetadata_)) {
        return;
    }
    if (ogg_) {
        // Passes the ring's written count, the position of the audio decoded so far, so the sync
        // is tied to where the new link's sound starts rather than to the moment it was decoded.
        fireSyncsAtPlayout(ch, kSyncOggChange, ch.ring.written());
    } else {
        fireSyncs(ch, kSyncMeta, 0);
    }
}

// Prefers the server's announced rate, then the codec's nominal rate in bit/s, then a measurement:
// 64000 compressed bytes over 4 decoded seconds give 64000 × 8 / 1000 / 4 = 128 kbit/s.
void FormatReader::updateBitrate(ChannelState& ch) {
    if (fixedBitrate_ > 0.0f) {
        ch.bitrate.store(fixedBitrate_);
        return;
    }
    const AVCodecContext* codec = decoder_.codec();
    if (codec != nullptr && codec->bit_rate > 0) {
        ch.bitrate.store(static_cast<float>(codec->bit_rate) / 1000.0f);
        return;
    }
    const double seconds = decoder_.decodedSeconds();
    if (seconds >= kMeasureAfterSeconds) {
        ch.bitrate.store(static_cast<float>(static_cast<double>(compressedBytes_) * 8.0 / 1000.0 / seconds));
    }
}

}  // namespace tolvaro::engine::detail
