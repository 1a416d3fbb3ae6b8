// The tag reader over live channels from the local broadcaster and over a file with a cover.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "broadcaster.h"
#include "engine/engine.h"
#include "tags/tags.h"
#include "testing.h"

namespace tolvaro::testing {
namespace {

using namespace engine;
using tags::Tag;
using tags::TagReader;

class TagsTest : public ::testing::Test {
protected:
    // The engine is set up once for the whole suite with SDL's dummy audio driver, so no sound
    // device is needed.
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(init(-1, 48000));
    }
    // free() is the engine's, brought in by using namespace engine, and it releases what init set
    // up.
    static void TearDownTestSuite() { free(); }
    void SetUp() override {
        // Tests are skipped, not failed, when the broadcaster is not running.
        if (!broadcaster().ok()) {
            GTEST_SKIP() << "the local broadcaster did not start";
        }
    }
    static Broadcaster& broadcaster() { return Broadcaster::shared(4.0); }

    // Tag names can repeat, for example several "http tag" lines, so every matching value is
    // collected in the reader's order.
    static std::vector<std::string> valuesOf(const TagReader& reader, const std::string& name) {
        std::vector<std::string> out;
        for (const Tag& t : reader.tags()) {
            if (t.name == name) {
                out.push_back(t.value);
            }
        }
        return out;
    }
    // The last match wins, so this returns the newest title for key, or an empty string if there
    // is none.
    static std::string latestTitle(const std::string& key) {
        std::string title;
        for (const auto& t : broadcaster().titles()) {
            if (t.key == key) {
                title = t.streamTitle;
            }
        }
        return title;
    }
    TempDir dir_;
};

TEST_F(TagsTest, IcecastStreamGivesHeaderLinesThenTheRawTitlePacket) {
    const Channel ch = streamCreateURL(broadcaster().value("MP3_URL"), 0);
    ASSERT_NE(ch, 0u);
    ASSERT_TRUE(channelPlay(ch, false));
    TagReader reader;
    // Polls for up to 5.0, because the title packet can arrive only after playback has started.
    ASSERT_TRUE(waitFor([&] { return reader.loadFromChannel(ch) && !valuesOf(reader, "streamtitle").empty(); }, 5.0));
    ASSERT_TRUE(reader.loaded());
    const auto headers = valuesOf(reader, "http tag");
    for (const char* line : {"icy-name:Tolvaro One", "icy-genre:Pop", "icy-br:128"}) {
        EXPECT_NE(std::find(headers.begin(), headers.end(), line), headers.end()) << line;
    }
    // Header lines come first and the title packet comes last.
    EXPECT_EQ(reader.tags().front().name, "http tag");
    EXPECT_EQ(reader.tags().back().name, "streamtitle");
    const std::string packet = valuesOf(reader, "streamtitle").front();
    EXPECT_EQ(packet.rfind("StreamTitle='", 0), 0u) << packet;
    // The stored value is the raw packet, and streamTitleOfPacket extracts from it the title the
    // broadcaster last sent.
    EXPECT_EQ(tags::streamTitleOfPacket(packet), latestTitle("mp3"));
    EXPECT_EQ(reader.coverArtCount(), 0);
    streamFree(ch);
    // Loading from a freed channel handle fails.
    EXPECT_FALSE(reader.loadFromChannel(ch));
}

TEST_F(TagsTest, OggStreamGivesItsCommentsInLowerCase) {
    const Channel ch = streamCreateURL(broadcaster().value("OPUS_URL"), 0);
    ASSERT_NE(ch, 0u);
    TagReader reader;
    ASSERT_TRUE(reader.loadFromChannel(ch));
    const auto artist = valuesOf(reader, "artist");
    const auto title = valuesOf(reader, "title");
    ASSERT_EQ(artist.size(), 1u);
    ASSERT_EQ(title.size(), 1u);
    // The link playing when we connected: the latest title, or the one before if it just changed.
    std::vector<std::string> recent;
    for (const auto& t : broadcaster().titles()) {
        if (t.key == "opus") {
            recent.push_back(t.streamTitle);
        }
    }
    ASSERT_FALSE(recent.empty());
    const std::string shown = artist.front() + " - " + title.front();
    // Also accepts the title before the newest one, since the title can change between connecting
    // and calling titles().
    EXPECT_TRUE(shown == recent.back() || (recent.size() > 1 && shown == recent[recent.size() - 2])) << shown;
    // The Ogg stream gives no "streamtitle" packet.
    EXPECT_TRUE(valuesOf(reader, "streamtitle").empty());
    streamFree(ch);
}

TEST_F(TagsTest, EmbeddedPictureIsWrittenAsItIs) {
    const std::string cover = (dir_.path() / "cover.jpg").string();
    const std::string song = (dir_.path() / "song.mp3").string();
    // The first ffmpeg run makes a one-frame 160x120 JPEG; the second encodes a one-second sine to
    // MP3 and attaches that image as an ID3v2.3 cover. -c:v copy keeps the picture's bytes
    // unchanged.
    const std::string make =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=160x120:duration=1 -frames:v 1 '" +
        cover + "' && ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i 'sine=duration=1' -i '" + cover +
        "' -map 0 -map 1 -c:a libmp3lame -c:v copy -id3v2_version 3 -disposition:v attached_pic "
        "-metadata artist='Ada Loop' -metadata title='Harbour Lanes' '" + song + "'";
    // This needs ffmpeg on the PATH; a nonzero exit stops the test.
    ASSERT_EQ(std::system(make.c_str()), 0);
    const Channel ch = streamCreateFile(song, 0);
    ASSERT_NE(ch, 0u);
    TagReader reader;
    ASSERT_TRUE(reader.loadFromChannel(ch));
    EXPECT_EQ(valuesOf(reader, "artist"), std::vector<std::string>{"Ada Loop"});
    EXPECT_EQ(valuesOf(reader, "title"), std::vector<std::string>{"Harbour Lanes"});
    ASSERT_EQ(reader.coverArtCount(), 1);
    const std::string written = (dir_.path() / "written.jpg").string();
    ASSERT_TRUE(reader.coverArtToFile(0, written));
    const std::string original = readFile(cover);
    // More than 1024 bytes makes sure the comparison below is over a real picture.
    EXPECT_GT(original.size(), 1024u);
    EXPECT_EQ(readFile(written), original);
    // Index 1 is out of range with one cover, and a destination in a missing folder also fails.
    EXPECT_FALSE(reader.coverArtToFile(1, written));
    EXPECT_FALSE(reader.coverArtToFile(0, (dir_.path() / "no-such-folder" / "x.jpg").string()));
    streamFree(ch);
}

}  // namespace
}  // namespace tolvaro::testing
