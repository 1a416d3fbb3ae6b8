// Engine life, handles, file and push streams, the mixer's volume, slides, levels and positions,
// played into SDL's disk driver and read back.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <set>

#include "engine_fixture.h"

namespace tolvaro::testing {
namespace {

using namespace engine;

TEST(EngineLife, InitFailsCleanlyWhenNoDeviceOpensAndWorksAfterwards) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/played.raw", 1);
    EXPECT_FALSE(init(-1, 48000));
    EXPECT_EQ(errorGetCode(), kErrorDriver);
    EXPECT_EQ(streamCreatePush(48000, 2, 0), 0u);
    EXPECT_EQ(errorGetCode(), kErrorInit);
    EXPECT_FALSE(free());

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(init(-1, 48000));

    TempDir dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir.path() / "out.raw").c_str(), 1);
    ASSERT_TRUE(init(-1, 48000));
    EXPECT_FALSE(init(-1, 48000));
    EXPECT_EQ(errorGetCode(), kErrorAlready);
    EXPECT_TRUE(free());
}

class CoreTest : public EngineTest {};

TEST_F(CoreTest, FreeingTheEngineFreesEveryChannelWithItsNotification) {
    const std::string tone = makeTone("tone.mp3", 440, 1.0);
    const Channel file = streamCreateFile(tone, kSampleLoop);
    const Channel push = streamCreatePush(48000, 2, kStreamAutoFree);
    ASSERT_NE(file, 0u);
    ASSERT_NE(push, 0u);
    SyncRecorder syncs;
    syncs.watch(file, kSyncFree);
    syncs.watch(push, kSyncFree);
    ASSERT_TRUE(channelPlay(file, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    ASSERT_TRUE(free());
    EXPECT_EQ(syncs.count(kSyncFree), 2u);
    ASSERT_TRUE(init(-1, 48000));
    EXPECT_LT(channelGetDevice(file), 0);
    EXPECT_LT(channelGetDevice(push), 0);
}

TEST_F(CoreTest, StaleHandlesStayInvalidAndAreNotReusedSoon) {
    std::set<Channel> seen;
    std::vector<Channel> freed;
    for (int i = 0; i < 3000; ++i) {
        const Channel ch = streamCreatePush(48000, 2, 0);
        ASSERT_NE(ch, 0u);
        EXPECT_GE(channelGetDevice(ch), 0);
        EXPECT_TRUE(seen.insert(ch).second) << "handle " << ch << " came back";
        ASSERT_TRUE(streamFree(ch));
        freed.push_back(ch);
    }
    for (Channel ch : freed) {
        EXPECT_LT(channelGetDevice(ch), 0);
    }
    EXPECT_EQ(channelIsActive(freed.front()), kStopped);
    EXPECT_FALSE(channelPlay(freed.back(), false));
    EXPECT_EQ(errorGetCode(), kErrorHandle);
    EXPECT_LT(channelGetDevice(0), 0);
}

TEST_F(CoreTest, LoopingFileStreamPlaysWithLevelsPositionsAndInformation) {
    const std::string tone = makeTone("loop.mp3", 500, 0.5);
    const Channel ch = streamCreateFile(tone, kSampleLoop | kSampleFloat);
    ASSERT_NE(ch, 0u);
    ChannelInfo info;
    ASSERT_TRUE(channelGetInfo(ch, &info));
    EXPECT_EQ(info.ctype, kTypeMp3);
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.flags, kSampleLoop | kSampleFloat);
    EXPECT_EQ(channelIsActive(ch), kStopped);

    const std::int64_t startFrame = outputPosition();
    ASSERT_TRUE(channelPlay(ch, false));
    EXPECT_EQ(channelIsActive(ch), kPlaying);
    std::uint32_t level = 0;
    ASSERT_TRUE(waitFor([&] { return (level = channelGetLevel(ch)) != 0; }, 2.0));
    const auto left = level & 0xFFFF;
    const auto right = level >> 16;
    EXPECT_NEAR(left, 16384, 3000);  // a tone at half of full scale
    EXPECT_NEAR(right, 16384, 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // Three times the file's length: it looped.
    const std::int64_t position = channelGetPosition(ch, kPosByte);
    const double seconds = channelBytes2Seconds(ch, position);
    EXPECT_GT(seconds, 1.3);
    EXPECT_LT(seconds, 2.5);
    EXPECT_GE(channelGetPosition(ch, kPosDecode), position);
    EXPECT_EQ(channelSeconds2Bytes(ch, 1.0), 48000 * 8);
    EXPECT_EQ(channelIsActive(ch), kPlaying);

    ASSERT_TRUE(channelPause(ch));
    EXPECT_EQ(channelIsActive(ch), kPaused);
    EXPECT_EQ(channelGetLevel(ch), 0xFFFFFFFFu);
    free();
    const StereoAudio audio = played();
    const std::size_t from = static_cast<std::size_t>(startFrame) + audio.framesOf(1.1);
    EXPECT_NEAR(toneFrequency(audio, from, audio.framesOf(0.3)), 500.0, 10.0);
    ASSERT_TRUE(init(-1, 48000));
}

TEST_F(CoreTest, VolumeSlidesReplaceEachOtherAndASlideToMinusOneEndsInAFree) {
    const std::string tone = makeTone("slide.mp3", 600, 1.0);
    const Channel ch = streamCreateFile(tone, kSampleLoop | kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncFree);
    ASSERT_TRUE(channelSetAttribute(ch, kAttribVolume, 0.0f));
    ASSERT_TRUE(channelPlay(ch, false));

    // A long slide down, replaced by a short one up: the second one wins.
    ASSERT_TRUE(channelSlideAttribute(ch, kAttribVolume, 1.0f, 200));
    EXPECT_TRUE(channelIsSliding(ch, kAttribVolume));
    ASSERT_TRUE(waitFor([&] { return !channelIsSliding(ch, kAttribVolume); }, 2.0));
    float volume = -5.0f;
    ASSERT_TRUE(channelGetAttribute(ch, kAttribVolume, &volume));
    EXPECT_FLOAT_EQ(volume, 1.0f);
    ASSERT_TRUE(channelSlideAttribute(ch, kAttribVolume, 0.0f, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(channelGetAttribute(ch, kAttribVolume, &volume));
    EXPECT_GT(volume, 0.8f);
    EXPECT_LT(volume, 1.0f);
    ASSERT_TRUE(channelSlideAttribute(ch, kAttribVolume, 1.0f, 100));
    ASSERT_TRUE(waitFor([&] { return !channelIsSliding(ch, kAttribVolume); }, 2.0));
    ASSERT_TRUE(channelGetAttribute(ch, kAttribVolume, &volume));
    EXPECT_FLOAT_EQ(volume, 1.0f);

    const std::int64_t fadeStart = outputPosition();
    ASSERT_TRUE(channelSlideAttribute(ch, kAttribVolume, -1.0f, 400));
    EXPECT_EQ(channelIsActive(ch), kPlaying);
    ASSERT_TRUE(syncs.waitCount(kSyncFree, 1, 3.0));
    EXPECT_LT(channelGetDevice(ch), 0);
    const std::int64_t freedAt = syncs.events().front().outputFrame;
    EXPECT_GE(freedAt - fadeStart, 48000 * 4 / 10);
    EXPECT_LT(freedAt - fadeStart, 48000 * 8 / 10);

    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    free();
    const StereoAudio audio = played();
    const auto start = static_cast<std::size_t>(fadeStart);
    // Loud before the fade, half way down in its middle, silent after it.
    EXPECT_GT(peakLevel(audio, start - audio.framesOf(0.2), audio.framesOf(0.2)), 0.4f);
    const float middle = peakLevel(audio, start + audio.framesOf(0.18), audio.framesOf(0.04));
    EXPECT_GT(middle, 0.1f);
    EXPECT_LT(middle, 0.4f);
    EXPECT_EQ(peakLevel(audio, start + audio.framesOf(0.45), audio.framesOf(0.3)), 0.0f);
    ASSERT_TRUE(init(-1, 48000));
}

// A slide to -1 stops an auto-free channel, and the dispatcher frees it a moment later: a play in
// that moment must not bring it back (it would play on, never freed, beside the next station).
TEST_F(CoreTest, AnAutoFreeChannelStoppedByItsSlideCannotBePlayedAgain) {
    const std::string tone = makeTone("again.mp3", 500, 1.0);
    for (int round = 0; round < 5; ++round) {
        const Channel ch = streamCreateFile(tone, kSampleLoop | kStreamAutoFree);
        ASSERT_NE(ch, 0u);
        ASSERT_TRUE(channelPlay(ch, false));
        ASSERT_TRUE(channelSlideAttribute(ch, kAttribVolume, -1.0f, 50));
        // Plays again and again through the end of the slide, as fast as a caller can.
        const auto start = std::chrono::steady_clock::now();
        while (channelGetDevice(ch) >= 0 && secondsSince(start) < 2.0) {
            channelPlay(ch, false);
        }
        EXPECT_LT(channelGetDevice(ch), 0) << "round " << round << ": the stopped channel played on";
        streamFree(ch);
    }
}

TEST_F(CoreTest, UserDataIsKeptPerChannelAndStartsAsZeros) {
    const Channel a = streamCreatePush(48000, 2, 0);
    const Channel b = streamCreatePush(48000, 2, 0);
    UserData data{};
    data.fill(0xAB);
    ASSERT_TRUE(channelGetUserData(a, &data));
    EXPECT_EQ(data, UserData{});
    UserData mine{};
    for (std::size_t i = 0; i < mine.size(); ++i) {
        mine[i] = static_cast<std::uint8_t>(i + 1);
    }
    ASSERT_TRUE(channelSetUserData(a, mine));
    ASSERT_TRUE(channelGetUserData(a, &data));
    EXPECT_EQ(data, mine);
    ASSERT_TRUE(channelGetUserData(b, &data));
    EXPECT_EQ(data, UserData{});
    streamFree(a);
    EXPECT_FALSE(channelGetUserData(a, &data));
}

TEST_F(CoreTest, StoppingAnAutoFreeChannelFreesIt) {
    const Channel ch = streamCreatePush(48000, 2, kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncFree);
    ASSERT_TRUE(channelStop(ch));
    EXPECT_EQ(syncs.count(kSyncFree), 1u);
    EXPECT_LT(channelGetDevice(ch), 0);
}

TEST_F(CoreTest, GlobalStreamVolumeScalesEveryStreamButNotTheLevels) {
    const std::string tone = makeTone("gvol.mp3", 700, 1.0);
    const Channel ch = streamCreateFile(tone, kSampleLoop);
    ASSERT_NE(ch, 0u);
    ASSERT_TRUE(setConfig(kConfigGlobalStreamVolume, 2500));
    EXPECT_EQ(getConfig(kConfigGlobalStreamVolume), 2500);
    const std::int64_t start = outputPosition();
    ASSERT_TRUE(channelPlay(ch, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(channelGetLevel(ch) & 0xFFFF, 16384, 3000);
    free();
    const StereoAudio audio = played();
    EXPECT_NEAR(peakLevel(audio, static_cast<std::size_t>(start) + audio.framesOf(0.2), audio.framesOf(0.2)), 0.125f, 0.03f);
    ASSERT_TRUE(init(-1, 48000));
}

// A mono source is the same signal on both sides, not a centre speaker 3 dB down: a mono
// station plays as loud as a stereo one and can light the overload lamps.
TEST_F(CoreTest, MonoSourcesPlayAndMeterAtFullLevel) {
    const std::string tone = makeTone("mono.wav", 600, 1.0, "-ac 1");
    const Channel ch = streamCreateFile(tone, kSampleLoop);
    ASSERT_NE(ch, 0u);
    ChannelInfo info;
    ASSERT_TRUE(channelGetInfo(ch, &info));
    EXPECT_EQ(info.chans, 1u);
    const std::int64_t start = outputPosition();
    ASSERT_TRUE(channelPlay(ch, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::uint32_t level = channelGetLevel(ch);
    EXPECT_NEAR(level & 0xFFFF, 16384, 700);
    EXPECT_NEAR(level >> 16, 16384, 700);
    free();
    const StereoAudio audio = played();
    const std::size_t from = static_cast<std::size_t>(start) + audio.framesOf(0.15);
    EXPECT_NEAR(peakLevel(audio, from, audio.framesOf(0.2), 0), 0.5f, 0.02f);
    EXPECT_NEAR(peakLevel(audio, from, audio.framesOf(0.2), 1), 0.5f, 0.02f);
    ASSERT_TRUE(init(-1, 48000));
}

// A WAVE file reports its format tag; a codec outside the known table reports a number of its
// own, never the type of another format.
TEST_F(CoreTest, ChannelTypesNameTheirOwnCodec) {
    const struct {
        const char* file;
        const char* codec;
        std::uint32_t type;  // 0: not in the table, checked below
    } cases[] = {
        {"pcm.wav", "pcm_s16le", kTypeWavePcm},
        {"adpcm.wav", "adpcm_ms", kTypeWaveAdpcm},
        {"float.wav", "pcm_f32le", kTypeWaveFloat},
        {"ima.wav", "adpcm_ima_wav", 0x50011},
        {"packed.wv", "wavpack", 0},
        {"true.tta", "tta", 0},
    };
    std::set<std::uint32_t> others;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = makeTone(c.file, 440, 0.3, std::string("-c:a ") + c.codec);
        ASSERT_FALSE(path.empty());
        const Channel ch = streamCreateFile(path, 0);
        ASSERT_NE(ch, 0u) << errorGetCode();
        ChannelInfo info;
        ASSERT_TRUE(channelGetInfo(ch, &info));
        if (c.type != 0) {
            EXPECT_EQ(info.ctype, c.type);
        } else {
            for (std::uint32_t known : {kTypeWave, kTypeWavePcm, kTypeWaveFloat, kTypeStream, kTypeMp3, kTypeAiff}) {
                EXPECT_NE(info.ctype, known);
            }
            EXPECT_TRUE(others.insert(info.ctype).second) << "two codecs share " << info.ctype;
        }
        streamFree(ch);
    }
}

// A free waits for the sync callbacks that are running, and no sync runs once the free sync
// has begun; a sync set while the channel is being freed is refused, not silently dropped.
TEST_F(CoreTest, NoSyncRunsAfterTheFreeSyncAndNoneIsSetDuringIt) {
    struct Log {
        std::mutex mutex;
        std::vector<std::string> events;
        void add(const std::string& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
        }
    } log;
    const std::string tone = makeTone("order.mp3", 440, 1.0);
    const Channel ch = streamCreateFile(tone, kSampleLoop);
    ASSERT_NE(ch, 0u);
    auto slowPosition = [](Sync, Channel, std::uint32_t, void* user) {
        auto* l = static_cast<Log*>(user);
        l->add("position begins");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        l->add("position ends");
    };
    auto onFree = [](Sync, Channel channel, std::uint32_t, void* user) {
        auto* l = static_cast<Log*>(user);
        l->add("free");
        const Sync late = channelSetSync(channel, kSyncOnetime | kSyncPosition, 0,
                                         [](Sync, Channel, std::uint32_t, void*) {}, nullptr);
        l->add(late == 0 ? "late sync refused" : "late sync accepted");
    };
    ASSERT_NE(channelSetSync(ch, kSyncOnetime | kSyncPosition, 4800 * 8, slowPosition, &log), 0u);
    ASSERT_NE(channelSetSync(ch, kSyncFree, 0, onFree, &log), 0u);
    ASSERT_TRUE(channelPlay(ch, false));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(log.mutex);
        return !log.events.empty();
    }, 3.0));
    ASSERT_TRUE(streamFree(ch));  // while the position sync is still running
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.events, (std::vector<std::string>{"position begins", "position ends", "free", "late sync refused"}));
}

// Syncs set from another thread while the channel is freed: each one is either refused or
// called with the free, never accepted and then lost.
TEST_F(CoreTest, ASyncSetDuringAFreeIsRefusedOrFires) {
    struct Count {
        std::atomic<int> accepted{0};
        std::atomic<int> fired{0};
    };
    for (int round = 0; round < 300; ++round) {
        const Channel ch = streamCreatePush(48000, 2, 0);
        ASSERT_NE(ch, 0u);
        Count count;
        std::atomic<bool> go{false};
        std::thread setter([&] {
            while (!go.load()) {
            }
            for (;;) {
                const Sync s = channelSetSync(ch, kSyncFree, 0,
                    [](Sync, Channel, std::uint32_t, void* user) { static_cast<Count*>(user)->fired.fetch_add(1); }, &count);
                if (s == 0) {
                    break;
                }
                count.accepted.fetch_add(1);
            }
        });
        go.store(true);
        std::this_thread::sleep_for(std::chrono::microseconds(50 + round % 7 * 20));
        streamFree(ch);
        setter.join();
        ASSERT_EQ(count.fired.load(), count.accepted.load()) << "round " << round;
    }
}

// 16-bit stereo 48 kHz sine for the push tests.
std::string pcmTone(int freq, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * 48000);
    std::string out(frames * 4, '\0');
    for (std::size_t i = 0; i < frames; ++i) {
        const auto s = static_cast<std::int16_t>(std::lround(16000.0 * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / 48000.0)));
        std::memcpy(&out[i * 4], &s, 2);
        std::memcpy(&out[i * 4 + 2], &s, 2);
    }
    return out;
}

TEST_F(CoreTest, PushStreamPlaysStallsWhenStarvedAndStopsAtItsEnd) {
    const Channel ch = streamCreatePush(48000, 2, kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    ChannelInfo info;
    ASSERT_TRUE(channelGetInfo(ch, &info));
    EXPECT_EQ(info.ctype, kTypeStream);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncFree);
    ASSERT_TRUE(channelPlay(ch, false));
    EXPECT_EQ(channelIsActive(ch), kStalled);  // nothing queued yet

    const std::string pcm = pcmTone(800, 0.3);
    const std::int64_t start = outputPosition();
    // Odd block sizes: frames split between two calls must survive.
    for (std::size_t at = 0; at < pcm.size(); at += 4095) {
        const std::size_t n = std::min<std::size_t>(4095, pcm.size() - at);
        EXPECT_GE(streamPutData(ch, pcm.data() + at, static_cast<std::uint32_t>(n)), 0);
    }
    EXPECT_TRUE(waitFor([&] { return channelIsActive(ch) == kPlaying; }, 1.0));
    EXPECT_TRUE(waitFor([&] { return channelIsActive(ch) == kStalled; }, 2.0));
    EXPECT_TRUE(waitFor([&] { return syncs.count(kSyncFree) == 0; }, 0.2));

    EXPECT_GE(streamPutData(ch, pcm.data(), static_cast<std::uint32_t>(pcm.size()) | kStreamEnd), 0);
    ASSERT_TRUE(syncs.waitCount(kSyncFree, 1, 3.0));
    EXPECT_LT(streamPutData(ch, pcm.data(), 4), 0);
    free();
    const StereoAudio audio = played();
    const std::size_t sound = firstSoundFrame(audio, 0.05f, static_cast<std::size_t>(start));
    EXPECT_NEAR(toneFrequency(audio, sound + audio.framesOf(0.05), audio.framesOf(0.2)), 800.0, 10.0);
    ASSERT_TRUE(init(-1, 48000));
}

TEST_F(CoreTest, PushQueueIsBoundedPacesThePlayingWriterAndReportsDroppedData) {
    const Channel ch = streamCreatePush(44100, 1, 0);  // converted to 48 kHz stereo on the way in
    ASSERT_NE(ch, 0u);
    std::string block(4096, '\0');
    long queued = 0;
    int dropped = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 400; ++i) {  // 8 s of sound into a channel that does not play
        const long result = streamPutData(ch, block.data(), static_cast<std::uint32_t>(block.size()));
        if (result < 0) {
            EXPECT_EQ(errorGetCode(), kErrorNotAvail);
            ++dropped;
        } else {
            queued = result;
        }
    }
    EXPECT_LT(secondsSince(start), 1.0);  // nobody plays it: nothing to wait for
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, 44100 * 2);  // under a second of input
    EXPECT_GT(dropped, 300);

    // While it plays, a writer faster than real time is held back to the pace of the output and
    // loses nothing; what stays queued (all of it delays a video's sound behind its picture) is
    // soon no more than a resume needs (a mixer block and 100 ms) and a video frame's 40 ms, not
    // the whole queue.
    ASSERT_TRUE(channelPlay(ch, false));
    const auto playStart = std::chrono::steady_clock::now();
    long mostQueued = 0;
    for (int i = 0; i < 60; ++i) {  // 60 * 2048 frames = 2.8 s at 44.1 kHz
        const long result = streamPutData(ch, block.data(), static_cast<std::uint32_t>(block.size()));
        ASSERT_GE(result, 0);
        if (secondsSince(playStart) > 1.0) {
            mostQueued = std::max(mostQueued, result);
        }
    }
    EXPECT_GT(secondsSince(playStart), 2.0);
    EXPECT_GT(mostQueued, 0);
    EXPECT_LT(mostQueued, 44100 * 2 / 5);  // under 0.2 s of input
}

