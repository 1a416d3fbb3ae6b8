// The output at rest: while nothing can be heard the mixer does no work and a real device is
// closed; what makes a channel heard again wakes it, and the sound then starts whole. SDL's disk
// driver stays open through a rest, so its file shows the rest and the resume on one timeline.
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "engine_fixture.h"

namespace tolvaro::testing {
namespace {

using namespace engine;

constexpr double kRestWait = 4.0;  // the output rests after about a second of silence

// 16-bit stereo PCM at 48 kHz: a sine of `freq` at half of full scale, starting at its zero.
std::vector<std::int16_t> tonePcm(int freq, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * 48000);
    std::vector<std::int16_t> pcm(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = 0.5 * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / 48000.0);
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround(s * 32767.0));
    }
    return pcm;
}

// The largest step between neighbouring samples of either side over the span: a tone of 500 Hz
// at half of full scale moves at most 0.033 per sample, a click far more.
float largestStep(const StereoAudio& audio, std::size_t start, std::size_t count) {
    float largest = 0.0f;
    const std::size_t end = std::min(audio.frames(), start + count);
    for (std::size_t i = std::max<std::size_t>(start, 1); i < end; ++i) {
        for (int side = 0; side < 2; ++side) {
            largest = std::max(largest, std::fabs(audio.samples[2 * i + side] - audio.samples[2 * (i - 1) + side]));
        }
    }
    return largest;
}

class RestTest : public EngineTest {};

// Each way back from a rest: a play (a station that starts), the tuner's fade-in (a paused
// channel played again and slid up) and the data that a playing push stream waited for.
TEST_F(RestTest, SoundAfterARestStartsWithoutGapOrClick) {
    struct Case {
        const char* name;
        std::function<Channel()> prepare;  // leaves a channel that cannot be heard
        std::function<void(Channel)> wake;
        double fullAfter;  // seconds from the first sound to full level (a fade-in's length)
    };
    const std::string tone = makeTone("tone.wav", 500, 2.0);
    ASSERT_FALSE(tone.empty());
    const Case cases[] = {
        {"play", [&] { return streamCreateFile(tone, kSampleLoop); }, [](Channel ch) { channelPlay(ch, false); }, 0.0},
        {"fade-in of a paused channel",
         [&] {
             const Channel ch = streamCreateFile(tone, kSampleLoop);
             channelSetAttribute(ch, kAttribVolume, 0.0f);
             channelPlay(ch, false);
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             channelPause(ch);
             return ch;
         },
         [](Channel ch) {
             channelPlay(ch, false);
             channelSlideAttribute(ch, kAttribVolume, 1.0f, 200);
         },
         0.2},
        {"data for a waiting push stream",
         [] {
             const Channel ch = streamCreatePush(48000, 2, 0);
             channelPlay(ch, false);  // nothing queued: it waits, silent
             return ch;
         },
         [](Channel ch) {
             const std::vector<std::int16_t> pcm = tonePcm(500, 0.3);
             streamPutData(ch, pcm.data(), static_cast<std::uint32_t>(pcm.size() * sizeof(std::int16_t)));
         },
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Channel ch = c.prepare();
        ASSERT_NE(ch, 0u);
        ASSERT_TRUE(waitFor([] { return outputResting(); }, kRestWait));
        const std::int64_t restingAt = channelGetPosition(ch, kPosByte);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(outputResting());
        EXPECT_EQ(channelGetPosition(ch, kPosByte), restingAt) << "a resting channel moved on";

        const std::int64_t wokenAt = outputPosition();
        c.wake(ch);
        EXPECT_TRUE(waitFor([] { return !outputResting(); }, 1.0));
        ASSERT_TRUE(waitFor([&] { return outputPosition() >= wokenAt + 48000 * 7 / 10; }, 5.0));
        EXPECT_GT(channelGetPosition(ch, kPosByte), restingAt);
        const std::int64_t written = outputPosition();
        free();

        // One timeline: the file holds every frame counted, the rest's silence included, so the
        // sound is found where the device was when it was woken.
        const StereoAudio audio = played();
        EXPECT_GE(static_cast<std::int64_t>(audio.frames()), written);
        const auto woken = static_cast<std::size_t>(wokenAt);
        EXPECT_EQ(peakLevel(audio, woken - audio.framesOf(0.5), audio.framesOf(0.5)), 0.0f) << "the rest was not silent";
        const std::size_t onset = firstSoundFrame(audio, 0.0005f, woken);
        ASSERT_LT(onset, audio.frames());
        EXPECT_LT(onset - woken, audio.framesOf(0.2)) << "the sound came late";
        // No click where it begins, no gap once it plays.
        EXPECT_LT(largestStep(audio, onset - std::min<std::size_t>(onset, 64), audio.framesOf(0.3)), 0.05f);
        const std::size_t full = onset + audio.framesOf(c.fullAfter + 0.005);
        for (std::size_t at = full; at < full + audio.framesOf(0.25); at += audio.framesOf(0.005)) {
            ASSERT_GT(peakLevel(audio, at, audio.framesOf(0.005)), 0.4f) << "a gap " << (at - onset) << " frames in";
        }
        ASSERT_TRUE(init(-1, 48000));
    }
}

// A channel that plays must go on being consumed when it cannot be heard: a live or pushed stream
// would back up and its titles and positions stop. Only waiting or stopped channels let it rest.
TEST_F(RestTest, PlayingChannelsKeepTheOutputAwakeAtAnyVolume) {
    const std::string tone = makeTone("quiet.wav", 500, 1.0);
    const struct {
        const char* name;
        float volume;
        int globalVolume;
    } cases[] = {{"volume 0", 0.0f, 10000}, {"muted", 1.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setConfig(kConfigGlobalStreamVolume, c.globalVolume);
        const Channel ch = streamCreateFile(tone, kSampleLoop);
        ASSERT_NE(ch, 0u);
        channelSetAttribute(ch, kAttribVolume, c.volume);
        ASSERT_TRUE(channelPlay(ch, false));
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        EXPECT_FALSE(outputResting());
        EXPECT_GT(channelBytes2Seconds(ch, channelGetPosition(ch, kPosByte)), 1.5);
        ASSERT_TRUE(channelPause(ch));
        EXPECT_TRUE(waitFor([] { return outputResting(); }, kRestWait));
        streamFree(ch);
    }
    setConfig(kConfigGlobalStreamVolume, 10000);
}

// Away from the disk driver a rest closes the device: nothing is played then, and the device
// opens again for the next sound.
TEST(OutputRest, AClosedDeviceOpensAgainForTheNextSound) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(init(-1, 48000));
    TempDir dir;
    const std::string tone = (dir.path() / "tone.wav").string();
    const std::string make = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                             "'aevalsrc=0.5*sin(2*PI*500*t):s=48000:d=1' '" + tone + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const Channel ch = streamCreateFile(tone, kSampleLoop);
    ASSERT_NE(ch, 0u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(waitFor([] { return outputResting(); }, kRestWait));
        const std::int64_t stillAt = outputPosition();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(outputPosition(), stillAt) << "the device played on at rest";

        ASSERT_TRUE(channelPlay(ch, false));
        EXPECT_TRUE(waitFor([&] { return outputPosition() > stillAt + 48000 / 4; }, 2.0));
        EXPECT_TRUE(waitFor([&] { return (channelGetLevel(ch) & 0xFFFF) > 8000; }, 1.0));
        ASSERT_TRUE(channelPause(ch));
    }
    EXPECT_TRUE(free());
}

}  // namespace
}  // namespace tolvaro::testing
