// The output device: opened at init, closed at free, and at rest while nothing can be heard.
//
// Only the dispatcher thread puts the output to rest and wakes it, so a slow close or open of
// the device never holds up a caller. A paused SDL device still runs its audio thread, which
// writes silence and wakes once per block (about as costly as mixing silence), so a rest closes
// the device instead and opens it again when a channel needs it; the device's last blocks before
// a rest were silent, and the first after it start where the channel starts, so neither end
// clicks. SDL's disk driver is the exception: reopened, it would begin its file anew, so it stays
// open and writes silence through a rest, which keeps the file one continuous timeline.
#include "engine/output_device.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/engine_core.h"
#include "support/log.h"

namespace tolvaro::engine::detail {
namespace {

constexpr int kSdlBlockFrames = 1024;
// Silence this long before the output rests, so that a short pause (a stall, a switch of
// stations) does not close and open the device.
constexpr auto kQuietBeforeRest = std::chrono::milliseconds(1000);
// While awake the dispatcher looks this often, as it did before rests existed.
constexpr auto kAwakeLook = std::chrono::milliseconds(250);
constexpr auto kReopenRetry = std::chrono::milliseconds(1000);

using Clock = std::chrono::steady_clock;

struct Output {
    // The device is read by any thread that frees a channel while the dispatcher may be closing
    // or opening it: guarded by deviceMutex. Never held by the audio callback, nor while a
    // device opens or closes.
    std::mutex deviceMutex;
    SDL_AudioDeviceID device = 0;
    std::atomic<int> number{-1};
    std::atomic<int> blockFrames{kSdlBlockFrames};
    std::atomic<bool> stopped{false};
    std::atomic<bool> resting{false};
    std::atomic<std::uint32_t> wakes{0};  // counts wakeOutput calls
    std::atomic<bool> keepOpenAtRest{false};