TEST_F(CoreTest, FreeingAPushStreamEndsAPutThatWaitsForRoom) {
    const Channel ch = streamCreatePush(48000, 2, 0);
    ASSERT_TRUE(channelPlay(ch, false));
    const std::string pcm = pcmTone(400, 3.0);  // far more than the queue holds
    std::atomic<long> result{0};
    std::atomic<int> code{kOk};
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        result = streamPutData(ch, pcm.data(), static_cast<std::uint32_t>(pcm.size()));
        code = errorGetCode();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(returned.load()) << "the put must wait while the channel plays";
    const auto freed = std::chrono::steady_clock::now();
    ASSERT_TRUE(streamFree(ch));
    EXPECT_TRUE(waitFor([&] { return returned.load(); }, 0.2));
    writer.join();
    EXPECT_LT(secondsSince(freed), 0.2);
    EXPECT_LT(result.load(), 0);
    EXPECT_EQ(code.load(), kErrorHandle);
}

// A video player hands its sound over one picture's worth at a time: 40 ms every 40 ms. The
// mixer takes 1024 frames per block, so a stream that resumed as soon as one burst had arrived
// would run dry before the next burst, over and over.
TEST_F(CoreTest, PushStreamFedInVideoFrameBurstsNeverStallsOnceStarted) {
    const Channel ch = streamCreatePush(48000, 2, kStreamAutoFree);
    std::atomic<int> stalls{0};
    std::atomic<bool> started{false};
    struct Counter {
        Channel ch;
        std::atomic<int>* stalls;
        std::atomic<bool>* started;
    } counter{ch, &stalls, &started};
    setActivityListener(
        [](Channel c, Activity now, void* user) {
            auto* k = static_cast<Counter*>(user);
            if (c != k->ch) {
                return;
            }
            if (now == kPlaying) {
                k->started->store(true);
            } else if (now == kStalled && k->started->load()) {
                k->stalls->fetch_add(1);
            }
        },
        &counter);
    ASSERT_TRUE(channelPlay(ch, false));
    const std::string burst = pcmTone(600, 0.04);  // 1920 frames
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {  // 8 s at 25 bursts per second, on an absolute schedule
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * i));
        ASSERT_GE(streamPutData(ch, burst.data(), static_cast<std::uint32_t>(burst.size())), 0);
    }
    EXPECT_TRUE(started.load());
    EXPECT_EQ(channelIsActive(ch), kPlaying);
    setActivityListener(nullptr, nullptr);
    EXPECT_EQ(stalls.load(), 0);
}

