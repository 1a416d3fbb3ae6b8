#include "engine/net_reader.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

#include "engine/engine_core.h"
#include "engine/open_helper.h"
#include "engine/playlist.h"
#include "engine/prepared_open.h"
#include "support/log.h"
#include "support/text.h"

namespace tolvaro::engine::detail {

namespace {

constexpr int kIoBufferSize = 4096;  // small: the undecoded remainder is what the title delay counts
constexpr std::int64_t kProbeBytes = 128 * 1024;
constexpr std::size_t kPlaylistLimit = 256 * 1024;
constexpr int kMaxPlaylistDepth = 4;
// Addresses one open may try, playlist entries and nested lists included: a list of thousands of
// dead entries, or lists that name new copies of themselves, end here.
constexpr std::size_t kMaxAddressesPerOpen = 16;
constexpr std::size_t kHistoryBytes = 128 * 1024;
constexpr int kMaxRestartsWithoutAudio = 3;

int interruptCallback(void* opaque) {
    const auto* state = static_cast<const OpenShared*>(opaque);
    if (state->channel->abort.load()) {
        return 1;
    }
    if (state->opening.load()) {
        return abortGeneration() != state->generation || !initialized() ||
               std::chrono::steady_clock::now() > state->deadline;
    }
    return 0;
}

// The demuxer for a content type: a name, nullptr to probe, "" for content that is not audio.
const char* demuxerFor(const std::string& type) {
    if (type == "audio/mpeg" || type == "audio/mp3" || type == "audio/mpeg3" || type == "audio/x-mpeg" ||
        type == "audio/x-mp3") {
        return "mp3";
    }
    if (type == "audio/aac" || type == "audio/aacp" || type == "audio/x-aac" || type == "audio/x-aacp" ||
        type == "audio/aac-adts") {
        return "aac";
    }
    if (type == "application/ogg" || type == "audio/ogg" || type == "audio/x-ogg" || type == "audio/opus" ||
        type == "audio/vorbis" || type == "audio/x-flac+ogg") {
        return "ogg";
    }
    if (type == "audio/flac" || type == "audio/x-flac") {
        return "flac";
    }
    if (type == "audio/wav" || type == "audio/x-wav" || type == "audio/wave" || type == "audio/vnd.wave") {
        return "wav";
    }
    if (type == "video/mp2t") {
        return "mpegts";
    }
    if (type.starts_with("text/") || type.starts_with("image/") || type == "application/json" ||
        type == "application/xml" || type == "application/xhtml+xml") {
        return "";
    }
    return nullptr;
}

// The last "';" ends the title field; what follows it is padding or junk.
std::string cutAfterLastTerminator(std::string packet) {
    const auto end = packet.rfind("';");
    if (end != std::string::npos) {
        packet.erase(end + 2);
    }
    return packet;
}

}  // namespace

NetReader::NetReader(const ChannelPtr& channel) : ch_(*channel), shared_(std::make_shared<OpenShared>()) {
    shared_->channel = channel;
    shared_->generation = abortGeneration();
    NetOptions& options = shared_->options;
    options.userAgent = userAgent();
    options.timeoutMs = configValue(kConfigNetTimeout);
    options.caFile = caFile();
    options.interrupt = AVIOInterruptCB{interruptCallback, shared_.get()};
    options.interruptOwner = shared_;
}

bool NetReader::givingUp() const { return interruptCallback(shared_.get()) != 0; }

NetReader::~NetReader() {
    format_.reset();
    freeIo();
}

void NetReader::freeIo() {
    if (pb_ != nullptr) {
        av_freep(&pb_->buffer);
        avio_context_free(&pb_);
    }
}

void NetReader::resetAttempt() {
    format_.reset();
    freeIo();
    http_.reset();
    decoder_.reset();
    shared_->hls = false;
    history_.clear();
    historyStart_ = received_ = 0;
    replayAt_ = -1;
    linkStarts_.clear();
    currentLink_ = 0;
    oggChangeFromMetadata_ = true;
    {
        // What an attempt that failed received (its response head, titles, tags) is not the
        // next attempt's.
        std::lock_guard lock(ch_.infoMutex);
        ch_.tags = ChannelTags{};
    }
    ch_.downloaded.store(0);
    ch_.consumedBytes.store(0);
    fixedBitrate_ = 0.0f;
    compressedBytes_ = 0;
}

int NetReader::open(const std::string& url) {
    // One deadline for the whole open, however many entries and lists it goes through.
    shared_->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(shared_->options.timeoutMs);
    addressesTried_ = 0;
    std::vector<std::string> visited;
    const int result = openUrl(url, 0, visited);
    if (result != kOk) {
        resetAttempt();
    }
    return result;
}

int NetReader::openUrl(const std::string& url, int depth, std::vector<std::string>& visited) {
    if (depth > kMaxPlaylistDepth || std::find(visited.begin(), visited.end(), url) != visited.end() ||
        addressesTried_ >= kMaxAddressesPerOpen) {
        return kErrorFileForm;  // a list that names itself, lists nested without end, or too many
    }
    if (givingUp()) {
        return kErrorTimeout;
    }
    ++addressesTried_;
    visited.push_back(url);
    resetAttempt();
    url_ = url;
    UrlParts parts;
    if (!parseUrl(url, &parts)) {
        return kErrorIllParam;
    }
    if (parts.scheme == "rtmp" || parts.scheme == "rtmps") {
        return openDirect(url, nullptr);
    }
    if (parts.scheme != "http" && parts.scheme != "https") {
        return kErrorIllParam;
    }
    auto http = std::make_unique<HttpSource>();
    const int opened = http->open(url, shared_->options);
    if (opened != kOk) {
        return opened;
    }
    const PlaylistKind kind = playlistKindOf(http->contentType(), http->url());
    if (kind == PlaylistKind::Hls) {
        const std::string address = http->url();
        http.reset();
        return openDirect(address, "hls");
    }
    if (kind != PlaylistKind::None) {
        return openPlaylist(std::move(http), static_cast<int>(kind), depth, visited);
    }
    const char* demuxer = demuxerFor(http->contentType());
    if (demuxer != nullptr && *demuxer == '\0') {
        return kErrorFileForm;
    }
    return openOnHttp(std::move(http), demuxer);
}

int NetReader::openPlaylist(std::unique_ptr<HttpSource> http, int kindValue, int depth, std::vector<std::string>& visited) {
    const auto kind = static_cast<PlaylistKind>(kindValue);
    if (configValue(kConfigNetPlaylist) == 0) {
        return kErrorFileForm;
    }
    std::string body;
    const int read = http->readAll(&body, kPlaylistLimit);
    if (read != kOk) {
        return read;
    }
    const std::string base = http->url();
    http.reset();
    if (kind == PlaylistKind::M3u && isHlsBody(body)) {
        return openDirect(base, "hls");
    }
    int last = kErrorFileForm;
    for (const std::string& entry : playlistEntries(body, kind, base)) {
        last = openUrl(entry, depth + 1, visited);
        if (last == kOk || givingUp()) {
            return last == kOk || last == kErrorTimeout ? last : kErrorTimeout;
        }
    }
    return last;
}

int NetReader::openOnHttp(std::unique_ptr<HttpSource> http, const char* demuxer) {
    {
        std::lock_guard lock(ch_.infoMutex);
        ch_.tags.httpHeaders.clear();
        for (const std::string& line : http->headerLines()) {
            ch_.tags.httpHeaders.push_back(TextFromUTF8OrWindows1252(line));
        }
    }
    const std::string announced = http->header("icy-br");
    if (!announced.empty()) {
        // "128" or, from some servers, "128,128".
        fixedBitrate_ = static_cast<float>(std::max(0, std::atoi(announced.c_str())));
    }
    http_ = std::move(http);
    oggChangeFromMetadata_ = false;
    const int result = openCustomIo(demuxer, 0);
    for (std::int64_t at : linkStarts_) {
        if (at <= demuxerPosition()) {
            currentLink_ = at;
        }
    }
    return result;
}

int NetReader::openCustomIo(const char* demuxer, std::int64_t startOffset) {
    freeIo();
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    pb_ = buffer != nullptr ? avio_alloc_context(buffer, kIoBufferSize, 0, this, ioRead, nullptr, nullptr) : nullptr;
    if (pb_ == nullptr) {
        av_free(buffer);
        return kErrorMemory;
    }
    pbStart_ = startOffset;
    AVFormatContext* fmt = avformat_alloc_context();
    if (fmt == nullptr) {
        return kErrorMemory;
    }
    fmt->pb = pb_;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->probesize = kProbeBytes;
    fmt->interrupt_callback = shared_->options.interrupt;
    const AVInputFormat* input = demuxer != nullptr ? av_find_input_format(demuxer) : nullptr;
    if (avformat_open_input(&fmt, url_.c_str(), input, nullptr) < 0) {
        return givingUp() ? kErrorTimeout : kErrorFileForm;
    }
    format_.reset(fmt);
    return openDecoderAndPrime();
}

int NetReader::openDirect(const std::string& url, const char* demuxer) {
    shared_->hls = demuxer != nullptr && std::strcmp(demuxer, "hls") == 0;
    // The library resolves host names here itself (segments, RTMP): on a helper thread, so that
    // a name server that does not answer cannot hold the open beyond its deadline.
    struct Opened {
        int result = 0;
        AVFormatContext* fmt = nullptr;
    };
    std::function<Opened()> work = [shared = shared_, url, input = demuxer != nullptr ? av_find_input_format(demuxer) : nullptr] {
        Opened opened;
        opened.fmt = avformat_alloc_context();
        if (opened.fmt == nullptr) {
            opened.result = AVERROR(ENOMEM);
            return opened;
        }
        opened.fmt->interrupt_callback = shared->options.interrupt;
        opened.fmt->opaque = shared.get();
        shared->defaultIoOpen = opened.fmt->io_open;
        opened.fmt->io_open = ioOpenHook;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "user_agent", shared->options.userAgent.c_str(), 0);
        if (shared->hls) {
            av_dict_set(&opts, "http_persistent", "0", 0);  // so that every segment passes the hook
        }
        opened.result = avformat_open_input(&opened.fmt, url.c_str(), input, &opts);
        av_dict_free(&opts);
        return opened;
    };
    const std::optional<Opened> opened = RunUnlessGivenUp<Opened>(
        std::move(work), [](Opened& late) { avformat_close_input(&late.fmt); }, [this] { return givingUp(); });
    if (!opened) {
        return kErrorTimeout;
    }
    if (opened->result < 0) {
        return givingUp() ? kErrorTimeout : opened->fmt == nullptr && opened->result == AVERROR(ENOMEM) ? kErrorMemory
                                                                                                      : kErrorFileOpen;
    }
    format_.reset(opened->fmt);
    return openDecoderAndPrime();
}

