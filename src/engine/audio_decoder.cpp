/*
 * Decodes the first playable audio stream of an opened container and converts every frame to
 * stereo float at the output rate, passing the samples to a sink callback. open() picks the stream
 * and discards the others. decode() feeds packets, and receive() pulls every ready frame into
 * convert(), which rebuilds the resampler whenever the rate, layout or sample format changes. One
 * counter of failures in a row ends decoding at 200, and any frame that decodes resets it.
 * channelTypeOf maps the container and codec to the engine's channel type code.
 */
#include "engine/audio_decoder.h"

#include <cstring>

#include "engine/channel_state.h"

namespace tolvaro::engine::detail {

namespace {
// A stream that yields nothing decodable for this many packets in a row is not audio we can play.
constexpr int kMaxBadPackets = 200;
}

void AudioDecoder::reset() {
    codec_.reset();
    swr_.reset();
    frame_.reset();
    streamIndex_ = -1;
    swrRate_ = 0;
    swrFormat_ = -1;
    // The remembered layout may own allocated data, so it is released here. Because swr_ is also
    // reset, the next frame always builds a new converter.
    av_channel_layout_uninit(&swrLayout_);
    produced_ = 0;
    decodedSeconds_ = 0.0;
    badInARow_ = 0;
}

int AudioDecoder::open(AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* st = format->streams[i];
        const bool audio = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        // Only the first audio stream with a decoder is kept. Later audio streams, audio streams
        // without a decoder and all other streams are discarded so the demuxer drops their
        // packets, except attached pictures, which are left as they are.
        if (audio && streamIndex_ < 0 && avcodec_find_decoder(st->codecpar->codec_id) != nullptr) {
            streamIndex_ = static_cast<int>(i);
        } else if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            st->discard = AVDISCARD_ALL;
        }
    }
    if (streamIndex_ < 0) {
        return kErrorFileForm;
    }
    const AVCodecParameters* par = format->streams[streamIndex_]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    codec_.reset(avcodec_alloc_context3(decoder));
    frame_.reset(av_frame_alloc());
    if (!codec_ || !frame_) {
        return kErrorMemory;
    }
    if (avcodec_parameters_to_context(codec_.get(), par) < 0) {
        return kErrorCodec;
    }
    // The decoder reads packet timestamps in this time base.
    codec_->pkt_timebase = format->streams[streamIndex_]->time_base;
    codec_->thread_count = 1;
    if (avcodec_open2(codec_.get(), decoder, nullptr) < 0) {
        return kErrorCodec;
    }
    return kOk;
}

bool AudioDecoder::decode(const AVPacket* packet, const FrameSink& sink) {
    const int sent = avcodec_send_packet(codec_.get(), packet);
    // EAGAIN is not counted as a failure, and the frames already waiting are still collected.
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        // This stays true up to the 200th failure in a row: with the counter at 199, ++ gives 200,
        // and 200 < 200 is false.
        return ++badInARow_ < kMaxBadPackets;  // a corrupt packet: skip it
    }
    return receive(sink);
}

bool AudioDecoder::drain(const FrameSink& sink) {
    // A null packet switches the decoder to draining mode. receive() then collects the last frames
    // and stops at AVERROR_EOF.
    avcodec_send_packet(codec_.get(), nullptr);
    return receive(sink);
}

void AudioDecoder::flush() { avcodec_flush_buffers(codec_.get()); }

bool AudioDecoder::receive(const FrameSink& sink) {
    for (;;) {
        const int got = avcodec_receive_frame(codec_.get(), frame_.get());
        // EAGAIN means the decoder needs more input, and EOF means it is fully drained. Both end
        // the loop with success.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return true;
        }
        if (got < 0) {
            return ++badInARow_ < kMaxBadPackets;
        }
        badInARow_ = 0;
        const bool keepGoing = convert(frame_.get(), sink);
        // The frame's buffers are released before the next receive reuses frame_.
        av_frame_unref(frame_.get());
        if (!keepGoing) {
            return false;
        }
    }
}

