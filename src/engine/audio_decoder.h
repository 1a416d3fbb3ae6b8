// Internal: decoding one audio stream of an opened container into 48 kHz stereo float frames.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/engine.h"

namespace tolvaro::engine::detail {

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FormatDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Receives converted frames; returns false to stop (the channel is being freed).
using FrameSink = std::function<bool(const float* frames, std::size_t count)>;

class AudioDecoder {
public:
    AudioDecoder() = default;
    ~AudioDecoder() { av_channel_layout_uninit(&swrLayout_); }
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Back to the state before open().
    void reset();
    // Picks the first audio stream of `format` (every other stream is discarded) and opens its
    // decoder. Returns 0 or an error code of the engine.
    int open(AVFormatContext* format);

    int streamIndex() const { return streamIndex_; }
    const AVCodecContext* codec() const { return codec_.get(); }

    // Decodes one packet of the stream. Corrupt data is skipped; returns false when the sink
    // stopped or too much in a row could not be decoded.
    bool decode(const AVPacket* packet, const FrameSink& sink);
    // Drains the decoder at the end of the stream.
    bool drain(const FrameSink& sink);
    // Forgets buffered data (after a seek).
    void flush();

    // Whether at least one frame came out (so the stream's format is known).
    bool producedAudio() const { return produced_ > 0; }
    double decodedSeconds() const { return decodedSeconds_; }

private:
    bool receive(const FrameSink& sink);
    bool convert(const AVFrame* frame, const FrameSink& sink);

    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec_;
    std::unique_ptr<SwrContext, SwrDeleter> swr_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    int streamIndex_ = -1;
    int swrRate_ = 0;
    int swrFormat_ = -1;
    AVChannelLayout swrLayout_{};
    std::vector<float> out_;
    std::int64_t produced_ = 0;
    double decodedSeconds_ = 0.0;
    int badInARow_ = 0;
};

// Mono sources: sets the converter to copy the channel to both sides at full level (call before
// swr_init). True when nothing was needed or it was set.
bool keepMonoAtFullLevel(SwrContext* swr, const AVChannelLayout& in);

// Channel types beyond the interface's table.
inline constexpr std::uint32_t kTypeAlac = 0x10e00;
inline constexpr std::uint32_t kTypeWaveFormat = 0x50000;   // | the WAVE format tag
inline constexpr std::uint32_t kTypeOtherCodec = 0x30000;   // + the codec's place among FFmpeg's audio codecs

// The channel type code of a stream in a container.
std::uint32_t channelTypeOf(const AVFormatContext* format, const AVCodecParameters* codec);

}  // namespace tolvaro::engine::detail