    // The dispatcher's own (and init / free's, while the dispatcher does not run).
    bool quiet = false;
    Clock::time_point quietSince;
    std::uint32_t wakesSeen = 0;
    bool openFailed = false;
};

// Never destroyed, like the engine itself.
Output& O() {
    static Output* output = new Output;
    return *output;
}

void audioCallback(void*, Uint8* stream, int len) {
    mixInto(reinterpret_cast<float*>(stream), len / kOutputBytesPerFrame);
}

// Opens the default device, paused; 0 on failure (SDL's error text says why).
SDL_AudioDeviceID openDevice() {
    SDL_AudioSpec want{};
    want.freq = kOutputRate;  // the mixer always runs at 48 kHz; SDL converts if the device differs
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kSdlBlockFrames;
    want.callback = audioCallback;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (opened != 0) {
        O().blockFrames.store(have.samples > 0 ? have.samples : kSdlBlockFrames);
    }
    return opened;
}

// A channel the mixer must run for: one that plays and can be heard or consumed, one that waits
// for data it already has (or that ended), and one whose volume slides.
bool needsMixer(const ChannelState& ch) {
    if (ch.freeing.load()) {
        return false;
    }
    if (ch.sliding.load()) {
        return true;
    }
    if (ch.state.load() != kPlaying) {
        return false;
    }
    if (!ch.stalled.load()) {
        return true;
    }
    return ch.producerDone.load() || ch.ring.available() >= ch.startFrames.load();
}

bool anyNeedsMixer(const std::vector<ChannelPtr>& channels) {
    for (const ChannelPtr& ch : channels) {
        if (needsMixer(*ch)) {
            return true;
        }
    }
    return false;
}

// Lets the mixer work again, reopening a closed device. False when the device cannot be opened.
bool wake() {
    Output& o = O();
    SDL_AudioDeviceID device;
    {
        std::lock_guard lock(o.deviceMutex);
        device = o.device;
    }
    if (device == 0) {
        device = openDevice();
        if (device == 0) {
            if (!o.openFailed) {
                LogLine(std::string("Audio output: cannot open the device again - ") + SDL_GetError());
                o.openFailed = true;
            }
            return false;
        }
        if (o.openFailed) {
            LogLine("Audio output: the device is open again");
            o.openFailed = false;
        }
    }
    std::lock_guard lock(o.deviceMutex);
    o.device = device;
    if (!o.stopped.load()) {  // a stop that came meanwhile holds
        o.resting.store(false);
        SDL_PauseAudioDevice(device, 0);
    }
    return true;
}

// The mixer stops work (the block it may be running ends first), and the device closes unless
// it is the disk driver's.
void rest() {
    Output& o = O();
    SDL_AudioDeviceID closing = 0;
    {
        std::lock_guard lock(o.deviceMutex);
        if (o.device != 0) {
            SDL_LockAudioDevice(o.device);
            SDL_UnlockAudioDevice(o.device);
        }
        if (!o.keepOpenAtRest.load()) {
            closing = o.device;
            o.device = 0;
        }
    }
    // Joins the device's audio thread: outside the lock, so that frees go on meanwhile (the
    // callback no longer touches any channel).
    if (closing != 0) {
        SDL_CloseAudioDevice(closing);
    }
}

}  // namespace

bool openOutput(int device) {
    Output& o = O();
    // Device 0 is "no sound": channels play in real time without output.
    if (SDL_AudioInit(device == 0 ? "dummy" : nullptr) != 0) {
        LogLine(std::string("Audio output: no driver - ") + SDL_GetError());
        return fail(kErrorDriver, false);
    }
    const SDL_AudioDeviceID opened = openDevice();
    if (opened == 0) {
        LogLine(std::string("Audio output: cannot open the device - ") + SDL_GetError());
        SDL_AudioQuit();
        return fail(kErrorDriver, false);
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    o.keepOpenAtRest.store(driver != nullptr && std::strcmp(driver, "disk") == 0);
    {
        std::lock_guard lock(o.deviceMutex);
        o.device = opened;
    }
    o.number.store(device == 0 ? 0 : 1);
    o.stopped.store(false);
    o.resting.store(false);
    o.quiet = false;
    o.openFailed = false;
    o.wakesSeen = o.wakes.load();
    return true;
}

void startOutput() {
    Output& o = O();
    std::lock_guard lock(o.deviceMutex);
    SDL_PauseAudioDevice(o.device, 0);
}

void closeOutput() {
    Output& o = O();
    SDL_AudioDeviceID device;
    {
        std::lock_guard lock(o.deviceMutex);
        device = o.device;
        o.device = 0;
    }
    if (device != 0) {
        SDL_CloseAudioDevice(device);
    }
    SDL_AudioQuit();
    o.resting.store(false);
    o.number.store(-1);
}

void stopOutput() {
    Output& o = O();
    std::lock_guard lock(o.deviceMutex);
    o.stopped.store(true);
    if (o.device != 0) {
        SDL_PauseAudioDevice(o.device, 1);
    }
}

int outputDeviceNumber() { return O().number.load(); }
int mixerBlockFrames() { return O().blockFrames.load(); }
bool deviceStopped() { return O().stopped.load(); }

void waitForMixerBlock() {
    Output& o = O();
    std::lock_guard lock(o.deviceMutex);
    if (o.device != 0) {
        SDL_LockAudioDevice(o.device);
        SDL_UnlockAudioDevice(o.device);
    }
}

bool mixerResting() { return O().resting.load(std::memory_order_relaxed); }

namespace {

// Wakes a resting output. A device kept open needs nothing but the mixer, so it plays with its
// next block, as it would have without the rest; the dispatcher (also told) lets it rest again
// after a quiet while if nothing needed it. A closed device is opened by the dispatcher.
void resume(Output& o) {
    if (o.keepOpenAtRest.load()) {
        o.resting.store(false);
    }
    wakeDispatcher();
}

}  // namespace

void wakeOutput() {
    Output& o = O();
    // Counted after the caller's change of the channel and read before the dispatcher's look at
    // the channels: a rest that is being decided either sees the change or is called off.
    o.wakes.fetch_add(1);
    if (o.resting.load()) {
        resume(o);
    }
}

void noteProduced(ChannelState& ch) {
    Output& o = O();
    // Pairs with the fence in tendOutput: either the dispatcher sees these frames when it decides
    // to rest, or this sees the rest.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!o.resting.load(std::memory_order_relaxed) || ch.state.load() != kPlaying || !ch.stalled.load()) {
        return;
    }
    if (ch.producerDone.load() || ch.ring.available() >= ch.startFrames.load()) {
        o.wakes.fetch_add(1);
        resume(o);
    }
}

std::optional<std::chrono::milliseconds> tendOutput(const std::vector<ChannelPtr>& channels) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    Output& o = O();
    if (o.stopped.load()) {
        return std::nullopt;  // nothing plays any more until the engine is freed
    }
    const bool needed = anyNeedsMixer(channels);
    if (o.resting.load()) {
        if (!needed) {
            return std::nullopt;
        }
        if (!wake()) {
            return kReopenRetry;
        }
        o.quiet = false;
        return kAwakeLook;
    }
    const std::uint32_t wakes = o.wakes.load();
    const bool woken = wakes != o.wakesSeen;
    o.wakesSeen = wakes;
    if (needed || woken) {
        o.quiet = false;
        return kAwakeLook;
    }
    const Clock::time_point now = Clock::now();
    if (!o.quiet) {
        o.quiet = true;
        o.quietSince = now;
    }
    const auto quietFor = now - o.quietSince;
    if (quietFor < kQuietBeforeRest) {
        return std::min(kAwakeLook, duration_cast<milliseconds>(kQuietBeforeRest - quietFor) + milliseconds(1));
    }
    o.resting.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // A change made while the channels were looked at calls the rest off.
    if (o.wakes.load() != wakes || anyNeedsMixer(channels)) {
        o.resting.store(false);
        o.quiet = false;
        return kAwakeLook;
    }
    rest();
    return std::nullopt;
}

}  // namespace tolvaro::engine::detail
