// Shared by the engine's integration tests: an engine playing into SDL's disk driver, a recorder
// for sync callbacks, media files made with ffmpeg, and waiting with a limit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "testing.h"
#include "wav.h"

namespace tolvaro::testing {

// Records sync callbacks (they run on engine threads) for the test thread.
class SyncRecorder {
public:
    struct Event {
        engine::Channel channel = 0;
        std::uint32_t type = 0;
        std::int64_t outputFrame = 0;  // where the device was when it fired
        std::string text;               // a title sync's title; a metadata sync's packet
    };

    SyncRecorder() = default;
    SyncRecorder(const SyncRecorder&) = delete;
    SyncRecorder& operator=(const SyncRecorder&) = delete;
    // A channel that outlives the recorder (a failed check, a stream the test leaves running)
    // must not call into it any more.
    ~SyncRecorder() {
        for (const auto& b : bindings_) {
            engine::channelRemoveSync(b->channel, b->sync);
        }
    }

    // Registers a sync of `type` on channel; every call is recorded.
    engine::Sync watch(engine::Channel channel, std::uint32_t type, std::uint64_t param = 0) {
        auto* entry = new Binding{this, type, {}, channel, 0};
        bindings_.emplace_back(entry);
        return entry->sync = engine::channelSetSync(channel, type, param, &SyncRecorder::proc, entry);
    }
    // A one-time position sync that records `text` when it fires.
    engine::Sync watchPosition(engine::Channel channel, std::int64_t position, const std::string& text) {
        auto* entry = new Binding{this, engine::kSyncPosition, text, channel, 0};
        bindings_.emplace_back(entry);
        return entry->sync = engine::channelSetSync(channel, engine::kSyncOnetime | engine::kSyncPosition,
                                                    static_cast<std::uint64_t>(position), &SyncRecorder::proc, entry);
    }

    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t count(std::uint32_t type) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                      [&](const Event& e) { return e.type == type; }));
    }
    bool waitCount(std::uint32_t type, std::size_t n, double seconds) {
        return waitFor([&] { return count(type) >= n; }, seconds);
    }

private:
    struct Binding {
        SyncRecorder* owner;
        std::uint32_t type;
        std::string text;
        engine::Channel channel;
        engine::Sync sync;
    };
    static void proc(engine::Sync, engine::Channel channel, std::uint32_t, void* user) {
        auto* b = static_cast<Binding*>(user);
        std::string text = b->text;
        if (b->type == engine::kSyncMeta) {
            engine::ChannelTags tags;  // what the packet was when it arrived
            engine::channelGetTags(channel, &tags);
            text = tags.icyPacket;
        }
        std::lock_guard lock(b->owner->mutex_);
        b->owner->events_.push_back({channel, b->type, engine::outputPosition(), std::move(text)});
    }

    std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<std::unique_ptr<Binding>> bindings_;
};


// The title inside the channel's latest in-stream title packet.
inline std::string icyTitle(engine::Channel ch) {
    engine::ChannelTags tags;
    engine::channelGetTags(ch, &tags);
    const std::string field = "StreamTitle='";
    const auto start = tags.icyPacket.find(field);
    const auto end = tags.icyPacket.rfind("';");
    if (start == std::string::npos || end == std::string::npos || end < start + field.size()) {
        return {};
    }
    return tags.icyPacket.substr(start + field.size(), end - start - field.size());
}

// Does what the player does on every metadata notification: reads the title and sets a one-time
// position sync at decode position + the play time of the downloaded but undecoded bytes
// (0.2 s when that is not a time from 0 to 5 s). Runs until `count` titles were shown or
// `seconds` passed.
inline void showTitlesInStep(engine::Channel ch, SyncRecorder& syncs, std::size_t count, double seconds) {
    using namespace engine;
    std::size_t handled = 0;
    const auto start = std::chrono::steady_clock::now();
    while (syncs.count(kSyncPosition) < count && secondsSince(start) < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (syncs.count(kSyncMeta) == handled) {
            continue;
        }
        handled = syncs.count(kSyncMeta);
        const std::string title = icyTitle(ch);
        const auto buffered =
            static_cast<double>(static_cast<std::int32_t>(streamGetFilePosition(ch, kFilePosBuffer))) / 1000.0;
        float bitrate = 0.0f;
        channelGetAttribute(ch, kAttribBitrate, &bitrate);
        double delay = buffered / (bitrate / 8.0);
        if (!(delay >= 0.0 && delay <= 5.0)) {
            delay = 0.2;
        }
        const std::int64_t at = channelGetPosition(ch, kPosDecode) + channelSeconds2Bytes(ch, delay);
        EXPECT_NE(syncs.watchPosition(ch, at, title), 0u);
    }
}

// How long after the output changed to a tone of `freq` a title was shown at output frame
// `shown`; nothing when the tone there is not a change (playback had just begun).
inline std::optional<double> titleLateness(const StereoAudio& audio, std::int64_t shownFrame, int freq) {
    const auto shown = static_cast<std::size_t>(shownFrame);
    const double after = toneFrequency(audio, shown + audio.framesOf(0.3), audio.framesOf(0.2));
    EXPECT_NEAR(after, freq, freq * 0.03) << "the tone after the title";
    std::size_t change = shown - std::min(shown, audio.framesOf(1.5));
    while (change < shown + audio.framesOf(1.0) &&
           std::fabs(toneFrequency(audio, change, audio.framesOf(0.03)) - freq) > freq * 0.05) {
        change += audio.framesOf(0.01);
    }
    const double before = toneFrequency(audio, change - std::min(change, audio.framesOf(0.3)), audio.framesOf(0.2));
    if (before == 0.0 || std::fabs(before - freq) < freq * 0.05) {
        return std::nullopt;
    }
    return (static_cast<double>(shown) - static_cast<double>(change)) / audio.rate;
}

// Every test starts a fresh engine that plays into a disk file of its own.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output().c_str(), 1);
        ASSERT_TRUE(engine::init(-1, 48000)) << engine::errorGetCode();
        engine::setConfig(engine::kConfigGlobalStreamVolume, 10000);
        engine::setConfig(engine::kConfigNetTimeout, 10000);
        engine::setConfig(engine::kConfigNetPlaylist, 2);
    }
    void TearDown() override { engine::free(); }

    std::string output() const { return (dir_.path() / "played.raw").string(); }
    StereoAudio played() const { return readDiskAudio(output()); }
    std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }

    // Makes a tone file with ffmpeg; `extra` goes before the output name.
    std::string makeTone(const std::string& name, int freq, double seconds, const std::string& extra = "") const {
        const std::string path = file(name).string();
        // A stereo sine at half of full scale on both channels.
        const std::string wave = "0.5*sin(2*PI*" + std::to_string(freq) + "*t)";
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i 'aevalsrc=" + wave +
                                    "|" + wave + ":s=44100:d=" + std::to_string(seconds) + "' " + extra + " '" +
                                    path + "'";
        return std::system(command.c_str()) == 0 ? path : std::string();
    }

    TempDir dir_;
};

}  // namespace tolvaro::testing
