// Shared by the engine's integration tests: an engine playing into SDL's disk driver, a recorder
// for sync callbacks, media files made with ffmpeg, and waiting with a limit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "testing.h"
#include "wav.h"

namespace tolvaro::testing {

// Polls `done` every 10 ms until it holds or `seconds` pass; returns its last value.
template <typename Condition>
bool waitFor(Condition done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Records sync callbacks (they run on engine threads) for the test thread.
class SyncRecorder {
public:
    struct Event {
        engine::Channel channel = 0;
        std::uint32_t type = 0;
        std::int64_t outputFrame = 0;  // where the device was when it fired
        std::string text;               // the title carried by a title sync
    };

    // Registers a sync of `type` on channel; every call is recorded.
    engine::Sync watch(engine::Channel channel, std::uint32_t type, std::uint64_t param = 0) {
        auto* entry = new Binding{this, type, {}};
        bindings_.emplace_back(entry);
        return engine::channelSetSync(channel, type, param, &SyncRecorder::proc, entry);
    }
    // A one-time position sync that records `text` when it fires.
    engine::Sync watchPosition(engine::Channel channel, std::int64_t position, const std::string& text) {
        auto* entry = new Binding{this, engine::kSyncPosition, text};
        bindings_.emplace_back(entry);
        return engine::channelSetSync(channel, engine::kSyncOnetime | engine::kSyncPosition,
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
    };
    static void proc(engine::Sync, engine::Channel channel, std::uint32_t, void* user) {
        auto* b = static_cast<Binding*>(user);
        std::lock_guard lock(b->owner->mutex_);
        b->owner->events_.push_back({channel, b->type, engine::outputPosition(), b->text});
    }

    std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<std::unique_ptr<Binding>> bindings_;
};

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