int NetReader::openDecoderAndPrime() {
    int result = openDecoder(ch_);
    if (result == kErrorFileForm && avformat_find_stream_info(format_.get(), nullptr) >= 0) {
        decoder_.reset();
        result = openDecoder(ch_);
    }
    return result != kOk ? result : prime(ch_);
}

int NetReader::ioOpenHook(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    auto* shared = static_cast<OpenShared*>(s->opaque);
    if (options != nullptr && std::strncmp(url, "https", 5) == 0) {
        addTlsOptions(options, shared->options);
    }
    const int result = shared->defaultIoOpen.load()(s, pb, url, flags, options);
    const std::string path(url, std::strcspn(url, "?#"));
    const bool playlist = path.size() >= 5 && path.compare(path.size() - 5, 5, ".m3u8") == 0;
    if (result >= 0 && shared->hls && !playlist) {
        // The segment's sound follows what has been decoded so far: the listener is told when
        // it gets there.
        fireSyncsAtPlayout(*shared->channel, kSyncHlsSegment, shared->channel->ring.written());
    }
    return result;
}

int NetReader::ioRead(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<NetReader*>(opaque);
    if (self->replayAt_ >= 0) {
        const auto offset = static_cast<std::size_t>(self->replayAt_ - self->historyStart_);
        const int take = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size), self->history_.size() - offset));
        std::memcpy(buffer, self->history_.data() + offset, static_cast<std::size_t>(take));
        self->replayAt_ += take;
        if (self->replayAt_ >= self->received_) {
            self->replayAt_ = -1;
        }
        return take;
    }
    const int got = self->http_->read(buffer, size);
    if (got <= 0) {
        return got == 0 ? AVERROR_EOF : got;
    }
    self->ch_.downloaded.fetch_add(got);
    self->remember(buffer, got);
    // Told once the bytes before the packet are counted as downloaded, and none after it.
    if (std::optional<std::string> packet = self->http_->takeMetadata()) {
        self->onIcyPacket(*packet);
    }
    return got;
}

