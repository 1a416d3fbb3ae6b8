// Playlists and addresses the engine resolves itself, and the ring between decoder and mixer.
#include <gtest/gtest.h>

#include <numeric>

#include "engine/frame_ring.h"
#include "engine/http_source.h"
#include "engine/playlist.h"

namespace tolvaro::engine::detail {
namespace {

// A content type that names a playlist decides the kind. Otherwise the address's extension
// decides, whatever its case and with any query ignored, unless the type is a plain audio type.
TEST(Playlist, KindComesFromTheContentTypeOrTheAddress) {
    const struct {
        const char* type;
        const char* url;
        PlaylistKind kind;
    } cases[] = {
        {"audio/x-scpls", "http://h/a", PlaylistKind::Pls},
        {"audio/x-mpegurl", "http://h/a", PlaylistKind::M3u},
        {"application/vnd.apple.mpegurl", "http://h/a", PlaylistKind::Hls},
        {"text/plain", "http://h/list.PLS?x=1", PlaylistKind::Pls},
        {"application/octet-stream", "http://h/list.m3u", PlaylistKind::M3u},
        {"", "http://h/live.m3u8", PlaylistKind::Hls},
        {"audio/mpeg", "http://h/list.pls", PlaylistKind::None},  // a stream that happens to be named so
        {"audio/mpeg", "http://h/stream", PlaylistKind::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(playlistKindOf(c.type, c.url), c.kind) << c.type << " " << c.url;
    }
    // An M3U body counts as HLS only with HLS tags such as #EXT-X-TARGETDURATION; #EXTINF alone
    // marks a plain list.
    EXPECT_TRUE(isHlsBody("#EXTM3U\n#EXT-X-TARGETDURATION:2\nseg0.ts\n"));
    EXPECT_FALSE(isHlsBody("#EXTM3U\n#EXTINF:-1,Radio\nhttp://h/s\n"));
}

TEST(Playlist, PlsEntriesFollowTheirNumbersAndOnlyNetworkAddressesCount) {
    // The body starts with a byte order mark and uses CRLF line ends. Keys match whatever their
    // case (file1), and entries follow their numbers rather than their place in the text.
    // NumberOfEntries=4 does not cap them, since File10 is kept. File3's file: address and FileX's
    // non-number key are dropped, and File10's relative path is resolved against the list's own
    // folder.
    const std::string body =
        "\xEF\xBB\xBF[playlist]\r\nNumberOfEntries=4\r\nFile2=http://b/2\r\nTitle1=One\r\nfile1=http://a/1\r\n"
        "File3=file:///etc/passwd\r\nFile10=relative/x.mp3\r\nFileX=http://bad\r\nVersion=2\r\n";
    const std::vector<std::string> expected{"http://a/1", "http://b/2", "http://h:8000/lists/relative/x.mp3"};
    EXPECT_EQ(playlistEntries(body, PlaylistKind::Pls, "http://h:8000/lists/radio.pls"), expected);
}

TEST(Playlist, M3uEntriesSkipCommentsAndResolveRelativeOnes) {
    // Blank lines and lines starting with # are skipped, and blanks around an entry are trimmed. A
    // root-relative path takes the list's host with port 80 written out. smb: is dropped while
    // rtmp: and https: stay.
    const std::string body = "#EXTM3U\n#EXTINF:-1,Night\n/night.mp3\n\n  rtmp://r/live  \nsmb://x/y\nhttps://s/z\n";
    const std::vector<std::string> expected{"http://h:80/night.mp3", "rtmp://r/live", "https://s/z"};
    EXPECT_EQ(playlistEntries(body, PlaylistKind::M3u, "http://h/dir/night.m3u"), expected);
}

TEST(Address, PartsAndResolution) {
    UrlParts parts;
    // The scheme is lower-cased, and user info and fragment are dropped. The brackets come off the
    // IPv6 host, and the query stays with the path.
    ASSERT_TRUE(parseUrl("HTTPS://user:pw@[::1]:8443/a/b?c=d#frag", &parts));
    EXPECT_EQ(parts.scheme, "https");
    EXPECT_EQ(parts.host, "::1");
    EXPECT_EQ(parts.port, 8443);
    EXPECT_EQ(parts.path, "/a/b?c=d");
    // Without a port or a path, port 80 and the path / are filled in.
    ASSERT_TRUE(parseUrl("http://example.org", &parts));
    EXPECT_EQ(parts.port, 80);
    EXPECT_EQ(parts.path, "/");
    // These are refused: no scheme, an empty host, a port above 65535, a non-digit port and an
    // unclosed bracket.
    for (const char* bad : {"example.org/x", "http://:80/", "http://h:99999/", "http://h:8x/", "http://[::1/"}) {
        EXPECT_FALSE(parseUrl(bad, &parts)) << bad;
    }
    // A relative name replaces the last path segment. A root path keeps the scheme and host and
    // writes the port out. A // address takes only the scheme and adds no port. A full address
    // passes through.
    EXPECT_EQ(resolveUrl("http://h:81/a/b.pls", "c.mp3"), "http://h:81/a/c.mp3");
    EXPECT_EQ(resolveUrl("http://h/a/b.pls", "/c.mp3"), "http://h:80/c.mp3");
    EXPECT_EQ(resolveUrl("https://h/a/", "//other/x"), "https://other/x");
    EXPECT_EQ(resolveUrl("http://h/a", "rtmp://r/x"), "rtmp://r/x");
}

TEST(FrameRing, FramesComeOutInOrderAcrossTheWrapAndNeverOverfill) {
    FrameRing ring(5);  // rounded up to 8 frames
    EXPECT_EQ(ring.capacity(), 8u);
    // There are two floats per frame and 400 frames numbered in sequence, so any sample out of
    // place shows.
    std::vector<float> sequence(2 * 400);
    std::iota(sequence.begin(), sequence.end(), 0.0f);
    std::size_t written = 0;
    std::size_t read = 0;
    for (int round = 0; round < 100 && written < 390; ++round) {
        // Each round writes 3 to 7 frames. write returns how many fit, so on a full ring written
        // counts only the frames accepted.
        written += ring.write(&sequence[written * 2], static_cast<std::size_t>(3 + round % 5));
        EXPECT_LE(ring.available(), 8u);
        const std::size_t base = read;
        // Frames may come in two pieces around the wrap. offset is a piece's position within this
        // read, so its first frame must be frame base + offset.
        read += ring.consume(static_cast<std::size_t>(2 + round % 4), [&](const float* f, std::size_t n, std::size_t offset) {
            for (std::size_t i = 0; i < n * 2; ++i) {
                ASSERT_EQ(f[i], sequence[(base + offset) * 2 + i]);
            }
        });
    }
    EXPECT_EQ(ring.written(), written);
    EXPECT_EQ(ring.read(), read);
    // Reading over 200 frames through an 8-frame ring means it wrapped many times.
    EXPECT_GT(read, 200u);
}

}  // namespace
}  // namespace tolvaro::engine::detail