bool AudioDecoder::convert(const AVFrame* frame, const FrameSink& sink) {
    // Frames that are empty or have no rate are skipped without counting as failures.
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0) {
        return true;
    }
    AVChannelLayout layout{};
    // A layout with no known order or no channels is replaced by the default for its channel
    // count, with at least 1. An unspecified 2-channel frame therefore becomes plain stereo, and 0
    // channels becomes mono.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0) {
        av_channel_layout_default(&layout, std::max(1, frame->ch_layout.nb_channels));
    } else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) {
        return false;
    }
    // A format change inside the stream (rate, layout, sample format) sets up the converter again.
    if (!swr_ || swrRate_ != frame->sample_rate || swrFormat_ != frame->format ||
        av_channel_layout_compare(&swrLayout_, &layout) != 0) {
        SwrContext* raw = nullptr;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // The output is always stereo float at kOutputRate. If any setup step fails, the
        // half-built converter and the layout copy are freed, and false stops decoding.
        if (swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, kOutputRate, &layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            !keepMonoAtFullLevel(raw, layout) || swr_init(raw) < 0) {
            swr_free(&raw);
            av_channel_layout_uninit(&layout);
            return false;
        }
        swr_.reset(raw);
        swrRate_ = frame->sample_rate;
        swrFormat_ = frame->format;
        av_channel_layout_uninit(&swrLayout_);
        av_channel_layout_copy(&swrLayout_, &layout);
    }
    av_channel_layout_uninit(&layout);
    // This is an upper bound on output frames for this input plus whatever the converter still
    // holds. out_ needs two floats per frame (interleaved stereo) and only ever grows.
    const int capacity = swr_get_out_samples(swr_.get(), frame->nb_samples);
    if (capacity <= 0) {
        return true;
    }
    if (out_.size() < static_cast<std::size_t>(capacity) * 2) {
        out_.resize(static_cast<std::size_t>(capacity) * 2);
    }
    auto* dst = reinterpret_cast<std::uint8_t*>(out_.data());
    const int made = swr_convert(swr_.get(), &dst, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
                                 frame->nb_samples);
    if (made < 0) {
        return ++badInARow_ < kMaxBadPackets;
    }
    produced_ += made;
    // This counts input time: 1024 samples at 44100 Hz add about 0.0232 s.
    decodedSeconds_ += static_cast<double>(frame->nb_samples) / frame->sample_rate;
    // When the converter produced nothing yet, the sink is not called and decoding goes on.
    return made == 0 || sink(out_.data(), static_cast<std::size_t>(made));
}

bool keepMonoAtFullLevel(SwrContext* swr, const AVChannelLayout& in) {
    if (in.nb_channels != 1) {
        return true;
    }
    // The default upmix treats a lone channel as a centre speaker and plays it 3 dB down on
    // each side: a mono station would sound quieter than a stereo one and never reach full
    // scale on the meter. Both sides get the whole signal instead.
    const double both[2] = {1.0, 1.0};
    // One input channel feeds two output rows with a stride of 1, so each side gets the input
    // multiplied by 1.0.
    return swr_set_matrix(swr, both, 1) >= 0;
}

std::uint32_t channelTypeOf(const AVFormatContext* format, const AVCodecParameters* codec) {
    // Without an input format the name is empty and matches none of the container checks below.
    const char* name = format->iformat != nullptr ? format->iformat->name : "";
    const bool ogg = std::strcmp(name, "ogg") == 0;
    const bool mp4 = std::strstr(name, "mp4") != nullptr;
    switch (codec->codec_id) {
    case AV_CODEC_ID_MP3: return kTypeMp3;
    case AV_CODEC_ID_MP2: return kTypeMp2;
    case AV_CODEC_ID_MP1: return kTypeMp1;
    // AAC counts as MP4 whenever the demuxer's name contains "mp4".
    case AV_CODEC_ID_AAC: return mp4 ? kTypeMp4 : kTypeAac;
    case AV_CODEC_ID_VORBIS: return kTypeOgg;
    case AV_CODEC_ID_OPUS: return kTypeOpus;
    case AV_CODEC_ID_FLAC: return ogg ? kTypeFlacOgg : kTypeFlac;
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3: return kTypeAc3;
    case AV_CODEC_ID_ALAC: return kTypeAlac;
    default: break;
    }
    if (std::strcmp(name, "wav") == 0) {
        // A WAVE file's type carries its format tag: 1 PCM, 2 ADPCM, 3 floating point, ...
        return codec->codec_tag > 0 && codec->codec_tag <= 0xFFFF ? kTypeWaveFormat | codec->codec_tag : kTypeWave;
    }
    if (std::strcmp(name, "aiff") == 0) {
        return kTypeAiff;
    }
    // Any other codec has a number of its own, never one of a codec it is not.
    return kTypeOtherCodec + static_cast<std::uint32_t>(codec->codec_id - AV_CODEC_ID_FIRST_AUDIO);
}

}  // namespace tolvaro::engine::detail