void NetReader::remember(const std::uint8_t* data, int size) {
    const std::size_t before = history_.size();
    history_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    received_ += size;
    // First pages of Ogg links ("OggS", version 0, beginning-of-stream flag).
    for (std::size_t i = before >= 5 ? before - 5 : 0; i + 6 <= history_.size(); ++i) {
        if (history_.compare(i, 4, "OggS") == 0 && history_[i + 4] == 0 && (history_[i + 5] & 0x02) != 0) {
            const std::int64_t at = historyStart_ + static_cast<std::int64_t>(i);
            if (linkStarts_.empty() || linkStarts_.back() < at) {
                linkStarts_.push_back(at);
            }
        }
    }
    if (history_.size() > 2 * kHistoryBytes) {
        const std::size_t drop = history_.size() - kHistoryBytes;
        history_.erase(0, drop);
        historyStart_ += static_cast<std::int64_t>(drop);
        std::erase_if(linkStarts_, [&](std::int64_t at) { return at < historyStart_; });
    }
}

void NetReader::noteConsumed(ChannelState& ch, const AVPacket& packet) {
    if (pb_ == nullptr) {
        FormatReader::noteConsumed(ch, packet);
        return;
    }
    // Up to the end of the packet about to be decoded, not as far as the demuxer has read ahead
    // (a parser holds the next frame): what is left is what the title's delay counts.
    const std::int64_t end = packet.pos >= 0 ? pbStart_ + packet.pos + packet.size : pbStart_ + avio_tell(pb_);
    ch.consumedBytes.store(std::min(ch.downloaded.load(), end));
}

