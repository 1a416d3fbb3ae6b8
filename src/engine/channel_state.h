// Internal: the state of one channel, shared by the API (any thread), its producer thread (decoder
// or push caller), the mixer (audio callback) and the dispatcher thread. Everything the audio
// callback touches is atomic or mixer-private; the mutexes here are never taken by the callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/frame_ring.h"

namespace tolvaro::engine {

inline constexpr int kOutputRate = 48000;
inline constexpr int kOutputBytesPerFrame = 8;  // float stereo

enum class ChannelKind { Push, File, Network };

struct SyncEntry {
    Sync handle = 0;
    std::uint32_t type = 0;  // without the one-time flag
    bool onetime = false;
    std::uint64_t param = 0;
    SyncProc proc = nullptr;
    void* user = nullptr;
};

// A point of the decoded sound where a sync of `type` fires once it is heard (a new Ogg link, a
// new segment): the demuxer meets these up to a ring's length before the listener does.
struct PlayoutMark {
    std::uint64_t frame = 0;  // frames written to the ring before the point
    std::uint32_t type = 0;
};

// Volume commands from the API to the mixer, published as a seqlock: the writer (under
// apiMutex) bumps seq to odd, writes, bumps to even; the mixer retries on the next block when
// it saw an odd or changed seq.
enum class VolumeCommandKind : int { None = 0, Set = 1, Slide = 2 };

struct VolumeCommand {
    std::atomic<std::uint32_t> seq{0};
    std::atomic<int> kind{0};
    std::atomic<float> target{1.0f};
    std::atomic<std::uint32_t> frames{0};
};

// What only the mixer reads and writes.
struct MixerPrivate {
    std::uint32_t seenSeq = 0;
    bool sliding = false;
    float slideFrom = 0.0f;
    float slideTo = 0.0f;
    std::uint64_t slideTotal = 0;
    std::uint64_t slideDone = 0;
};

class Producer;
struct PushFeed;

struct ChannelState {
    ChannelState(ChannelKind kindIn, std::uint32_t flagsIn, std::size_t ringFrames)
        : kind(kindIn), flags(flagsIn), ring(ringFrames) {}

    const ChannelKind kind;
    const std::uint32_t flags;
    Channel handle = 0;
    int mixIndex = -1;

    FrameRing ring;
    // Frames the ring must hold before playback starts or resumes after running dry.
    std::atomic<std::uint32_t> startFrames{0};

    std::atomic<int> state{kStopped};     // kStopped / kPlaying / kPaused, set by the API and the mixer
    std::atomic<bool> stalled{false};     // the mixer waits for data (playing but starved)
    std::atomic<bool> producerDone{false};  // no more data will come (end, failure, end flag)
    std::atomic<bool> ended{false};       // the mixer played everything after producerDone
    std::atomic<bool> autoStopped{false}; // the mixer stopped it (end of data, slide to -1)
    std::atomic<bool> workerFinished{false};
    std::atomic<bool> freeing{false};
    std::atomic<bool> abort{false};       // tells the producer thread to finish

    std::atomic<float> volume{1.0f};      // current volume attribute (the mixer moves it while sliding)
    std::atomic<bool> sliding{false};
    VolumeCommand volumeCommand;
    MixerPrivate mix;

    std::atomic<std::uint32_t> level{0};
    std::atomic<std::int64_t> nextSyncFrame{std::numeric_limits<std::int64_t>::max()};

    // Producer wake-up: the mixer bumps consumedTick after reading and notifies once the ring
    // has the space the waiting producer asked for (producerWants frames; 0: nobody waits), so
    // that a decoder sleeps through the blocks that would not let it write a batch.
    std::atomic<std::uint32_t> consumedTick{0};
    std::atomic<std::size_t> producerWants{0};

    // Network bookkeeping, written by the producer.
    std::atomic<std::int64_t> downloaded{0};   // payload bytes received
    std::atomic<std::int64_t> consumedBytes{0};  // payload bytes the demuxer has taken
    std::atomic<std::int64_t> totalBytes{-1};    // size of a file, -1 for a live stream
    std::atomic<float> bitrate{0.0f};            // kbit/s

    std::mutex apiMutex;  // serialises API writers of volume commands and play/stop
    std::mutex infoMutex;
    ChannelInfo info;
    ChannelTags tags;
    UserData user{};

    std::mutex syncMutex;
    std::vector<SyncEntry> syncs;
    std::vector<PlayoutMark> marks;
    // Once the free sync has begun no sync is set or called any more; a free waits for the
    // callbacks that are running (syncsRunning) to return first. All under syncMutex.
    bool syncsClosed = false;
    int syncsRunning = 0;
    std::condition_variable syncsIdle;

    std::thread worker;
    std::shared_ptr<PushFeed> push;  // push streams only

    std::mutex reportMutex;  // orders the activity reports of the dispatcher and of a free
    int reportedActivity = kStopped;  // last state told to the activity listener
};

using ChannelPtr = std::shared_ptr<ChannelState>;

// Producers fill a channel's ring on their own thread.
class Producer {
public:
    virtual ~Producer() = default;
    virtual void run(ChannelState& channel) = 0;
};

}  // namespace tolvaro::engine
