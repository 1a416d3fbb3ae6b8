// The video module's pure decisions: version comparison and the library choice, media kinds, the
// codec line and the bridge's FIFO names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

#include "video/audio_bridge.h"
#include "video/bootstrap.h"
#include "video/channel_record.h"
#include "video/codec_info.h"
#include "video/mpv_library.h"
#include "testing.h"

namespace tolvaro::video {
namespace {

// True when the required version is newer. Only the first four dot-separated parts count, each as
// its leading digits or 0, and a missing part is 0. So "0.41.1" wins at its third part, and "0.10"
// beats "0.9" because 10 > 9.
TEST(VideoEngineVersion, RequiredIsHigherComparesFourNumericParts) {
    struct Case {
        const char* current;
        const char* required;
        bool newerRequired;
    };
    const Case cases[] = {
        {"0.40.0.12", "0.41.0.598", true},
        {"0.41.0.598", "0.41.0.598", false},
        {"0.41.1", "0.41.0.598", false},  // the third part decides
        {"", "0.41.0.598", true},
        {"0.35.1", "0.35.0", false},
        {"0.35.0", "0.35.0", false},
        {"0.34.9.dirty", "0.35.0", true},
        {"0.35.0.598.gabc", "0.35.0.598", false},  // a fifth part is ignored
        {"0.35.0.597.9", "0.35.0.598", true},
        {"dev", "0.35.0", true},                  // no leading number counts as 0
        {"0.35.0rc1", "0.35.0", false},           // leading digits only
        {"1", "0.99.99.99", false},
        {"0.10", "0.9", false},                   // numbers, not text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controllaversioni(c.current, c.required), c.newerRequired) << c.current << " vs " << c.required;
    }
}

TEST(VideoEngineVersion, ReportedVersionIsNormalisedToDottedParts) {
    // The "mpv " prefix and a leading 'v' are dropped and each '-' becomes '.', so "-598-gabc"
    // turns into a fourth and a fifth part.
    EXPECT_EQ(NormaliseMpvVersion("mpv v0.41.0-598-gabc"), "0.41.0.598.gabc");
    EXPECT_EQ(NormaliseMpvVersion("mpv 0.35.1"), "0.35.1");  // as distributions build it
    EXPECT_EQ(NormaliseMpvVersion("mpv 1.2.0-1"), "1.2.0.1");
    EXPECT_EQ(NormaliseMpvVersion("mpv v0.35.1"), "0.35.1");
    EXPECT_EQ(NormaliseMpvVersion(""), "");
    // The "-dirty" suffix becomes a part with no leading digits, read as 0, and such a build is
    // not taken as needing a newer library.
    EXPECT_FALSE(controllaversioni(NormaliseMpvVersion("mpv v0.35.1-dirty"), kRequiredMpvVersion));
}

TEST(VideoEngineChoice, PrivateCopySystemLibraryOrDownload) {
    const std::optional<std::string> none;
    struct Case {
        const char* what;
        std::optional<std::string> privateVersion;
        std::optional<std::string> systemVersion;
        bool deletePrivate;
        MpvSource source;
    };
    // A private copy at least as new as required is kept. An older or unreadable one is marked for
    // deletion. Then a readable, recent enough system library is used, or a download otherwise.
    const Case cases[] = {
        {"missing, system recent", none, "0.35.1", false, MpvSource::System},
        {"missing, system too old", none, "0.34.1", false, MpvSource::Download},
        {"missing, no system library", none, none, false, MpvSource::Download},
        {"missing, system unreadable", none, "", false, MpvSource::Download},
        {"older", "0.34.0", "0.35.1", true, MpvSource::System},
        {"older, nothing else", "0.34.0", none, true, MpvSource::Download},
        {"equal", "0.35.0", none, false, MpvSource::Private},
        {"newer", "0.36.0.12", "0.35.1", false, MpvSource::Private},
        {"unreadable", "", none, true, MpvSource::Download},
    };
    for (const Case& c : cases) {
        int systemAsked = 0;
        // The lambda counts its calls, showing that the system version is asked for lazily and at
        // most once.
        const MpvChoice choice = ChooseMpvLibrary(c.privateVersion, [&] {
            ++systemAsked;
            return c.systemVersion;
        });
        EXPECT_EQ(choice.deletePrivate, c.deletePrivate) << c.what;
        EXPECT_EQ(choice.source, c.source) << c.what;
        // The system library is looked at only when the private copy is not used.
        EXPECT_EQ(systemAsked, c.source == MpvSource::Private ? 0 : 1) << c.what;
    }
}

TEST(MediaKinds, ByExtensionAndFilterSource) {
    struct Case {
        const char* address;
        std::int32_t kind;
    };
    const Case cases[] = {
        {"rtmp://127.0.0.1:18035/9052/9052", kMediaStream},
        {"http://host/hls/tv/9052.m3u8", kMediaStream},
        {"http://host/video/trailer.mp4", kMediaVideoFile},
        {"/home/u/film.MKV", kMediaVideoFile},
        {"clip.webm", kMediaVideoFile},   // .web
        {"clip.mpg", kMediaVideoFile},
        {"clip.mpeg", kMediaStream},      // ".mpe" is no video extension
        {"/tmp/cover.jpg", kMediaPicture},
        {"/tmp/cover.JPEG", kMediaPicture},  // .jpe
        {"logo.png", kMediaPicture},
        {"file.jp", kMediaStream},
        {"noextension", kMediaStream},
        {"av://lavfi:testsrc", kMediaPicture},
        {"av://lavfi:movie=a.mp4", kMediaPicture},  // a filter source whatever it ends with
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MediaKind(c.address), c.kind) << c.address;
    }
}

TEST(CodecLine, CodecsSizeBitrateAndRoundedFrameRate) {
    // Sizes and audio codec are trimmed of spaces. The fifth and sixth values are summed,
    // 2'000'000 + 407'000 = 2'407'000, and shown as the sum / 1'024'000 with two decimals, 2.35.
    // The frame rate rounds 24.99 to 25.
    VideoCodecFacts facts{"h264", " 640 ", "360", " aac ", 2'000'000, 407'000, 24.99};
    EXPECT_EQ(VideoCodecText(facts), "Video:h264 640x360 - Audio aac - Bitrate=2.35 Mb 25 fps");
    facts = {"h264", "320", "180", "aac", 0, 98'304, 25.0};
    // Below 1'024'000 the sum is shown in kb, divided by 1024, rounded and padded to three digits:
    // 98'304 / 1024 = 96 gives "096".
    EXPECT_EQ(VideoCodecText(facts), "Video:h264 320x180 - Audio aac - Bitrate=096 kb 25 fps");
    facts = {"h264", "1", "1", "aac", 1'024'000, 0, 0};
    EXPECT_EQ(VideoCodecText(facts), "Video:h264 1x1 - Audio aac - Bitrate=1.00 Mb 0 fps");
    facts = {"h264", "1", "1", "aac", 1'023'999, 0, 0};
    // 1'023'999 / 1024 = 999.999 rounds to 1000, which is why this kb value has four digits.
    EXPECT_EQ(VideoCodecText(facts), "Video:h264 1x1 - Audio aac - Bitrate=1000 kb 0 fps");
    // Nothing known yet, as in the first seconds after a start.
    EXPECT_EQ(VideoCodecText({}), "Video: x - Audio  - Bitrate=000 kb 0 fps");
}

TEST(VideoDisplay, WaylandSessionsRunTheWindowOnXWayland) {
    // "xcb" is returned only when both arguments are non-empty; otherwise the result is nullptr.
    EXPECT_STREQ(PlatformForVideo("wayland-0", ":0"), "xcb");
    EXPECT_EQ(PlatformForVideo("wayland-0", nullptr), nullptr);  // no X11 at all: nothing to gain
    EXPECT_EQ(PlatformForVideo("wayland-0", ""), nullptr);
    EXPECT_EQ(PlatformForVideo(nullptr, ":0"), nullptr);          // X11 already
    EXPECT_EQ(PlatformForVideo("", ":0"), nullptr);
}

TEST(BridgeFifo, NamedAfterTheHandleReadAsSigned) {
    testing::TempDir runtime;
    // PipeName places its folder under XDG_RUNTIME_DIR, so the test's FIFOs land in a temporary
    // folder.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::string high = PipeName(0x80000005u);
    EXPECT_EQ(high.substr(high.rfind('/') + 1), std::to_string(2147483643));
    const std::string low = PipeName(1029u);
    EXPECT_EQ(low.substr(low.rfind('/') + 1), "1029");
    const std::string folder = high.substr(0, high.rfind('/'));
    EXPECT_EQ(low.substr(0, low.rfind('/')), folder);
    // rfind with position 0 can only match at the start, so this checks that the folder begins
    // with the runtime path.
    EXPECT_EQ(folder.rfind(runtime.path().string(), 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The folder already exists when PipeName returns, and only its owner may read, write or
    // search it.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    RemoveBridgeFolder();
    EXPECT_NE(stat(folder.c_str(), &info), 0);
}

}  // namespace
}  // namespace tolvaro::video
