// Internal: the producer of a network stream. Progressive streams (Icecast and the like) come
// through our own HTTP client with in-stream titles; segmented (HLS) and RTMP streams through
// libavformat's own protocols. Playlists are resolved here, entries tried in order.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/format_reader.h"
#include "engine/http_source.h"

namespace tolvaro::engine::detail {

// What one open shares with the blocking library calls it makes. Some of those calls may run on
// a helper thread that the open leaves behind when it gives up (see open_helper.h), so this lives
// as long as anyone still uses it; the library's interrupt callback and I/O hook point here.
struct OpenShared {
    ChannelPtr channel;                 // its abort flag ends everything (free, shutdown)
    std::uint32_t generation = 0;       // abortOpens() since the open began ends the open
    std::atomic<bool> opening{true};    // during the open: abortOpens(), free() and the deadline count too
    std::chrono::steady_clock::time_point deadline{};  // the network time-out, for the whole open
    NetOptions options;                 // its interrupt points here
    std::atomic<bool> hls{false};       // the direct open is a segmented stream
    using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
    std::atomic<IoOpen> defaultIoOpen{nullptr};
};

class NetReader : public FormatReader {
public:
    explicit NetReader(const ChannelPtr& channel);
    ~NetReader() override;

    // Blocks until the stream plays (its first audio decoded) or fails; an engine error code.
    int open(const std::string& url);
    // From now on only the channel's own end stops a read.
    void finishOpening() { shared_->opening = false; }

protected:
    bool onReadEnd(ChannelState& channel, int error) override;
    void noteConsumed(ChannelState& channel, const AVPacket& packet) override;
    bool linkEnded(ChannelState& channel) override;
    bool beginNextLink(ChannelState& channel) override;

private:
    int openUrl(const std::string& url, int depth, std::vector<std::string>& visited);
    bool givingUp() const;
    int openPlaylist(std::unique_ptr<HttpSource> http, int kind, int depth, std::vector<std::string>& visited);
    int openOnHttp(std::unique_ptr<HttpSource> http, const char* demuxer);
    int openCustomIo(const char* demuxer, std::int64_t startOffset);
    int openDirect(const std::string& url, const char* demuxer);
    int openDecoderAndPrime();
    void resetAttempt();
    void freeIo();
    bool restartOgg(ChannelState& channel, std::int64_t linkStart);
    std::int64_t demuxerPosition() const;
    void onIcyPacket(const std::string& packet);
    void remember(const std::uint8_t* data, int size);

    static int ioRead(void* opaque, std::uint8_t* buffer, int size);
    static int ioOpenHook(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);

    ChannelState& ch_;
    std::shared_ptr<OpenShared> shared_;
    std::size_t addressesTried_ = 0;
    std::string url_;
    std::unique_ptr<HttpSource> http_;
    AVIOContext* pb_ = nullptr;
    std::int64_t pbStart_ = 0;  // stream offset where the current pb began

    // The latest received bytes, so that a chained Ogg stream whose next link changes codec can
    // be opened again from that link's first page.
    std::string history_;
    std::int64_t historyStart_ = 0;
    std::int64_t received_ = 0;
    std::int64_t replayAt_ = -1;
    std::vector<std::int64_t> linkStarts_;
    std::int64_t currentLink_ = 0;
    int restartsWithoutAudio_ = 0;
};

}  // namespace tolvaro::engine::detail
