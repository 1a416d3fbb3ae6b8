// Streams the broadcaster cannot make, from a stub server: titles at exact bytes, garbage
// metadata, a codec change inside a chained Ogg stream, corrupt data, non-audio, playlists.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>

#include "engine_fixture.h"
#include "stub_server.h"
#include "support/text.h"

namespace {
// A name server that never answers, for names under ".unanswered.test": the lookup blocks (at
// most 30 s) until the test releases it. Every other name goes to the system's resolver.
std::atomic<bool> releaseLookups{false};
}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && std::string_view(node).ends_with(".unanswered.test")) {
        for (int i = 0; i < 3000 && !releaseLookups.load(); ++i) {
            usleep(10000);
        }
        return EAI_AGAIN;
    }
    return system(node, service, hints, result);
}

namespace tolvaro::testing {
namespace {

using namespace engine;

class StubTest : public EngineTest {
protected:
    // Encodes `expression` (a function of t, both channels) for `seconds` with ffmpeg.
    std::string encode(const std::string& name, const std::string& expression, double seconds, const std::string& codec) {
        const std::string path = file(name).string();
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i 'aevalsrc=" +
                                    expression + "|" + expression + ":s=48000:d=" + std::to_string(seconds) + "' " +
                                    codec + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return readFile(path);
    }
    std::string mp3(const std::string& name, const std::string& expression, double seconds) {
        return encode(name, expression, seconds, "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3");
    }

