// Engine life, the channel table with generation-counted handles, the dispatcher thread and
// the configuration.
#include "engine/engine_core.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <semaphore>
#include <vector>

#include "engine/prepared_open.h"
#include "engine/wake_word.h"

namespace tolvaro::engine {
namespace detail {
namespace {

// Handles: generation in the high 22 bits, slot in the low 10. Slots are taken round-robin, so
// a slot comes back only after all others have been used, and then with a new generation.
constexpr int kSlotBits = 10;
// Handles carry the slot index in the low 10 bits, so there are 1024 slots; for example slot 5 at
// generation 3 gives the handle (3 << 10) | 5 = 3077.
constexpr std::uint32_t kSlotCount = 1u << kSlotBits;
// Generations wrap within the 22 high bits, so a slot's handles repeat only after about four
// million reuses of that slot.
constexpr std::uint32_t kGenerationMask = (1u << (32 - kSlotBits)) - 1;

// An empty slot has a null channel; its generation is kept after a free so the next user of the
// slot gets a new one.
struct Slot {
    ChannelPtr channel;
    std::uint32_t generation = 0;
};

// One process-wide instance, reached through E(). The channel table, the live list and the zombie
// list are guarded by tableMutex; the settings are atomics or guarded by textMutex.
struct Engine {
    std::mutex lifeMutex;  // init / free

    std::mutex tableMutex;
    std::array<Slot, kSlotCount> slots;
    std::uint32_t nextSlot = 0;
    // Snapshot of the registered channels, copied under tableMutex by the dispatcher and by free()
    // so they can call freeChannel without holding the lock.
    std::vector<ChannelPtr> live;
    std::vector<ChannelPtr> zombies;  // freed, producer thread not joined yet
    std::atomic<bool> running{false};

    std::atomic<int> globalVolume{10000};
    std::atomic<int> netTimeout{10000};
    std::atomic<int> netPlaylist{1};
    std::atomic<int> mediaFoundation{0};
    std::mutex textMutex;
    std::string agent = "TOLVAROPLAYER";
    std::string caFile;

    // Bumped by abortOpens() and free(); blocking opens read it through abortGeneration() to learn
    // that they must give up.
    std::atomic<std::uint32_t> abortGeneration{0};
    std::atomic<std::uint32_t> nextSync{1};

    std::thread dispatcher;
    std::atomic<bool> dispatcherStop{false};
    // wakePending makes several wakeDispatcher calls before one pass cost a single release, so the
    // semaphore count stays small.
    std::counting_semaphore<1 << 20> wake{0};
    std::atomic<bool> wakePending{false};

