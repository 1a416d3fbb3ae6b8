// The audio bridge: PCM written into the channel's FIFO reaches the engine's output at the pace of
// the output, the free ends the bridge at once, and a real player writing its sound there plays
// through the engine and leaves nothing behind when its channel is freed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <thread>

#include "video/audio_bridge.h"
#include "video/bootstrap.h"
#include "support/thread_slots.h"
#include "video/mpv_calls.h"
#include "video/player_options.h"
#include "video/players.h"
#include "video_test_support.h"

namespace tolvaro::testing {
namespace {

using namespace video;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string pcm(int freq, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * 48000);
    std::string out(frames * 4, '\0');
    for (std::size_t i = 0; i < frames; ++i) {
        const auto s = static_cast<std::int16_t>(
            std::lround(16000.0 * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / 48000.0)));
        std::memcpy(&out[i * 4], &s, 2);
        std::memcpy(&out[i * 4 + 2], &s, 2);
    }
    return out;
}

// Writes everything into the FIFO as fast as it is taken, as a player's sound output does.
void writeAll(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, std::min<std::size_t>(8192, bytes.size() - at));
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

class BridgeTest : public VideoTest {
protected:
    // A playing push stream with a bridge on it, as a video start makes them.
    std::shared_ptr<AudioBridge> startBridge() {
        channel = engine::streamCreatePush(48000, 2, engine::kStreamAutoFree);
        EXPECT_TRUE(engine::channelPlay(channel, false));
        auto bridge = AudioBridge::Open(channel);
        if (!bridge) {
            ADD_FAILURE() << "no bridge";
            return nullptr;
        }
        EXPECT_NE(engine::channelSetSync(channel, engine::kSyncFree, 0, PipeFreeSync,
                                         new std::shared_ptr<AudioBridge>(bridge)), 0u);
        StartWorkerThread([bridge] { bridge->run(); });
        return bridge;
    }

    void TearDown() override {
        // Each test has a runtime folder of its own.
        RemoveBridgeFolder();
        VideoTest::TearDown();
    }

    engine::Channel channel = 0;
};

TEST_F(BridgeTest, WrittenSoundPlaysAtTheOutputsPaceAcrossAReopenedWriter) {
    auto bridge = startBridge();
    ASSERT_TRUE(bridge);
    struct stat info {};
    ASSERT_EQ(stat(bridge->path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::int64_t start = engine::outputPosition();
    const auto began = std::chrono::steady_clock::now();
    writeAll(bridge->path(), pcm(700, 2.0));
    // Two seconds of sound cannot be taken faster than the output plays them (less what the
    // FIFO and the stream's queue hold).
    EXPECT_GT(secondsSince(began), 1.2);
    // The writer closes and opens again, as a player does when its sound format changes.
    writeAll(bridge->path(), pcm(1100, 1.0));
    std::this_thread::sleep_for(700ms);

    ASSERT_TRUE(engine::streamFree(channel));
    bridge->playerGone();
    ASSERT_TRUE(waitFor([] { return RunningBridges() == 0; }, 1.0));
    engine::free();
    const StereoAudio audio = played();
    const std::size_t sound = firstSoundFrame(audio, 0.05f, static_cast<std::size_t>(start));
    EXPECT_NEAR(toneFrequency(audio, sound + audio.framesOf(0.2), audio.framesOf(1.0)), 700.0, 10.0);
    EXPECT_NEAR(toneFrequency(audio, sound + audio.framesOf(2.3), audio.framesOf(0.5)), 1100.0, 15.0);
    ASSERT_TRUE(engine::init(-1, 48000));
}

TEST_F(BridgeTest, FreeingTheChannelEndsABridgeThatWaitsForItsWriter) {
    auto bridge = startBridge();
    ASSERT_TRUE(bridge);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(RunningBridges(), 1);
    const std::string path = bridge->path();
    const auto freed = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine::streamFree(channel));
    bridge->playerGone();  // what the player's destruction tells it
    bridge.reset();
    ASSERT_TRUE(waitFor([] { return RunningBridges() == 0; }, 1.0));
    EXPECT_LT(secondsSince(freed), 0.1);
    EXPECT_FALSE(fs::exists(path));
    const std::string log = debugLog();
    const std::string handle = std::to_string(static_cast<std::int32_t>(channel));
    EXPECT_EQ(countOf(log, " - Run AudioPipeIn handle=" + handle), 1u);
    EXPECT_EQ(countOf(log, " - Exit AudioPipeIn handle=" + handle), 1u);
}

// An audio-only medium would be written as fast as it decodes (twenty seconds in one): the
// bridge holds the player to the pace of the output, the sound plays, and the channel's free
// destroys the player off the engine's threads and ends the bridge.
TEST_F(BridgeTest, APlayerWritesItsSoundThroughTheBridgeAndGoesWithItsChannel) {
    const std::string file = makeTone("song.mp3", 900, 12.0);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(init_libmpv());
    ASSERT_TRUE(LoadMpvLibrary(ChosenMpvLibrary()));
    auto bridge = startBridge();
    ASSERT_TRUE(bridge);
    PrepareProcessForMpv();
    mpv_handle* player = Mpv()->create();
    ASSERT_NE(player, nullptr);
    SetOptions(player, kStageA);
    SetOptions(player, kNoScripts);
    MPVSetPropertyString(player, "vo", "null");
    ASSERT_EQ(Mpv()->initialize(player), 0);
    SetOptions(player, kStageBBeforeFile);
    MPVSetPropertyString(player, kPcmFileOption, bridge->path());
    SetOptions(player, kStageBAfterFile);
    const std::uint32_t number = AddPlayer(player, bridge);
    ASSERT_NE(engine::channelSetSync(channel, engine::kSyncFree, 0, MPVFreeSync,
                                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(number))), 0u);
    const std::int64_t start = engine::outputPosition();
    ASSERT_TRUE(MPVCommand(player, {"loadfile", file}));

    const auto position = [&] {
        auto held = FindPlayer(number);
        std::lock_guard use(held->mutex);
        return MPVGetPropertyDouble(held->handle, "time-pos");
    };
    // Past the player's own burst (it fills its output buffer first), it is held near the output's
    // pace: unheld, it would decode the whole twelve seconds within the first one. The bounds
    // leave room for the player's own read-ahead, which comes in uneven steps.
    std::this_thread::sleep_for(2500ms);
    const double early = position();
    std::this_thread::sleep_for(2000ms);
    const double later = position();
    EXPECT_GT(later - early, 1.5);
    EXPECT_LT(later - early, 5.0) << "the player runs ahead of the output (" << early << " s, then " << later
                                  << " s)";
    EXPECT_LT(later, 10.0) << "the player runs ahead of the output";
    EXPECT_EQ(engine::channelIsActive(channel), engine::kPlaying);

    bridge.reset();
    ASSERT_TRUE(engine::streamFree(channel));
    EXPECT_FALSE(FindPlayer(number));
    EXPECT_TRUE(WaitForPlayerReaper(5.0));
    EXPECT_EQ(PlayerCount(), 0u);
    ASSERT_TRUE(waitFor([] { return RunningBridges() == 0; }, 2.0));
    engine::free();
    const StereoAudio audio = played();
    const std::size_t sound = firstSoundFrame(audio, 0.05f, static_cast<std::size_t>(start));
    EXPECT_NEAR(toneFrequency(audio, sound + audio.framesOf(0.3), audio.framesOf(1.0)), 900.0, 10.0);
    ASSERT_TRUE(engine::init(-1, 48000));
}

}  // namespace
}  // namespace tolvaro::testing
