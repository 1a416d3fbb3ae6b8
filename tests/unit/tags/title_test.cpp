/*
 * Checks the tag module's stream-title parsing and how TagReader answers after a failed channel
 * load.
 */
#include <gtest/gtest.h>

#include "tags/tags.h"

namespace tolvaro::tags {
namespace {

TEST(StreamTitle, TheFieldEndsAtTheLastTerminatorBeforeTheAddress) {
    const struct {
        const char* packet;
        const char* title;
    } cases[] = {
        {"StreamTitle='A - B';StreamUrl='';", "A - B"},
        {"StreamTitle='A - B';", "A - B"},
        {"StreamTitle='Rock 'n' Roll';StreamUrl='http://x/';", "Rock 'n' Roll"},
        {"StreamTitle='It';s';StreamUrl='';", "It';s"},
        {"StreamTitle='It';s';", "It';s"},
        {"StreamTitle='';", ""},
        {"StreamTitle='no end", ""},
        {"StreamUrl='x';", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(streamTitleOfPacket(c.packet), c.title) << c.packet;
    }
}

TEST(TagReader, AnInvalidChannelLoadsNothing) {
    TagReader reader;
    // After a failed load every query reports nothing, and coverArtToFile fails.
    EXPECT_FALSE(reader.loadFromChannel(12345));
    EXPECT_FALSE(reader.loaded());
    EXPECT_TRUE(reader.tags().empty());
    EXPECT_EQ(reader.coverArtCount(), 0);
    EXPECT_FALSE(reader.coverArtToFile(0, "/tmp/never-written.jpg"));
}

}  // namespace
}  // namespace tolvaro::tags
