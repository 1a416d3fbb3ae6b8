// The audio engine: every sound of the player goes through here. Network streams (HTTP, HTTPS, HLS,
// RTMP, playlists), looping file streams and push streams are decoded on their own threads, mixed in
// float and played on the default output device through SDL2.
//
// Channels are named by 32-bit handles (0 = none) that are not reused soon, so a stale handle is
// reliably invalid. All functions may be called from any thread; sync callbacks run on engine
// threads and must only hand work over (post an event), never call back into long operations.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvaro::engine {

using Channel = std::uint32_t;
using Sync = std::uint32_t;

// Activity states of a channel.
enum Activity : int {
    kStopped = 0,       // never started, ended, failed or freed
    kPlaying = 1,
    kStalled = 2,       // a network or push stream waits for data
    kPaused = 3,
    kPausedDevice = 4,
};

// Configuration values.
enum ConfigOption : int {
    kConfigGlobalStreamVolume = 5,  // 0..10000, scales every stream
    kConfigNetTimeout = 11,         // milliseconds, bounds the open of a network stream (connect and head)
    kConfigNetPlaylist = 21,        // 0 = no playlists, 1 = only when asked, 2 = .pls/.m3u resolved
    kConfigDisableMediaFoundation = 40,  // accepted and ignored: kept so callers can set it
};

// Stream flags.
inline constexpr std::uint32_t kSampleLoop = 0x4;        // file stream starts over at its end
inline constexpr std::uint32_t kSampleFloat = 0x100;     // decode to float (the mixer is float anyway)
inline constexpr std::uint32_t kStreamAutoFree = 0x40000;  // the channel frees itself once stopped
// streamPutData: add to the byte count to mark the end of a push stream (it stops once drained).
inline constexpr std::uint32_t kStreamEnd = 0x80000000;

// Channel attributes.
enum Attribute : int {
    kAttribVolume = 2,   // 0..1; a slide to -1 ends with a stop (and so a free with auto-free)
    kAttribBitrate = 12, // kbit/s, read only
};

// Sync types.
enum SyncType : std::uint32_t {
    kSyncMeta = 4,           // ICY/HTTP metadata received (title change)
    kSyncFree = 8,           // the channel is being freed
    kSyncOggChange = 12,     // a new logical stream began in a chained Ogg stream
    kSyncHlsSegment = 0x10300,  // a new segment of a segmented stream
    kSyncOnetime = 0x80000000,  // flag: the sync fires once, then is removed
    kSyncPosition = 0,       // with kSyncOnetime: playback reached the byte position given as param
};

// Position modes.
inline constexpr std::uint32_t kPosByte = 0;
inline constexpr std::uint32_t kPosDecode = 0x10000000;  // flag: the decode position, not playback

// File position modes of streamGetFilePosition.
enum FilePosMode : int {
    kFilePosCurrent = 0,
    kFilePosDownload = 1,
    kFilePosEnd = 2,
    kFilePosBuffer = 5,  // bytes downloaded but not yet decoded
};

// Channel type codes (the type field of ChannelInfo).
enum ChannelType : std::uint32_t {
    kTypeStream = 0x10000,   // push stream fed by the program
    kTypeOgg = 0x10002,      // Vorbis in Ogg
    kTypeMp1 = 0x10003,
    kTypeMp2 = 0x10004,
    kTypeMp3 = 0x10005,
    kTypeAiff = 0x10006,
    kTypeFlac = 0x10900,
    kTypeFlacOgg = 0x10901,
    kTypeAac = 0x10b00,
    kTypeMp4 = 0x10b01,
    kTypeAc3 = 0x11000,
    kTypeOpus = 0x11200,
    kTypeWave = 0x40000,
    kTypeWavePcm = 0x50001,
    kTypeWaveAdpcm = 0x50002,
    kTypeWaveFloat = 0x50003,
};

struct ChannelInfo {
    std::uint32_t freq = 0;      // the stream's own sample rate
    std::uint32_t chans = 0;     // the stream's own channel count
    std::uint32_t flags = 0;     // the flags the channel was created with
    std::uint32_t ctype = 0;     // ChannelType
    std::uint32_t origres = 0;   // bits per sample of the source, 0 when unknown
};

// 24 bytes of the caller's own data per channel, all zeros until set.
using UserData = std::array<std::uint8_t, 24>;

using SyncProc = void (*)(Sync sync, Channel channel, std::uint32_t data, void* user);

// Error codes of the last failed call on this thread.
enum ErrorCode : int {
    kOk = 0,
    kErrorMemory = 1,
    kErrorFileOpen = 2,
    kErrorDriver = 3,
    kErrorHandle = 5,
    kErrorFormat = 6,
    kErrorInit = 8,
    kErrorAlready = 14,
    kErrorIllParam = 20,
    kErrorNotAvail = 37,
    kErrorTimeout = 40,
    kErrorFileForm = 41,
    kErrorCodec = 44,
    kErrorEnded = 45,   // the stream has ended and cannot be played again
    kErrorUnknown = -1,
};
int errorGetCode();