// Threads that free channels (the video bridge ends its own stream) may do so while the program
// shuts the engine down; the device they wait on must not change under them.
TEST_F(CoreTest, ChannelsFreedOnOtherThreadsDuringShutdownAreSafe) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                const Channel ch = streamCreatePush(48000, 2, kStreamAutoFree);
                channelPlay(ch, false);
                channelGetDevice(ch);
                streamFree(ch);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(free());
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_TRUE(init(-1, 48000));
}

struct ActivityLog {
    std::mutex mutex;
    std::vector<Activity> states;  // of the watched channel, repeats folded
    Channel watched = 0;
    bool saw(Activity a) {
        std::lock_guard lock(mutex);
        return !states.empty() && states.back() == a;
    }
};

void onActivity(Channel channel, Activity now, void* user) {
    auto* log = static_cast<ActivityLog*>(user);
    std::lock_guard lock(log->mutex);
    if (channel == log->watched && (log->states.empty() || log->states.back() != now)) {
        log->states.push_back(now);
    }
}

TEST_F(CoreTest, ActivityListenerHearsPlayStallAndStop) {
    ActivityLog log;
    const Channel ch = streamCreatePush(48000, 2, kStreamAutoFree);
    log.watched = ch;
    setActivityListener(onActivity, &log);
    ASSERT_TRUE(channelPlay(ch, false));
    ASSERT_TRUE(waitFor([&] { return log.saw(kStalled); }, 1.0));
    const std::string pcm = pcmTone(300, 0.2);
    streamPutData(ch, pcm.data(), static_cast<std::uint32_t>(pcm.size()));
    EXPECT_TRUE(waitFor([&] { return log.saw(kPlaying); }, 1.0));
    EXPECT_TRUE(waitFor([&] { return log.saw(kStalled); }, 1.0));
    channelStop(ch);
    EXPECT_TRUE(log.saw(kStopped));
    setActivityListener(nullptr, nullptr);
    const std::vector<Activity> expected{kStalled, kPlaying, kStalled, kStopped};
    EXPECT_EQ(log.states, expected);
}

}  // namespace
}  // namespace tolvaro::testing
