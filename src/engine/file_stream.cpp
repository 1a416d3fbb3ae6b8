// File streams: a local file decoded on its own thread, starting over at its end when looped
// (the tuner noise).
#include <filesystem>

#include "engine/engine_core.h"
#include "engine/format_reader.h"
#include "support/log.h"

namespace tolvaro::engine {

using namespace detail;

namespace {

// A file decodes far faster than it plays: a short ring is enough.
constexpr std::size_t kFileRingFrames = 16384;

class FileReader : public FormatReader {
public:
    int open(ChannelState& ch, const std::string& path) {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
            return std::filesystem::exists(path) ? kErrorFileForm : kErrorFileOpen;
        }
        format_.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0) {
            return kErrorFileForm;
        }
        ch.totalBytes.store(raw->pb != nullptr ? avio_size(raw->pb) : -1);
        ch.downloaded.store(std::max<std::int64_t>(0, ch.totalBytes.load()));
        const int result = openDecoder(ch);
        return result != kOk ? result : prime(ch);
    }

protected:
    void noteConsumed(ChannelState& ch, const AVPacket&) override {
        ch.consumedBytes.store(format_->pb != nullptr ? avio_tell(format_->pb) : 0);
    }

    bool onReadEnd(ChannelState& ch, int error) override {
        const bool loop = (ch.flags & kSampleLoop) != 0;
        if (error != AVERROR_EOF || !loop || !producedSinceLoop()) {
            return false;
        }
        decoder_.drain(sinkFor(ch));
        decoder_.flush();
        if (av_seek_frame(format_.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0) {
            return false;
        }
        loopStartSeconds_ = decoder_.decodedSeconds();
        return true;
    }

private:
    // A file whose whole pass gave no audio must not loop forever.
    bool producedSinceLoop() const { return decoder_.decodedSeconds() > loopStartSeconds_; }
    double loopStartSeconds_ = 0.0;
};

}  // namespace

Channel streamCreateFile(const std::string& path, std::uint32_t flags) {
    if (!initialized()) {
        return fail(kErrorInit, Channel{0});
    }
    auto ch = std::make_shared<ChannelState>(ChannelKind::File, flags, kFileRingFrames);
    auto reader = std::make_unique<FileReader>();
    const int result = reader->open(*ch, path);
    if (result != kOk) {
        LogLine("Audio engine: cannot open the file " + path);
        return fail(result, Channel{0});
    }
    const Channel handle = registerChannel(ch, std::move(reader));
    return handle != 0 ? fail(kOk, handle) : 0;
}

}  // namespace tolvaro::engine
