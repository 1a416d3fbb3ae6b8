// A single-producer, single-consumer ring of stereo float frames. The producer is a decoder
// thread (or the caller of streamPutData); the consumer is the mixer in the audio callback.
// Lock-free and allocation-free after construction. The counters only grow, so they double as
// the channel's decode position (frames written) and play position (frames read).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolvaro::engine {

class FrameRing {
public:
    static constexpr int kChannels = 2;

    explicit FrameRing(std::size_t minFrames) {
        capacity_ = 1;
        while (capacity_ < minFrames) {
            capacity_ <<= 1;
        }
        data_ = std::make_unique<float[]>(capacity_ * kChannels);
    }

    std::size_t capacity() const { return capacity_; }
    std::uint64_t written() const { return written_.load(std::memory_order_acquire); }
    std::uint64_t read() const { return read_.load(std::memory_order_acquire); }
    std::size_t available() const { return static_cast<std::size_t>(written() - read()); }
    std::size_t space() const { return capacity_ - available(); }

    // Producer: copies up to `frames` frames, returns how many fit.
    std::size_t write(const float* frames, std::size_t count) {
        const std::uint64_t w = written_.load(std::memory_order_relaxed);
        const std::uint64_t r = read_.load(std::memory_order_acquire);
        count = std::min(count, capacity_ - static_cast<std::size_t>(w - r));
        const std::size_t at = static_cast<std::size_t>(w & (capacity_ - 1));
        const std::size_t first = std::min(count, capacity_ - at);
        std::copy_n(frames, first * kChannels, data_.get() + at * kChannels);
        std::copy_n(frames + first * kChannels, (count - first) * kChannels, data_.get());
        written_.store(w + count, std::memory_order_release);
        return count;
    }

    // Consumer: calls visit(const float* frames, count) for up to two contiguous spans covering
    // up to `count` frames, then releases them. Returns the frames consumed.
    template <typename Visit>
    std::size_t consume(std::size_t count, Visit&& visit) {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t w = written_.load(std::memory_order_acquire);
        count = std::min(count, static_cast<std::size_t>(w - r));
        const std::size_t at = static_cast<std::size_t>(r & (capacity_ - 1));
        const std::size_t first = std::min(count, capacity_ - at);
        if (first > 0) {
            visit(data_.get() + at * kChannels, first, std::size_t{0});
        }
        if (count > first) {
            visit(data_.get(), count - first, first);
        }
        read_.store(r + count, std::memory_order_release);
        return count;
    }

private:
    std::size_t capacity_;
    std::unique_ptr<float[]> data_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
};

}  // namespace tolvaro::engine