bool NetReader::onReadEnd(ChannelState& ch, int error) {
    if (ch.abort.load()) {
        return false;
    }
    // A chained Ogg stream whose next link has another codec: the demuxer refuses the link;
    // open it again from that link's first page.
    if (ogg_ && error == AVERROR(EINVAL) && http_ && !linkStarts_.empty() &&
        restartsWithoutAudio_ < kMaxRestartsWithoutAudio) {
        ++restartsWithoutAudio_;
        if (restartOgg(ch, linkStarts_.back())) {
            return true;
        }
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    LogLine("Audio engine: stream " + std::to_string(ch.handle) + " ended - " + text);
    return false;
}

std::int64_t NetReader::demuxerPosition() const { return pb_ != nullptr ? pbStart_ + avio_tell(pb_) : 0; }

// Links of a chained Ogg stream are opened one by one: the demuxer alone does not take the
// comments of every kind of link (FLAC links keep the first link's), and a link may even change
// the codec.
bool NetReader::linkEnded(ChannelState&) {
    if (!ogg_ || pb_ == nullptr) {
        return false;
    }
    const std::int64_t position = demuxerPosition();
    return std::any_of(linkStarts_.begin(), linkStarts_.end(),
                       [&](std::int64_t at) { return at > currentLink_ && at < position; });
}

bool NetReader::beginNextLink(ChannelState& ch) {
    const std::int64_t position = demuxerPosition();
    std::int64_t next = -1;
    for (std::int64_t at : linkStarts_) {
        if (at > currentLink_ && at < position) {
            next = at;
            break;
        }
    }
    decoder_.drain(sinkFor(ch));
    return next >= 0 && restartOgg(ch, next);
}

bool NetReader::restartOgg(ChannelState& ch, std::int64_t start) {
    if (start < historyStart_) {
        return false;
    }
    format_.reset();
    decoder_.reset();
    currentLink_ = start;
    replayAt_ = start < received_ ? start : -1;
    // The old link was drained into the ring: the new one is heard right after it (opening it
    // decodes its first sound already).
    const std::uint64_t boundary = ch.ring.written();
    if (openCustomIo("ogg", start) != kOk) {
        return false;
    }
    restartsWithoutAudio_ = 0;
    fireSyncsAtPlayout(ch, kSyncOggChange, boundary);
    return true;
}

void NetReader::onIcyPacket(const std::string& packet) {
    std::string text = cutAfterLastTerminator(TextFromUTF8OrWindows1252(packet));
    {
        std::lock_guard lock(ch_.infoMutex);
        if (ch_.tags.icyPacket == text) {
            return;
        }
        ch_.tags.icyPacket = std::move(text);
    }
    fireSyncs(ch_, kSyncMeta, 0);
}

}  // namespace tolvaro::engine::detail

namespace tolvaro::engine {

using namespace detail;

namespace {
constexpr std::size_t kNetRingFrames = 32768;   // about 0.7 s of decoded sound
constexpr std::uint32_t kNetStartFrames = 9600;  // 0.2 s before playback starts or resumes
}  // namespace

namespace detail {

ChannelPtr newNetChannel(std::uint32_t flags) {
    auto ch = std::make_shared<ChannelState>(ChannelKind::Network, flags, kNetRingFrames);
    ch->startFrames.store(kNetStartFrames);
    return ch;
}

}  // namespace detail

Channel streamCreateURL(const std::string& url, std::uint32_t flags) {
    if (!initialized()) {
        return fail(kErrorInit, Channel{0});
    }
    std::optional<OpenedStream> opened = takePreparedOpen(url, flags);
    if (!opened) {
        opened.emplace();
        opened->channel = newNetChannel(flags);
        opened->reader = std::make_unique<NetReader>(opened->channel);
        opened->result = opened->reader->open(url);
    }
    if (opened->result != kOk) {
        LogLine("Audio engine: cannot open " + url + " - error " + std::to_string(opened->result));
        return fail(opened->result, Channel{0});
    }
    opened->reader->finishOpening();
    const Channel handle = registerChannel(opened->channel, std::move(opened->reader));
    return handle != 0 ? fail(kOk, handle) : 0;
}

}  // namespace tolvaro::engine