    StubServer stub_;
};

// 128 kbit/s at 48 kHz: 384-byte frames, exactly 16000 bytes a second, so a metadata point every
// 16000 bytes falls on a whole second of sound.
TEST_F(StubTest, TitleSentAtTheByteWhereItsSoundBeginsIsShownThere) {
    const std::string payload = mp3("titles.mp3", "0.5*sin(2*PI*if(lt(t\\,2)\\,400\\,if(lt(t\\,4)\\,600\\,800))*t)", 6.0);
    const std::vector<std::string> packets = {"StreamTitle='A - 400';", "StreamTitle='B - 600';",
                                              "StreamTitle='B - 600';", "StreamTitle='C - 800';"};
    stub_.route("/titles", [payload, packets](StubConnection& c) { StubServer::serveIcy(c, "audio/mpeg", payload, 16000, packets, 16000); });
    const Channel ch = streamCreateURL(stub_.url("/titles"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncMeta);
    syncs.watch(ch, kSyncFree);
    ASSERT_TRUE(channelPlay(ch, false));
    showTitlesInStep(ch, syncs, 3, 9.0);
    ASSERT_TRUE(syncs.waitCount(kSyncFree, 1, 5.0));  // the stream ended and freed itself
    const auto events = syncs.events();
    free();
    const StereoAudio audio = played();
    int checked = 0;
    for (const auto& e : events) {
        if (e.type == kSyncPosition && e.text != "A - 400") {
            const int freq = std::stoi(e.text.substr(4));
            const std::optional<double> lateness = titleLateness(audio, e.outputFrame, freq);
            ASSERT_TRUE(lateness.has_value()) << e.text;
            EXPECT_LT(std::fabs(*lateness), 0.15) << e.text << " shown " << *lateness << " s after its sound";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2);
    ASSERT_TRUE(init(-1, 48000));
}

TEST_F(StubTest, GarbageMetadataNeverBreaksTheStream) {
    const std::string payload = mp3("garbage.mp3", "0.5*sin(2*PI*500*t)", 4.0);
    std::string binary;
    for (int i = 0; i < 300; ++i) {
        binary += static_cast<char>((i * 37 + 11) % 256);
    }
    const std::vector<std::string> packets = {
        "", "",  // nothing during the first second's burst, so that every packet comes after the open
        "StreamTitle='Caf\xE9 del Mar';StreamUrl='';",  // Windows-1252
        binary,
        "StreamTitle=no quotes at all",
        std::string(4080, 'A'),  // the largest packet there can be
        "StreamTitle='Rock 'n' Roll ';' Part 2';StreamUrl='';\x01\x02junk",
        "StreamTitle='Caf\xC3\xA9 UTF-8';",
    };
    stub_.route("/garbage", [payload, packets](StubConnection& c) { StubServer::serveIcy(c, "audio/mpeg", payload, 8000, packets, 16000); });
    const Channel ch = streamCreateURL(stub_.url("/garbage"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncFree);
    syncs.watch(ch, kSyncMeta);
    ASSERT_TRUE(channelPlay(ch, false));
    ASSERT_TRUE(syncs.waitCount(kSyncFree, 1, 8.0));
    std::vector<std::string> seen;
    for (const auto& e : syncs.events()) {
        if (e.type == kSyncMeta) {
            seen.push_back(e.text);
        }
    }
    for (const std::string& packet : seen) {
        EXPECT_TRUE(IsValidUTF8(packet)) << packet;
    }
    auto has = [&](const std::string& packet) { return std::find(seen.begin(), seen.end(), packet) != seen.end(); };
    EXPECT_TRUE(has("StreamTitle='Caf\xC3\xA9 del Mar';StreamUrl='';"));
    EXPECT_TRUE(has("StreamTitle='Rock 'n' Roll ';' Part 2';StreamUrl='';"));  // junk after the last "';" cut
    EXPECT_TRUE(has(std::string(4080, 'A')));
    EXPECT_TRUE(has("StreamTitle='Caf\xC3\xA9 UTF-8';"));
}

TEST_F(StubTest, ChainedOggThatChangesCodecPlaysOn) {
    const std::string vorbis = encode("first.ogg", "0.5*sin(2*PI*440*t)", 1.5,
                                      "-c:a libvorbis -metadata ARTIST=One -metadata TITLE=Vorbis -f ogg");
    const std::string opus = encode("second.ogg", "0.5*sin(2*PI*880*t)", 1.5,
                                    "-c:a libopus -metadata ARTIST=Two -metadata TITLE=Opus -f ogg");
    const std::string chained = vorbis + opus;
    stub_.route("/chain", [chained](StubConnection& c) { StubServer::serveIcy(c, "application/ogg", chained, 0, {}, 24000); });
    const Channel ch = streamCreateURL(stub_.url("/chain"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    ChannelInfo info;
    channelGetInfo(ch, &info);
    EXPECT_EQ(info.ctype, kTypeOgg);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncOggChange);
    syncs.watch(ch, kSyncFree);
    const std::int64_t start = outputPosition();
    ASSERT_TRUE(channelPlay(ch, false));
    ASSERT_TRUE(syncs.waitCount(kSyncOggChange, 1, 5.0));
    channelGetInfo(ch, &info);
    EXPECT_EQ(info.ctype, kTypeOpus);
    ChannelTags tags;
    channelGetTags(ch, &tags);
    const std::pair<std::string, std::string> title{"title", "Opus"};
    EXPECT_NE(std::find(tags.streamTags.begin(), tags.streamTags.end(), title), tags.streamTags.end());
    ASSERT_TRUE(syncs.waitCount(kSyncFree, 1, 5.0));
    const auto events = syncs.events();
    free();
    const StereoAudio audio = played();
    const std::size_t sound = firstSoundFrame(audio, 0.05f, static_cast<std::size_t>(start));
    EXPECT_NEAR(toneFrequency(audio, sound + audio.framesOf(0.5), audio.framesOf(0.3)), 440.0, 10.0);
    EXPECT_NEAR(toneFrequency(audio, sound + audio.framesOf(2.2), audio.framesOf(0.3)), 880.0, 15.0);
    // The new link is announced when it is heard, not when the demuxer meets it (a ring earlier):
    // a title read on this notice is shown in step with its song.
    const auto change = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.type == kSyncOggChange; });
    ASSERT_NE(change, events.end());
    const std::optional<double> lateness = titleLateness(audio, change->outputFrame, 880);
    ASSERT_TRUE(lateness.has_value());
    EXPECT_GE(*lateness, -0.01) << "announced before the new link was heard";
    // Late by up to the tone finder's step and one mixer block; titles are held to 150 ms.
    EXPECT_LT(*lateness, 0.15) << "announced late";
    ASSERT_TRUE(init(-1, 48000));
}

TEST_F(StubTest, CorruptAndTruncatedDataIsSkippedAndTheEndIsAStop) {
    std::string payload = mp3("corrupt.mp3", "0.5*sin(2*PI*700*t)", 3.0);
    for (std::size_t i = 16000; i < 20000; ++i) {
        payload[i] = static_cast<char>((i * 131) % 251);
    }
    payload.resize(payload.size() - 200);  // ends inside a frame
    stub_.route("/corrupt", [payload](StubConnection& c) { StubServer::serveIcy(c, "audio/mpeg", payload, 0, {}, 32000); });
    const Channel ch = streamCreateURL(stub_.url("/corrupt"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncFree);
    const std::int64_t start = outputPosition();
    ASSERT_TRUE(channelPlay(ch, false));
    ASSERT_TRUE(syncs.waitCount(kSyncFree, 1, 8.0));
    free();
    const StereoAudio audio = played();
    const std::size_t sound = firstSoundFrame(audio, 0.05f, static_cast<std::size_t>(start));
    EXPECT_NEAR(toneFrequency(audio, sound + audio.framesOf(2.0), audio.framesOf(0.3)), 700.0, 15.0);
    ASSERT_TRUE(init(-1, 48000));
}

TEST_F(StubTest, WhatIsNotAudioFailsToOpen) {
    std::string noise(200000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919 + i / 3) % 256);
    }
    stub_.route("/noise", [noise](StubConnection& c) { StubServer::serveIcy(c, "application/octet-stream", noise, 0, {}, 1 << 20); });
    stub_.route("/page", [](StubConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>Not a stream</body></html>");
    });
    stub_.route("/missing", [](StubConnection& c) { c.send("HTTP/1.0 404 Not Found\r\n\r\n"); });
    const struct {
        const char* path;
        int error;
    } cases[] = {{"/noise", kErrorFileForm}, {"/page", kErrorFileForm}, {"/missing", kErrorFileOpen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(streamCreateURL(stub_.url(c.path), 0), 0u);
        EXPECT_EQ(errorGetCode(), c.error);
        EXPECT_LT(secondsSince(start), 3.0);
    }
}

TEST_F(StubTest, PlaylistEntriesAreTriedInOrderAndLoopsEnd) {
    const std::string payload = mp3("list.mp3", "0.5*sin(2*PI*300*t)", 2.0);
    stub_.route("/stream", [payload](StubConnection& c) { StubServer::serveIcy(c, "audio/mpeg", payload, 0, {}, 16000); });
    const std::string dead = "http://127.0.0.1:1/nothing";
    stub_.route("/list.pls", [this, dead](StubConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\nNumberOfEntries=3\nFile2=" +
               stub_.url("/stream") + "\nFile1=" + dead + "\nFile3=file:///etc/passwd\n");
    });
    stub_.route("/self.pls", [this](StubConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\nFile1=" + stub_.url("/self.pls") +
               "\nFile2=" + stub_.url("/other.m3u") + "\n");
    });
    stub_.route("/other.m3u", [this](StubConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n#EXTM3U\n" + stub_.url("/self.pls") + "\n");
    });
    const Channel ch = streamCreateURL(stub_.url("/list.pls"), kStreamAutoFree);
    ASSERT_NE(ch, 0u) << errorGetCode();
    ChannelInfo info;
    channelGetInfo(ch, &info);
    EXPECT_EQ(info.ctype, kTypeMp3);
    streamFree(ch);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(streamCreateURL(stub_.url("/self.pls"), 0), 0u);
    EXPECT_LT(secondsSince(start), 2.0);

    setConfig(kConfigNetPlaylist, 0);
    EXPECT_EQ(streamCreateURL(stub_.url("/list.pls"), 0), 0u);
}

// Opens in the background and gives up after `limit` seconds, so that an open that would run on
// for minutes fails the test quickly. Returns the channel and the seconds the open took.
std::pair<Channel, double> openWithin(const std::string& url, double limit) {
    std::atomic<bool> done{false};
    std::thread guard([&] {
        const auto start = std::chrono::steady_clock::now();
        while (!done.load() && secondsSince(start) < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done.load()) {
            abortOpens();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const Channel ch = streamCreateURL(url, 0);
    const double took = secondsSince(start);
    done.store(true);
    guard.join();
    return {ch, took};
}

// Lists a server can send to keep a player busy: one deadline (the network time-out) bounds the
// whole open, nested lists included, and an open tries a bounded number of addresses.
TEST_F(StubTest, HostilePlaylistsEndWithinOneDeadline) {
    std::atomic<int> requests{0};
    stub_.route("/silent", [&requests](StubConnection& c) {
        ++requests;
        c.pause(20000);
    });
    stub_.route("/g", [&requests](StubConnection& c) {
        ++requests;
        c.send("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    const auto pls = [](const std::vector<std::string>& entries) {
        std::string body = "HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            body += "File" + std::to_string(i + 1) + "=" + entries[i] + "\n";
        }
        return body;
    };
    const std::string silent = stub_.url("/silent");
    stub_.route("/dead3.pls", [&requests, pls, silent](StubConnection& c) {
        ++requests;
        c.send(pls({silent + "?1", silent + "?2", silent + "?3"}));
    });
    stub_.route("/many.pls", [&requests, pls](StubConnection& c) {
        ++requests;
        std::vector<std::string> entries;  // relative, so that the list stays small
        for (int i = 0; i < 9999; ++i) {
            entries.push_back("g?" + std::to_string(i));
        }
        c.send(pls(entries));
    });
    // Each copy of the list names twenty new copies of itself.
    const std::string self = stub_.url("/self.pls");
    stub_.route("/self.pls", [&requests, pls, self](StubConnection& c) {
        ++requests;
        const std::string target = c.target();
        std::vector<std::string> entries;
        for (int i = 1; i <= 20; ++i) {
            entries.push_back(self + target.substr(target.find('?')) + "." + std::to_string(i));
        }
        c.send(pls(entries));
    });
    setConfig(kConfigNetTimeout, 1500);
    const struct {
        const char* path;
        double atMostSeconds;
        int atMostRequests;
    } cases[] = {
        {"/dead3.pls", 2.5, 4},   // one time-out for the three entries, not three
        {"/many.pls", 3.0, 17},   // 9,999 dead entries
        {"/self.pls?Q", 2.5, 17}, // new addresses without end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        requests.store(0);
        const auto [ch, took] = openWithin(stub_.url(c.path), 8.0);
        EXPECT_EQ(ch, 0u);
        EXPECT_LT(took, c.atMostSeconds);
        EXPECT_LE(requests.load(), c.atMostRequests);
    }
}

// A host name whose lookup never ends (a name server that does not answer) holds the open no
// longer than the network time-out, and an abort ends it at once, on every kind of address.
TEST_F(StubTest, AHostNameThatNeverResolvesCannotHoldTheOpen) {
    const std::string addresses[] = {"http://radio.unanswered.test/live", "https://radio.unanswered.test/live",
                                     "rtmp://tv.unanswered.test/app/live"};
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        setConfig(kConfigNetTimeout, 1000);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(streamCreateURL(address, 0), 0u);
        EXPECT_EQ(errorGetCode(), kErrorTimeout);
        EXPECT_LT(secondsSince(start), 1.6);

        setConfig(kConfigNetTimeout, 10000);
        const auto [ch, took] = openWithin(address, 0.3);
        EXPECT_EQ(ch, 0u);
        EXPECT_LT(took, 0.8);
    }
    releaseLookups.store(true);  // the lookups left behind end now
}

// A list whose first entry answers with a head and then fails: what that entry sent is not shown
// as the tags of the entry that plays (here a segmented stream, which sends no head of its own).
TEST_F(StubTest, AFailedEntrysHeadIsNotTheTagsOfTheEntryThatPlays) {
    const std::string segment = encode("seg.ts", "0.5*sin(2*PI*500*t)", 4.0, "-c:a aac -b:a 96k -f mpegts");
    stub_.route("/seg.ts", [segment](StubConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " + std::to_string(segment.size()) +
               "\r\n\r\n" + segment);
    });
    stub_.route("/live.m3u8", [](StubConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n\r\n#EXTM3U\n#EXT-X-VERSION:3\n"
               "#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:4.0,\nseg.ts\n#EXT-X-ENDLIST\n");
    });
    std::string noise(200000, '\0');  // no audio in it: the entry fails once its head has come
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919 + i / 3) % 256);
    }
    stub_.route("/broken", [noise](StubConnection& c) {
        StubServer::serveIcy(c, "application/octet-stream", noise, 8000, {"StreamTitle='Broken Title';"}, 1 << 20);
    });
    stub_.route("/list.pls", [this](StubConnection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\nFile1=" + stub_.url("/broken") +
               "\nFile2=" + stub_.url("/live.m3u8") + "\n");
    });
    const Channel ch = streamCreateURL(stub_.url("/list.pls"), 0);
    ASSERT_NE(ch, 0u) << errorGetCode();
    ChannelInfo info;
    ASSERT_TRUE(channelGetInfo(ch, &info));
    EXPECT_EQ(info.ctype, kTypeAac);
    ChannelTags tags;
    ASSERT_TRUE(channelGetTags(ch, &tags));
    EXPECT_TRUE(tags.httpHeaders.empty()) << tags.httpHeaders.front();
    EXPECT_TRUE(tags.icyPacket.empty()) << tags.icyPacket;
    streamFree(ch);
}