    std::mutex listenerMutex;
    ActivityListener listener = nullptr;
    void* listenerUser = nullptr;
};

// Never destroyed: a program that exits without free() must not trip over a joinable thread.
Engine& E() {
    static Engine* engine = new Engine;
    return *engine;
}

// Set through fail() by every public call, so errorGetCode reports the last call made on the same
// thread.
thread_local int lastError = kOk;

// Repeats of the state last reported for a channel are dropped. The listener is copied under
// listenerMutex but called outside it, while reportMutex is still held, so reports for one channel
// arrive one at a time and in order.
void reportActivity(ChannelState& ch, Activity now) {
    std::lock_guard report(ch.reportMutex);
    // Once a channel is being freed, only its final stop is told.
    if (ch.reportedActivity == now || (ch.freeing.load() && now != kStopped)) {
        return;
    }
    ch.reportedActivity = now;
    Engine& e = E();
    ActivityListener listener;
    void* user;
    {
        std::lock_guard lock(e.listenerMutex);
        listener = e.listener;
        user = e.listenerUser;
    }
    if (listener != nullptr) {
        listener(ch.handle, now, user);
    }
}

// The sync callbacks this thread is running now, so that a free called from inside one does not
// wait for itself.
thread_local const ChannelState* callingSyncsOf = nullptr;
// How many nested callSyncs runs for callingSyncsOf this thread is inside; each of them counted
// one in syncsRunning.
thread_local int callingSyncsDepth = 0;

// Calls syncs taken from the channel's list (the caller counted them in syncsRunning under the
// lock), then lets a waiting free go on.
void callSyncs(ChannelState& ch, const std::vector<SyncEntry>& due, const std::vector<std::uint32_t>& data) {
    // Saved and restored afterwards, because a callback may cause callSyncs on this thread again,
    // for the same channel or another one.
    const ChannelState* outer = callingSyncsOf;
    const int outerDepth = callingSyncsDepth;
    callingSyncsOf = &ch;
    callingSyncsDepth = outer == &ch ? outerDepth + 1 : 1;
    for (std::size_t i = 0; i < due.size(); ++i) {
        due[i].proc(due[i].handle, ch.handle, data[i], due[i].user);
    }
    callingSyncsOf = outer;
    callingSyncsDepth = outerDepth;
    // Only after every callback has returned does the count drop, letting a fireFreeSyncs waiting
    // on another thread go on.
    std::lock_guard lock(ch.syncMutex);
    --ch.syncsRunning;
    ch.syncsIdle.notify_all();
}

// Runs on the dispatcher. It compares the frames the mixer has read from the ring with the
// earliest pending frame, so most passes return without taking the lock.
void firePositionSyncs(ChannelState& ch) {
    const auto played = static_cast<std::int64_t>(ch.ring.read());
    if (ch.nextSyncFrame.load() > played) {
        return;
    }
    std::vector<SyncEntry> due;
    std::vector<std::uint32_t> data;
    {
        std::lock_guard lock(ch.syncMutex);
        if (ch.syncsClosed) {
            return;
        }
        auto reached = [&](const SyncEntry& s) {
            // A position sync's byte param is turned into output frames. Once reached it is always
            // removed, whether or not it was set as one-time.
            return s.type == kSyncPosition && static_cast<std::int64_t>(s.param / kOutputBytesPerFrame) <= played;
        };
        std::copy_if(ch.syncs.begin(), ch.syncs.end(), std::back_inserter(due), reached);
        std::erase_if(ch.syncs, reached);
        // Marks in the order they were heard; each fires every sync of its type.
        for (const PlayoutMark& mark : ch.marks) {
            if (static_cast<std::int64_t>(mark.frame) > played) {
                continue;
            }
            for (const SyncEntry& s : ch.syncs) {
                if (s.type == mark.type) {
                    due.push_back(s);
                }
            }
            std::erase_if(ch.syncs, [&](const SyncEntry& s) { return s.type == mark.type && s.onetime; });
        }
        std::erase_if(ch.marks, [&](const PlayoutMark& m) { return static_cast<std::int64_t>(m.frame) <= played; });
        updateNextSyncFrame(ch);
        if (due.empty()) {
            return;
        }
        // Counted under the lock, so a concurrent fireFreeSyncs cannot close the list and return
        // while these callbacks are still to run.
        ++ch.syncsRunning;
    }
    // Position and playout syncs pass 0 as their data.
    data.assign(due.size(), 0);
    callSyncs(ch, due, data);
}

// Closes the channel's syncs for good and calls its free syncs, once every sync callback that
// is running (on another thread) has returned.
void fireFreeSyncs(ChannelState& ch) {
    std::vector<SyncEntry> due;
    {
        std::unique_lock lock(ch.syncMutex);
        ch.syncsClosed = true;
        // A free called from inside this channel's own sync callbacks would otherwise wait forever
        // for the runs it sits in; those runs are excluded from the wait.
        const int own = callingSyncsOf == &ch ? callingSyncsDepth : 0;
        ch.syncsIdle.wait(lock, [&] { return ch.syncsRunning <= own; });
        std::copy_if(ch.syncs.begin(), ch.syncs.end(), std::back_inserter(due),
                     [](const SyncEntry& s) { return s.type == kSyncFree; });
        // Since syncsClosed is already set, nothing can add or fire a sync after this point, so
        // the free syncs are the last to run.
        ch.syncs.clear();
        ch.marks.clear();
        updateNextSyncFrame(ch);
    }
    for (const SyncEntry& s : due) {
        s.proc(s.handle, ch.handle, 0, s.user);
    }
}

// Joins outside tableMutex, since a join can take as long as a producer needs to notice its abort.
// With all set (from free()), it also waits on producers that have not finished.
void reapZombies(bool all) {
    std::vector<ChannelPtr> done;
    {
        Engine& e = E();
        std::lock_guard lock(e.tableMutex);
        auto finished = [&](const ChannelPtr& ch) { return all || ch->workerFinished.load(); };
        std::copy_if(e.zombies.begin(), e.zombies.end(), std::back_inserter(done), finished);
        std::erase_if(e.zombies, finished);
    }
    for (const ChannelPtr& ch : done) {
        if (ch->worker.joinable()) {
            ch->worker.join();
        }
    }
}

// The first pass runs at once. After that tendOutput gives the longest wait before the next pass,
// or none, meaning wait only for a wake.
void dispatcherLoop() {
    Engine& e = E();
    std::optional<std::chrono::milliseconds> sleep = std::chrono::milliseconds(0);
    while (!e.dispatcherStop.load()) {
        if (sleep) {
            (void)e.wake.try_acquire_for(*sleep);
        } else {
            e.wake.acquire();
        }
        // Cleared before the snapshot, so a wake requested during this pass releases the semaphore
        // again and is not lost.
        e.wakePending.store(false);
        std::vector<ChannelPtr> channels;
        {
            std::lock_guard lock(e.tableMutex);
            channels = e.live;
        }
        for (const ChannelPtr& ch : channels) {
            if (ch->freeing.load()) {
                continue;
            }
            firePositionSyncs(*ch);
            // exchange clears the flag, so an auto-stopped channel is freed once even if several
            // passes see it.
            if (ch->autoStopped.exchange(false) && (ch->flags & kStreamAutoFree) != 0) {
                freeChannel(ch->handle);
                continue;
            }
            reportActivity(*ch, activityOf(*ch));
        }
        reapZombies(false);
        sleep = tendOutput(channels);
    }
}

}  // namespace

void setError(int code) { lastError = code; }

// Returns -1 for an option it does not know; getConfig reads any negative value as an invalid
// option.
int configValue(ConfigOption option) {
    Engine& e = E();
    switch (option) {
    case kConfigGlobalStreamVolume: return e.globalVolume.load(std::memory_order_relaxed);
    case kConfigNetTimeout: return e.netTimeout.load();
    case kConfigNetPlaylist: return e.netPlaylist.load();
    case kConfigDisableMediaFoundation: return e.mediaFoundation.load();
    }
    return -1;
}

std::string userAgent() {
    std::lock_guard lock(E().textMutex);
    return E().agent;
}

std::string caFile() {
    std::lock_guard lock(E().textMutex);
    return E().caFile;
}

bool initialized() { return E().running.load(); }
std::uint32_t abortGeneration() { return E().abortGeneration.load(); }

// Handle 0, a wrong generation, an empty slot or a channel being freed all give kErrorHandle.
ChannelPtr lookup(Channel handle) {
    Engine& e = E();
    if (!e.running.load()) {
        return fail(kErrorInit, ChannelPtr{});
    }
    const std::uint32_t index = handle & (kSlotCount - 1);
    std::lock_guard lock(e.tableMutex);
    const Slot& slot = e.slots[index];
    if (handle == 0 || slot.generation != (handle >> kSlotBits) || !slot.channel || slot.channel->freeing.load()) {
        return fail(kErrorHandle, ChannelPtr{});
    }
    return slot.channel;
}

// The search starts at nextSlot and wraps around. With nextSlot = 1023 and that slot taken, the
// next candidate is slot 0.
Channel registerChannel(const ChannelPtr& channel, std::unique_ptr<Producer> producer) {
    Engine& e = E();
    {
        std::lock_guard lock(e.tableMutex);
        if (!e.running.load()) {
            return fail(kErrorInit, Channel{0});
        }
        std::uint32_t index = kSlotCount;
        for (std::uint32_t i = 0; i < kSlotCount; ++i) {
            const std::uint32_t candidate = (e.nextSlot + i) % kSlotCount;
            if (!e.slots[candidate].channel) {
                index = candidate;
                break;
            }
        }
        if (index == kSlotCount) {
            return fail(kErrorMemory, Channel{0});
        }
        // If the mixer is full the call fails before the slot is touched, so its generation does
        // not change.
        channel->mixIndex = mixerAdd(channel.get());
        if (channel->mixIndex < 0) {
            return fail(kErrorMemory, Channel{0});
        }
        Slot& slot = e.slots[index];
        // Zero is skipped, so a slot never used (generation 0) matches no handle, and no handle is
        // ever 0, even for slot 0 (generation 1 gives 1024).
        slot.generation = (slot.generation + 1) & kGenerationMask;
        if (slot.generation == 0) {
            slot.generation = 1;
        }
        slot.channel = channel;
        e.nextSlot = (index + 1) % kSlotCount;
        channel->handle = (slot.generation << kSlotBits) | index;
        e.live.push_back(channel);
        // Started under the lock: a free() on another thread that finds the channel in the
        // table must also find its producer thread, to join it.
        if (producer) {
            // The producer is destroyed before the done flags are set. The dispatcher is then
            // woken so it can join the thread through reapZombies.
            channel->worker = std::thread([channel, work = std::move(producer)]() mutable {
                work->run(*channel);
                work.reset();
                channel->producerDone.store(true);
                channel->workerFinished.store(true);
                wakeDispatcher();
            });
        }
    }
    return channel->handle;
}

// The steps run in this order: the handle becomes invalid, the producer is told to abort, waiters
// sleeping on consumedTick (waitForSpace, a waiting streamPutData) are woken, and the mixer drops
// the channel and the running block is awaited, so the audio callback no longer touches it. Only
// then are the free syncs fired.
bool freeChannel(Channel handle) {
    Engine& e = E();
    ChannelPtr ch;
    {
        std::lock_guard lock(e.tableMutex);
        Slot& slot = e.slots[handle & (kSlotCount - 1)];
        // A second free of the same handle finds the slot already emptied by the first and fails
        // with kErrorHandle.
        if (handle == 0 || slot.generation != (handle >> kSlotBits) || !slot.channel) {
            return fail(kErrorHandle, false);
        }
        ch = std::move(slot.channel);
        std::erase(e.live, ch);
        ch->freeing.store(true);
    }
    ch->abort.store(true);
    ch->consumedTick.fetch_add(1);
    wakeSleepers(ch->consumedTick, true);
    mixerRemove(ch->mixIndex);
    waitForMixerBlock();
    ch->state.store(kStopped);
    fireFreeSyncs(*ch);
    reportActivity(*ch, kStopped);
    if (ch->worker.joinable()) {
        // A thread cannot join itself, so a free run from the channel's own producer thread
        // detaches it and does not park it as a zombie.
        if (ch->worker.get_id() == std::this_thread::get_id()) {
            ch->worker.detach();  // freed from its own producer thread (a sync callback)
        } else {
            std::lock_guard lock(e.tableMutex);
            e.zombies.push_back(ch);
        }
    }
    wakeDispatcher();
    return true;
}

// Callbacks run on the calling thread with the same data for each. One-time syncs are taken off
// the list before any of them runs.
void fireSyncs(ChannelState& ch, std::uint32_t type, std::uint32_t data) {
    std::vector<SyncEntry> due;
    {
        std::lock_guard lock(ch.syncMutex);
        if (ch.syncsClosed) {
            return;
        }
        auto matches = [&](const SyncEntry& s) { return s.type == type; };
        std::copy_if(ch.syncs.begin(), ch.syncs.end(), std::back_inserter(due), matches);
        std::erase_if(ch.syncs, [&](const SyncEntry& s) { return matches(s) && s.onetime; });
        if (due.empty()) {
            return;
        }
        ++ch.syncsRunning;
    }
    callSyncs(ch, due, std::vector<std::uint32_t>(due.size(), data));
}

// Records a mark. The dispatcher then fires the syncs once the ring's read position reaches the
// frame.
void fireSyncsAtPlayout(ChannelState& ch, std::uint32_t type, std::uint64_t frame) {
    if (frame == 0) {
        return;  // the first segment or link is the stream's start, not a change to announce
    }
    {
        std::lock_guard lock(ch.syncMutex);
        if (ch.syncsClosed) {
            return;
        }
        ch.marks.push_back({frame, type});
        updateNextSyncFrame(ch);
    }
    wakeDispatcher();  // the point may have been heard already (nothing was left to play)
}

bool addSync(ChannelState& ch, const SyncEntry& entry) {
    std::lock_guard lock(ch.syncMutex);
    if (ch.syncsClosed) {
        return false;
    }
    ch.syncs.push_back(entry);
    updateNextSyncFrame(ch);
    return true;
}

void wakeDispatcher() {
    Engine& e = E();
    // Only the first request since the last pass releases the semaphore.
    if (!e.wakePending.exchange(true)) {
        e.wake.release();
    }
}

// With nothing pending it stores the int64 maximum, which keeps the fast check in
// firePositionSyncs always false.
void updateNextSyncFrame(ChannelState& ch) {
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    for (const SyncEntry& s : ch.syncs) {
        if (s.type == kSyncPosition) {
            next = std::min(next, static_cast<std::int64_t>(s.param / kOutputBytesPerFrame));
        }
    }
    for (const PlayoutMark& m : ch.marks) {
        next = std::min(next, static_cast<std::int64_t>(m.frame));
    }
    ch.nextSyncFrame.store(next);
}

// A playing channel reports kPausedDevice while the output is stopped. It reports kStalled only if
// it is stalled and, for a network stream, has less than startFrames buffered.
Activity activityOf(const ChannelState& ch) {
    if (ch.freeing.load()) {
        return kStopped;
    }
    const int state = ch.state.load();
    if (state == kPlaying) {
        if (deviceStopped()) {
            return kPausedDevice;
        }
        // A network stream with enough buffered to resume is played by the mixer's next block.
        // Telling so now lets a caller that waits for the end of a stall (a fade-in) act before
        // that block, not after it. (Its decoder wakes the dispatcher when it gets there.)
        const bool resumable = ch.kind == ChannelKind::Network && ch.ring.available() >= ch.startFrames.load();
        return ch.stalled.load() && !resumable ? kStalled : kPlaying;
    }
    return static_cast<Activity>(state);
}

// The request is clamped to the ring's capacity, since a larger one could never fit and the loop
// would wait forever.
bool waitForSpace(ChannelState& ch, std::size_t frames) {
    frames = std::min(frames, ch.ring.capacity());
    while (!ch.abort.load()) {
        if (ch.ring.space() >= frames) {
            return true;
        }
        const std::uint32_t tick = ch.consumedTick.load();
        // The wanted amount is published and the space is checked again before sleeping. If the
        // consumer freed room in between, the recheck sees it; otherwise its later bump of
        // consumedTick differs from tick and ends the sleep.
        ch.producerWants.store(frames);
        if (ch.ring.space() < frames && !ch.abort.load()) {
            sleepWhileUnchanged(ch.consumedTick, tick);
        }
        ch.producerWants.store(0);
    }
    return false;
}

}  // namespace detail

using namespace detail;

int errorGetCode() { return lastError; }

// Only device numbers -1, 0 and 1 pass the check; a negative frequency is rejected.
bool init(int device, int frequency) {
    Engine& e = E();
    std::lock_guard life(e.lifeMutex);
    if (e.running.load()) {
        return fail(kErrorAlready, false);
    }
    if (device < -1 || device > 1 || frequency < 0) {
        return fail(kErrorIllParam, false);
    }
    // FFmpeg's own notes (junk skipped at a stream's start, every segment opened) are not for
    // the console; failures reach the debug log through the engine.
    av_log_set_level(AV_LOG_ERROR);
    if (!openOutput(device)) {
        return false;
    }
    e.dispatcherStop.store(false);
    {
        std::lock_guard lock(e.tableMutex);
        // Set under tableMutex, so registerChannel, which checks running under the same lock, sees
        // either the engine fully up or not running.
        e.running.store(true);
    }
    e.dispatcher = std::thread(dispatcherLoop);
    startOutput();
    return fail(kOk, true);
}

// Bumping the abort generation first makes blocking opens give up. Channels that such opens still
// register are caught by the second pass after running is cleared, since registerChannel checks
// running under the same lock.
bool free() {
    Engine& e = E();
    std::lock_guard life(e.lifeMutex);
    if (!e.running.load()) {
        return fail(kErrorInit, false);
    }
    e.abortGeneration.fetch_add(1);
    dropPreparedOpens();
    std::vector<ChannelPtr> channels;
    {
        std::lock_guard lock(e.tableMutex);
        channels = e.live;
    }
    for (const ChannelPtr& ch : channels) {
        freeChannel(ch->handle);
    }
    {
        std::lock_guard lock(e.tableMutex);
        e.running.store(false);
    }
    // Channels registered by opens that were finishing meanwhile.
    {
        std::vector<ChannelPtr> late;
        {
            std::lock_guard lock(e.tableMutex);
            late = e.live;
        }
        for (const ChannelPtr& ch : late) {
            freeChannel(ch->handle);
        }
    }
    e.dispatcherStop.store(true);
    // The semaphore is released directly, not through wakeDispatcher, so the loop wakes to see
    // dispatcherStop even when wakePending is already set.
    e.wake.release();
    e.dispatcher.join();
    // All producer threads, finished or not, are joined only after the dispatcher has stopped, so
    // no other thread reaps the zombie list at the same time.
    reapZombies(true);
    closeOutput();
    mixerReset();
    return fail(kOk, true);
}

bool stop() {
    Engine& e = E();
    if (!e.running.load()) {
        return fail(kErrorInit, false);
    }
    // Channels keep their state. The dispatcher is woken to report kPausedDevice for playing
    // channels.
    stopOutput();
    wakeDispatcher();
    return fail(kOk, true);
}

bool setDevice(int device) {
    if (!initialized()) {
        return fail(kErrorInit, false);
    }
    // Only the open device's own number or -1 is accepted.
    if (device != outputDeviceNumber() && device != -1) {
        return fail(kErrorIllParam, false);
    }
    return fail(kOk, true);
}

bool setConfig(ConfigOption option, int value) {
    Engine& e = E();
    switch (option) {
    case kConfigGlobalStreamVolume:
        e.globalVolume.store(std::clamp(value, 0, 10000));
        break;
    case kConfigNetTimeout:
        // At least 1 millisecond; 0 or a negative value becomes 1.
        e.netTimeout.store(std::max(value, 1));
        break;
    case kConfigNetPlaylist:
        e.netPlaylist.store(std::clamp(value, 0, 2));
        break;
    case kConfigDisableMediaFoundation:
        e.mediaFoundation.store(value);
        break;
    default:
        return fail(kErrorIllParam, false);
    }
    return fail(kOk, true);
}

int getConfig(ConfigOption option) {
    const int value = configValue(option);
    return value < 0 ? fail(kErrorIllParam, -1) : fail(kOk, value);
}

bool setUserAgent(const std::string& agent) {
    std::lock_guard lock(E().textMutex);
    E().agent = agent;
    return fail(kOk, true);
}

bool setCaFile(const std::string& path) {
    std::lock_guard lock(E().textMutex);
    E().caFile = path;
    return fail(kOk, true);
}

void abortOpens() { E().abortGeneration.fetch_add(1); }

void setActivityListener(ActivityListener listener, void* user) {
    std::lock_guard lock(E().listenerMutex);
    E().listener = listener;
    E().listenerUser = user;
}

std::int64_t outputPosition() { return initialized() ? mixerOutputFrames() : -1; }

bool outputResting() { return initialized() && detail::mixerResting(); }

int channelGetDevice(Channel channel) {
    ChannelPtr ch = lookup(channel);
    return ch ? fail(kOk, outputDeviceNumber()) : -1;
}

Sync channelSetSync(Channel channel, std::uint32_t type, std::uint64_t param, SyncProc proc, void* user) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return 0;
    }
    // kSyncPosition is 0, so a type of kSyncOnetime alone asks for a position sync.
    const std::uint32_t base = type & ~static_cast<std::uint32_t>(kSyncOnetime);
    const bool known = base == kSyncPosition || base == kSyncMeta || base == kSyncFree ||
                       base == kSyncOggChange || base == kSyncHlsSegment;
    if (!known || proc == nullptr) {
        return fail(kErrorIllParam, Sync{0});
    }
    SyncEntry entry;
    // The counter starts at 1, so 0 is left free to mean failure.
    entry.handle = E().nextSync.fetch_add(1);
    entry.type = base;
    entry.onetime = (type & kSyncOnetime) != 0;
    entry.param = param;
    entry.proc = proc;
    entry.user = user;
    if (!addSync(*ch, entry)) {
        return fail(kErrorHandle, Sync{0});  // being freed: it would never fire
    }
    if (base == kSyncPosition) {
        wakeDispatcher();  // the position may have been passed already
    }
    return fail(kOk, entry.handle);
}

bool channelRemoveSync(Channel channel, Sync sync) {
    ChannelPtr ch = lookup(channel);
    if (!ch) {
        return false;
    }
    std::lock_guard lock(ch->syncMutex);
    // Any sync of the channel with that handle is removed, whatever its type.
    const auto removed = std::erase_if(ch->syncs, [&](const SyncEntry& s) { return s.handle == sync; });
    updateNextSyncFrame(*ch);
    return removed > 0 ? fail(kOk, true) : fail(kErrorHandle, false);
}

}  // namespace tolvaro::engine
