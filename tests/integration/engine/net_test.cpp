// Network streams from the local broadcaster: every mount type, titles in step with the sound,
// chained Ogg links, segments, stalls, drops and failures.
#include <cmath>
#include <cstdio>
#include <optional>

#include "broadcaster.h"
#include "engine_fixture.h"
#include "stub_server.h"

namespace tolvaro::testing {
namespace {

using namespace engine;

class NetTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (!broadcaster().ok()) {
            GTEST_SKIP() << "the local broadcaster did not start";
        }
    }
    static Broadcaster& broadcaster() { return Broadcaster::shared(4.0); }
    static std::string url(const std::string& key) { return broadcaster().value(key); }
};

TEST_F(NetTest, EveryKindOfStreamOpensQuicklyAndPlays) {
    struct Case {
        const char* key;
        std::uint32_t type;  // 0: whatever the list points to
        double maxOpenSeconds;
    };
    const Case cases[] = {
        {"MP3_URL", kTypeMp3, 1.0},      {"AAC_URL", kTypeAac, 1.0},      {"OPUS_URL", kTypeOpus, 1.5},
        {"FLAC_URL", kTypeFlacOgg, 1.5}, {"HLS_RADIO_URL", kTypeAac, 4.0}, {"TV_URL", kTypeAac, 4.0},
        {"PLS_URL", 0, 3.0},             {"M3U_URL", 0, 3.0},             {"RADIO_URL", kTypeMp3, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto start = std::chrono::steady_clock::now();
        const Channel ch = streamCreateURL(url(c.key), kStreamAutoFree | kSampleFloat);
        ASSERT_NE(ch, 0u) << "error " << errorGetCode();
        EXPECT_LT(secondsSince(start), c.maxOpenSeconds);
        ChannelInfo info;
        ASSERT_TRUE(channelGetInfo(ch, &info));
        if (c.type != 0) {
            EXPECT_EQ(info.ctype, c.type);
        }
        EXPECT_EQ(info.chans, 2u);
        EXPECT_TRUE(info.freq == 44100 || info.freq == 48000) << info.freq;
        ASSERT_TRUE(channelPlay(ch, false));
        EXPECT_TRUE(waitFor([&] { return channelIsActive(ch) == kPlaying; }, 3.0));
        EXPECT_TRUE(waitFor([&] { return (channelGetLevel(ch) & 0xFFFF) > 1000; }, 2.0));
        float bitrate = 0.0f;
        EXPECT_TRUE(waitFor([&] { return channelGetAttribute(ch, kAttribBitrate, &bitrate) && bitrate > 16.0f; }, 2.0));
        ASSERT_TRUE(streamFree(ch));
    }
}

TEST_F(NetTest, IcecastHeadersAndBitrateComeFromTheServer) {
    const Channel ch = streamCreateURL(url("MP3_URL"), 0);
    ASSERT_NE(ch, 0u);
    ChannelTags tags;
    ASSERT_TRUE(channelGetTags(ch, &tags));
    EXPECT_NE(std::find(tags.httpHeaders.begin(), tags.httpHeaders.end(), "icy-name:Tolvaro One"), tags.httpHeaders.end());
    float bitrate = 0.0f;
    ASSERT_TRUE(channelGetAttribute(ch, kAttribBitrate, &bitrate));
    EXPECT_FLOAT_EQ(bitrate, 128.0f);
}

// The player shows a title when playback reaches: decode position + the time the downloaded but
// undecoded bytes take to play. That must be where the title's own sound begins.
TEST_F(NetTest, TitleDelayFormulaLandsOnTheTitlesSound) {
    const Channel ch = streamCreateURL(url("MP3_URL"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    ChannelTags tags;
    channelGetTags(ch, &tags);
    double metadataInterval = 0;
    for (const std::string& line : tags.httpHeaders) {
        if (line.rfind("icy-metaint:", 0) == 0) {
            metadataInterval = std::atof(line.c_str() + 12);
        }
    }
    ASSERT_GT(metadataInterval, 0);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncMeta);
    ASSERT_TRUE(channelPlay(ch, false));
    showTitlesInStep(ch, syncs, 3, 14.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    streamFree(ch);
    const std::vector<SyncRecorder::Event> events = syncs.events();
    const std::vector<Broadcaster::Title> titles = broadcaster().titles();
    free();
    const StereoAudio audio = played();
    // The server can put a title only at the next metadata point after the song changed (every
    // icy-metaint bytes): the title may come that much after the sound, never before it.
    const double interval = metadataInterval / (128000.0 / 8.0);
    int checked = 0;
    for (const auto& e : events) {
        if (e.type != kSyncPosition) {
            continue;
        }
        int freq = 0;
        for (const auto& t : titles) {
            if (t.key == "mp3" && t.streamTitle == e.text) {
                freq = t.freq;
            }
        }
        ASSERT_NE(freq, 0) << e.text;
        const std::optional<double> lateness = titleLateness(audio, e.outputFrame, freq);
        if (lateness) {
            EXPECT_GT(*lateness, -0.3) << e.text;
            EXPECT_LT(*lateness, interval + 0.3) << e.text;
            ++checked;
        }
    }
    EXPECT_GE(checked, 1);
    ASSERT_TRUE(init(-1, 48000));
}

std::string linkTitle(Channel ch) {
    ChannelTags tags;
    channelGetTags(ch, &tags);
    std::string artist;
    std::string title;
    for (const auto& [name, value] : tags.streamTags) {
        if (name == "artist") {
            artist = value;
        } else if (name == "title") {
            title = value;
        }
    }
    return artist + " - " + title;
}

TEST_F(NetTest, ChainedOggLinksBringTheirOwnComments) {
    for (const char* key : {"OPUS_URL", "FLAC_URL"}) {
        SCOPED_TRACE(key);
        const Channel ch = streamCreateURL(url(key), kStreamAutoFree);
        ASSERT_NE(ch, 0u);
        const std::string first = linkTitle(ch);
        SyncRecorder syncs;
        syncs.watch(ch, kSyncOggChange);
        ASSERT_TRUE(channelPlay(ch, false));
        ASSERT_TRUE(syncs.waitCount(kSyncOggChange, 1, 7.0));
        const std::string second = linkTitle(ch);
        EXPECT_EQ(second.find(';'), std::string::npos) << "values of two links ran together";
        // The listener lags the live edge by the server's burst: compare with the song that
        // followed the first one, not with the newest.
        const std::string wanted = std::string(key) == "OPUS_URL" ? "opus" : "flac";
        std::vector<std::string> sequence;
        for (const auto& t : broadcaster().titles()) {
            if (t.key == wanted) {
                sequence.push_back(t.streamTitle);
            }
        }
        const auto at = std::find(sequence.rbegin(), sequence.rend(), first);
        ASSERT_NE(at, sequence.rend()) << first;
        ASSERT_NE(at, sequence.rbegin()) << "no song after " << first;
        EXPECT_EQ(second, *std::prev(at));
        EXPECT_TRUE(waitFor([&] { return channelIsActive(ch) == kPlaying; }, 2.0));
        streamFree(ch);
    }
}

TEST_F(NetTest, SegmentedStreamSignalsEachNewSegment) {
    const Channel ch = streamCreateURL(url("HLS_RADIO_URL"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncHlsSegment);
    ASSERT_TRUE(channelPlay(ch, false));
    EXPECT_TRUE(syncs.waitCount(kSyncHlsSegment, 2, 12.0));
    EXPECT_EQ(channelIsActive(ch), kPlaying);
    streamFree(ch);
}

// A server that falls silent leaves the stream stalled for as long as the connection stays open,
// far beyond the network time-out (which bounds only the open), and the stream plays on when the
// data comes again.
TEST_F(NetTest, StaysStalledThroughALongPauseAndPlaysOn) {
    constexpr int kPauseSeconds = 25;
    const Channel ch = streamCreateURL(url("MP3_PROXY_URL"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    ASSERT_TRUE(channelPlay(ch, false));
    ASSERT_TRUE(waitFor([&] { return channelIsActive(ch) == kPlaying; }, 3.0));
    const auto paused = std::chrono::steady_clock::now();
    ASSERT_TRUE(broadcaster().fault("pause " + std::to_string(kPauseSeconds), "icecast"));
    // The burst the server sent at the connect plays first.
    ASSERT_TRUE(waitFor([&] { return channelIsActive(ch) == kStalled; }, 10.0));
    const double stalled = secondsSince(paused);
    std::printf("Stalled %.2f s after the pause began.\n", stalled);
    while (secondsSince(paused) < kPauseSeconds - 0.3) {
        ASSERT_EQ(channelIsActive(ch), kStalled) << secondsSince(paused) << " s after the pause began";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(waitFor([&] { return channelIsActive(ch) == kPlaying; }, 5.0)) << "no sound after the pause";
    std::printf("Playing again %.2f s after the pause began.\n", secondsSince(paused));
    streamFree(ch);
    broadcaster().fault("clear");
}

// A cut connection ends the stream, but only after the audio that had arrived has played.
TEST_F(NetTest, ADroppedConnectionPlaysOutWhatItHasThenStopsAndFrees) {
    const Channel ch = streamCreateURL(url("MP3_PROXY_URL"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncFree);
    ASSERT_TRUE(channelPlay(ch, false));
    ASSERT_TRUE(waitFor([&] { return channelIsActive(ch) == kPlaying; }, 3.0));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto dropped = std::chrono::steady_clock::now();
    ASSERT_TRUE(broadcaster().fault("drop", "icecast"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(channelIsActive(ch), kPlaying) << "the buffered audio was not played";
    EXPECT_GT(channelGetLevel(ch) & 0xFFFF, 1000u);
    ASSERT_TRUE(syncs.waitCount(kSyncFree, 1, 12.0));
    std::printf("Stopped and freed %.2f s after the drop.\n", secondsSince(dropped));
    EXPECT_LT(channelGetDevice(ch), 0);
    broadcaster().fault("clear");
}

TEST_F(NetTest, FailuresAreQuickAndClear) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(streamCreateURL(url("DEAD_URL"), 0), 0u);
    EXPECT_EQ(errorGetCode(), kErrorFileOpen);
    EXPECT_LT(secondsSince(start), 1.0);

    ASSERT_TRUE(broadcaster().fault("refuse on", "icecast"));
    EXPECT_EQ(streamCreateURL(url("MP3_PROXY_URL"), 0), 0u);
    broadcaster().fault("refuse off", "icecast");

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(streamCreateURL(url("JPEG_URL"), 0), 0u);  // a picture is not a radio stream
    EXPECT_EQ(errorGetCode(), kErrorFileForm);
    EXPECT_LT(secondsSince(start), 2.0);

    StubServer stub;
    stub.route("/silent", [](StubConnection& c) { c.pause(20000); });
    setConfig(kConfigNetTimeout, 1500);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(streamCreateURL(stub.url("/silent"), 0), 0u);
    EXPECT_EQ(errorGetCode(), kErrorTimeout);
    EXPECT_GT(secondsSince(start), 1.2);
    EXPECT_LT(secondsSince(start), 4.0);

    // abortOpens() frees a caller stuck in an open at once.
    setConfig(kConfigNetTimeout, 10000);
    std::thread aborter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        abortOpens();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(streamCreateURL(stub.url("/silent"), 0), 0u);
    EXPECT_LT(secondsSince(start), 1.5);
    aborter.join();
}

}  // namespace
}  // namespace tolvaro::testing
