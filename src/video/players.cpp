#include "video/players.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <unordered_map>

#include "support/allocator.h"

namespace tolvaro::video {

namespace {

struct Doomed {
    mpv_handle* handle;
    decltype(&mpv_terminate_destroy) destroy;
    std::shared_ptr<AudioBridge> bridge;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<Player>> players;
    std::uint32_t next = 1;

    std::condition_variable changed;
    std::deque<Doomed> doomed;
    std::size_t destroying = 0;
    std::thread reaper;
};

Table& T() {
    static Table* table = new Table;  // never destroyed: the reaper may outlive main's statics
    return *table;
}

void reaperLoop() {
    Table& t = T();
    std::unique_lock lock(t.mutex);
    for (;;) {
        t.changed.wait(lock, [&] { return !t.doomed.empty(); });
        Doomed item = std::move(t.doomed.front());
        t.doomed.pop_front();
        ++t.destroying;
        lock.unlock();
        item.destroy(item.handle);
        if (item.bridge) {
            item.bridge->playerGone();
        }
        item.bridge.reset();
        // The player's frame buffers, textures and compiled shaders were freed into the arenas
        // of its threads: give those pages back, or each picture or channel change leaves them.
        ReleaseFreeMemory();
        lock.lock();
        --t.destroying;
        t.changed.notify_all();
    }
}

}  // namespace

std::uint32_t AddPlayer(mpv_handle* handle, std::shared_ptr<AudioBridge> bridge) {
    auto player = std::make_shared<Player>();
    player->handle = handle;
    player->bridge = std::move(bridge);
    Table& t = T();
    std::lock_guard lock(t.mutex);
    std::uint32_t number = t.next++;
    if (number == 0) {
        number = t.next++;
    }
    t.players.emplace(number, std::move(player));
    return number;
}

std::shared_ptr<Player> FindPlayer(std::uint32_t number) {
    Table& t = T();
    std::lock_guard lock(t.mutex);
    const auto found = t.players.find(number);
    return found != t.players.end() ? found->second : nullptr;
}

void ReleasePlayer(std::uint32_t number) {
    std::shared_ptr<Player> player;
    Table& t = T();
    {
        std::lock_guard lock(t.mutex);
        const auto found = t.players.find(number);
        if (found == t.players.end()) {
            return;
        }
        player = std::move(found->second);
        t.players.erase(found);
    }
    mpv_handle* handle = nullptr;
    {
        // Waits for a drain or property read that is using the player right now.
        std::lock_guard use(player->mutex);
        std::swap(handle, player->handle);
    }
    const MpvApi* mpv = Mpv();
    if (handle == nullptr || mpv == nullptr) {
        return;
    }
    // No further wake-up may post for a player that is going away.
    mpv->setWakeupCallback(handle, nullptr, nullptr);
    std::lock_guard lock(t.mutex);
    t.doomed.push_back({handle, mpv->terminateDestroy, std::move(player->bridge)});
    if (!t.reaper.joinable()) {
        t.reaper = std::thread(reaperLoop);
    }
    t.changed.notify_all();
}

void MPVFreeSync(engine::Sync, engine::Channel, std::uint32_t, void* user) {
    ReleasePlayer(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(user)));
}

std::size_t PlayerCount() {
    Table& t = T();
    std::lock_guard lock(t.mutex);
    return t.players.size() + t.doomed.size() + t.destroying;
}

bool WaitForPlayerReaper(double seconds) {
    Table& t = T();
    std::unique_lock lock(t.mutex);
    // The reaper itself stays: idle, it waits for work and costs nothing (the table is never
    // destroyed, so it may outlive main).
    return t.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                              [&] { return t.doomed.empty() && t.destroying == 0; });
}

}  // namespace tolvaro::video