// The network time-out bounds the open only: a server that falls silent after the stream began
// leaves it stalled for as long as the connection stays open, and the engine still ends at once.
TEST_F(StubTest, ASilentServerKeepsTheStreamStalledAndFreeStaysQuick) {
    const std::string payload = mp3("silent.mp3", "0.5*sin(2*PI*500*t)", 2.0);
    stub_.route("/silent", [payload](StubConnection& c) {
        StubServer::serveIcy(c, "audio/mpeg", payload, 0, {}, 16000);
        c.pause(60000);  // connection open, nothing more to send
    });
    setConfig(kConfigNetTimeout, 1000);
    const Channel ch = streamCreateURL(stub_.url("/silent"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    ASSERT_TRUE(channelPlay(ch, false));
    // Stalled once everything the server sent has played.
    const auto everything = static_cast<std::int64_t>(payload.size());
    ASSERT_TRUE(waitFor([&] {
        return streamGetFilePosition(ch, kFilePosDownload) >= everything && channelIsActive(ch) == kStalled;
    }, 6.0));
    const auto stalled = std::chrono::steady_clock::now();
    while (secondsSince(stalled) < 5.0) {
        ASSERT_EQ(channelIsActive(ch), kStalled) << secondsSince(stalled) << " s into the stall";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto freeing = std::chrono::steady_clock::now();
    ASSERT_TRUE(free());  // ends the producer thread that waits in its read
    EXPECT_LT(secondsSince(freeing), 1.0);
    ASSERT_TRUE(init(-1, 48000));
}

// A server that closes the connection while the stream is stalled ends it: the channel stops
// and frees itself instead of waiting for data that cannot come.
TEST_F(StubTest, AConnectionClosedDuringAStallEndsTheStream) {
    const std::string payload = mp3("closing.mp3", "0.5*sin(2*PI*500*t)", 2.0);
    stub_.route("/closing", [payload](StubConnection& c) {
        StubServer::serveIcy(c, "audio/mpeg", payload, 0, {}, 16000);
        c.pause(3000);
    });
    const Channel ch = streamCreateURL(stub_.url("/closing"), kStreamAutoFree);
    ASSERT_NE(ch, 0u);
    SyncRecorder syncs;
    syncs.watch(ch, kSyncFree);
    ASSERT_TRUE(channelPlay(ch, false));
    ASSERT_TRUE(waitFor([&] { return channelIsActive(ch) == kStalled; }, 6.0));
    EXPECT_TRUE(syncs.waitCount(kSyncFree, 1, 5.0)) << "the closed stream never ended";
    EXPECT_LT(channelGetDevice(ch), 0);
}

// A server whose connection queue is full never answers the connect: the open waits the whole
// network time-out (longer than the transport's own limit for one connection attempt), no more.
TEST_F(StubTest, AConnectWithoutAnswerWaitsTheWholeTimeOut) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {  // never accepted: they fill the queue
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    setConfig(kConfigNetTimeout, 7000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(streamCreateURL("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", 0), 0u);
    EXPECT_EQ(errorGetCode(), kErrorTimeout);
    EXPECT_GT(secondsSince(start), 6.5);
    EXPECT_LT(secondsSince(start), 8.5);
    for (const int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}

// A TLS server with a certificate made for this test: refused until its authority is trusted,
// and only for the name the certificate carries.
TEST_F(StubTest, HttpsVerifiesTheCertificateAndTheHost) {
    const std::string song = (file("secure.mp3")).string();
    mp3("secure.mp3", "0.5*sin(2*PI*500*t)", 3.0);
    const std::string cert = file("cert.pem").string();
    const std::string key = file("key.pem").string();
    const std::string makeCert = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                                 "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(makeCert.c_str()), 0);
    writeFile(file("server.py"),
              "import http.server, ssl, sys\n"
              "class H(http.server.BaseHTTPRequestHandler):\n"
              "    def do_GET(self):\n"
              "        self.send_response(200)\n"
              "        self.send_header('Content-Type', 'audio/mpeg')\n"
              "        self.end_headers()\n"
              "        try:\n"
              "            self.wfile.write(open(sys.argv[3], 'rb').read())\n"
              "        except OSError:\n"
              "            pass\n"
              "    def log_message(self, *a):\n"
              "        pass\n"
              "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
              "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
              "ctx.load_cert_chain(sys.argv[1], sys.argv[2])\n"
              "srv.socket = ctx.wrap_socket(srv.socket, server_side=True)\n"
              "open(sys.argv[4] + '.part', 'w').write(str(srv.server_address[1]))\n"
              "import os; os.rename(sys.argv[4] + '.part', sys.argv[4])\n"
              "srv.serve_forever()\n");
    const std::string portFile = file("port").string();
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        execlp("python3", "python3", file("server.py").c_str(), cert.c_str(), key.c_str(), song.c_str(),
               portFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ended however the test ends: a server left running would hold the test's output open.
    struct Reap {
        pid_t pid;
        ~Reap() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } reap{server};
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(portFile); }, 10.0));
    const std::string port = readFile(portFile);

    EXPECT_EQ(streamCreateURL("https://127.0.0.1:" + port + "/song.mp3", 0), 0u);  // unknown authority
    EXPECT_EQ(errorGetCode(), kErrorFileOpen);
    ASSERT_TRUE(setCaFile(cert));
    const Channel ch = streamCreateURL("https://127.0.0.1:" + port + "/song.mp3", 0);
    EXPECT_NE(ch, 0u) << errorGetCode();
    ChannelInfo info;
    EXPECT_TRUE(channelGetInfo(ch, &info));
    EXPECT_EQ(info.ctype, kTypeMp3);
    streamFree(ch);
    EXPECT_EQ(streamCreateURL("https://localhost:" + port + "/song.mp3", 0), 0u);  // not the certificate's name
    setCaFile("");
}

// An open prepared ahead is taken by the open of the same address and flags, over the connection
// it made; any other open makes its own. One that waits on a silent server does not hold free().
TEST_F(StubTest, APreparedOpenIsTakenOnlyByTheOpenItWasMadeFor) {
    const std::string payload = mp3("prepared.mp3", "0.5*sin(2*PI*500*t)", 3.0);
    auto connections = std::make_shared<std::atomic<int>>(0);
    stub_.route("/prepared", [payload, connections](StubConnection& c) {
        connections->fetch_add(1);
        StubServer::serveIcy(c, "audio/mpeg", payload, 0, {}, 16000);
    });
    stub_.route("/silent", [](StubConnection& c) { c.pause(30000); });
    const std::string url = stub_.url("/prepared");

    prepareURL(url, kStreamAutoFree);
    ASSERT_TRUE(waitFor([&] { return connections->load() == 1; }, 5.0));
    const Channel taken = streamCreateURL(url, kStreamAutoFree);
    ASSERT_NE(taken, 0u) << errorGetCode();
    EXPECT_EQ(connections->load(), 1) << "the open did not take the prepared connection";
    ASSERT_TRUE(channelPlay(taken, false));
    EXPECT_TRUE(waitFor([&] { return channelIsActive(taken) == kPlaying; }, 5.0));
    streamFree(taken);

    struct Case {
        const char* what;
        std::uint32_t flags;
        std::string address;
    };
    for (const Case& other : {Case{"other flags", 0, url}, Case{"another address", kStreamAutoFree, url + "?b"}}) {
        const int before = connections->load();
        prepareURL(url, kStreamAutoFree);
        ASSERT_TRUE(waitFor([&] { return connections->load() == before + 1; }, 5.0)) << other.what;
        const Channel own = streamCreateURL(other.address, other.flags);
        EXPECT_NE(own, 0u) << other.what;
        EXPECT_EQ(connections->load(), before + 2) << other.what;
        streamFree(own);
    }

    setConfig(kConfigNetTimeout, 20000);
    prepareURL(stub_.url("/silent"), kStreamAutoFree);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto freeing = std::chrono::steady_clock::now();
    ASSERT_TRUE(free());
    EXPECT_LT(secondsSince(freeing), 1.0);
    ASSERT_TRUE(init(-1, 48000));
}

}  // namespace
}  // namespace tolvaro::testing