// Engine life. init opens the output device (-1 = default) at the given rate, float samples.
// It fails cleanly (false, error code set) when no output device can be opened.
bool init(int device, int frequency);
// Frees every channel (firing their free syncs) and closes the device.
bool free();
bool stop();  // stops the output (all channels fall silent); free() follows at shutdown
bool setDevice(int device);  // accepted for symmetry; there is one device per process

bool setConfig(ConfigOption option, int value);
int getConfig(ConfigOption option);
bool setUserAgent(const std::string& agent);

// Streams. streamCreateURL blocks until connected (or failed / timed out) and returns 0 on failure.
// abortOpens() makes every open that is blocking now return 0 soon (used at shutdown).
Channel streamCreateURL(const std::string& url, std::uint32_t flags);
// Begins that open ahead, on an engine thread, for a caller that knows which stream it will ask
// for while it is still busy with other things: the next streamCreateURL of the same address and
// flags, under the same settings, goes on from where it got (and fails as it failed). An open
// that no call takes within a few seconds is not taken; another address, "" or free() drops it.
void prepareURL(const std::string& url, std::uint32_t flags);
void abortOpens();
Channel streamCreateFile(const std::string& path, std::uint32_t flags);
// A push stream of 16-bit interleaved PCM at the given rate and channel count.
Channel streamCreatePush(int frequency, int chans, std::uint32_t flags);
// Queues PCM for a push stream; returns the bytes now queued, or -1 on error. The queue is bounded
// (about a third of a second): while the channel plays, a call waits for room, so a faster writer
// is held to the pace of the output; freeing the channel ends the wait at once (error kErrorHandle).
// When the channel is not playing, data beyond the limit is dropped and the call fails with
// kErrorNotAvail. A stalled push stream resumes once a mixer block plus 100 ms are queued.
long streamPutData(Channel channel, const void* data, std::uint32_t bytes);
bool streamFree(Channel channel);
std::int64_t streamGetFilePosition(Channel channel, FilePosMode mode);  // -1 on error

// Channels.
int channelGetDevice(Channel channel);  // 0 or more for a live channel, -1 otherwise
Activity channelIsActive(Channel channel);
bool channelPlay(Channel channel, bool restart);
bool channelStop(Channel channel);
bool channelPause(Channel channel);
bool channelSetAttribute(Channel channel, Attribute attrib, float value);
bool channelGetAttribute(Channel channel, Attribute attrib, float* value);
// Slides an attribute to value over time_ms; replaces a running slide of that attribute.
bool channelSlideAttribute(Channel channel, Attribute attrib, float value, std::uint32_t time_ms);
bool channelIsSliding(Channel channel, Attribute attrib);
bool channelSetUserData(Channel channel, const UserData& data);
bool channelGetUserData(Channel channel, UserData* data);
Sync channelSetSync(Channel channel, std::uint32_t type, std::uint64_t param, SyncProc proc, void* user);
bool channelRemoveSync(Channel channel, Sync sync);
bool channelGetInfo(Channel channel, ChannelInfo* info);
// Peak levels over the last output block: left in the low 16 bits, right in the high 16 bits,
// each 0..32768; 0xFFFFFFFF on error.
std::uint32_t channelGetLevel(Channel channel);
// Bytes of the channel's output (48 kHz float stereo as the mixer plays it); -1 on error.
std::int64_t channelGetPosition(Channel channel, std::uint32_t mode);
double channelBytes2Seconds(Channel channel, std::int64_t bytes);
std::int64_t channelSeconds2Bytes(Channel channel, double seconds);

// Tells the caller that some channel's activity changed (started playing, stalled, stopped,
// freed), so a watchdog can wait for this instead of polling. Called on engine threads; pass
// nullptr to clear.
using ActivityListener = void (*)(Channel channel, Activity now, void* user);
void setActivityListener(ActivityListener listener, void* user);

// --- Additions beyond the classic audio-library set ---

// The tags a channel has received so far (read by the tag reader, tags/tags.h). All text UTF-8.
struct ChannelTags {
    std::vector<std::string> httpHeaders;  // response header lines as sent ("icy-name:Tolvaro One")
    std::string icyPacket;                 // latest in-stream title packet, cut after its last "';"
    std::vector<std::pair<std::string, std::string>> streamTags;  // ID3 / Vorbis comments, lower-case names
    std::vector<std::string> pictures;     // embedded pictures, raw file bytes
};
bool channelGetTags(Channel channel, ChannelTags* tags);

// Frames (48 kHz stereo) the output device has played since init: ties a moment to a place in
// what the device wrote (tests read SDL's disk output with it). -1 before init. While the output
// rests its device is closed and this stands still; SDL's disk driver alone stays open at rest
// and goes on writing (and counting) silence.
std::int64_t outputPosition();

// Whether the output rests: for a while nothing could be heard (no channel played, or the playing
// ones waited for data), so the mixer does no work and the device is closed. A play, a volume
// slide or the data a waiting channel needs wakes it; the sound then starts where it would have.
bool outputResting();

// A certificate authority file (PEM) trusted for https besides the system's own; empty = system only.
bool setCaFile(const std::string& path);

}  // namespace tolvaro::engine
