// A program that knows which stream it is about to open (the station of the last run) lets the
// connection, the server's answer and the first sound travel while it is still busy with other
// things; the open that asks for it then goes on from there. What the prepared open sends is what
// that open would send: the same address, agent and time-out, taken when it begins.
#include "engine/prepared_open.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine_core.h"

namespace tolvaro::engine {

using namespace detail;

namespace {

// A prepared open older than this is not taken: its connection has been filling unread.
constexpr auto kMaxAge = std::chrono::seconds(5);

struct Prepared {
    std::string url;
    std::uint32_t flags = 0;
    std::string agent;
    std::string ca;
    int timeout = 0;
    int playlist = 0;
    std::chrono::steady_clock::time_point began;
    OpenedStream opened;
    std::thread worker;  // runs opened.reader->open(url); joined before opened is touched
    std::atomic<bool> ended{false};
};

struct Slots {
    std::mutex mutex;
    std::unique_ptr<Prepared> slot;
    std::vector<std::unique_ptr<Prepared>> retired;  // told to end; joined once they have
};

// Never destroyed, as the engine itself: a program that exits without free() must not trip over
// a joinable thread.
Slots& S() {
    static Slots* slots = new Slots;
    return *slots;
}

bool sameSettings(const Prepared& p, const std::string& url, std::uint32_t flags) {
    return p.url == url && p.flags == flags && p.agent == userAgent() && p.ca == caFile() &&
           p.timeout == configValue(kConfigNetTimeout) && p.playlist == configValue(kConfigNetPlaylist);
}

// Call with the mutex held: the prepared open is told to end; its thread is joined later.
void retireSlot() {
    Slots& s = S();
    if (s.slot) {
        s.slot->opened.channel->abort.store(true);
        s.retired.push_back(std::move(s.slot));
    }
}

// Call with the mutex held.
void reapRetired(bool wait) {
    std::erase_if(S().retired, [wait](std::unique_ptr<Prepared>& p) {
        if (!wait && !p->ended.load()) {
            return false;
        }
        p->worker.join();
        return true;
    });
}

}  // namespace

void prepareURL(const std::string& url, std::uint32_t flags) {
    Slots& s = S();
    std::lock_guard lock(s.mutex);
    reapRetired(false);
    if (s.slot && sameSettings(*s.slot, url, flags) && std::chrono::steady_clock::now() - s.slot->began <= kMaxAge) {
        return;
    }
    retireSlot();
    if (url.empty() || !initialized()) {
        return;
    }
    auto p = std::make_unique<Prepared>();
    p->url = url;
    p->flags = flags;
    p->agent = userAgent();
    p->ca = caFile();
    p->timeout = configValue(kConfigNetTimeout);
    p->playlist = configValue(kConfigNetPlaylist);
    p->began = std::chrono::steady_clock::now();
    p->opened.channel = newNetChannel(flags);
    p->opened.reader = std::make_unique<NetReader>(p->opened.channel);
    Prepared* raw = p.get();
    try {
        p->worker = std::thread([raw] {
            raw->opened.result = raw->opened.reader->open(raw->url);
            raw->ended.store(true);
        });
    } catch (const std::system_error&) {
        return;  // no thread: the open happens when it is asked for
    }
    s.slot = std::move(p);
}

namespace detail {

std::optional<OpenedStream> takePreparedOpen(const std::string& url, std::uint32_t flags) {
    Slots& s = S();
    std::unique_ptr<Prepared> p;
    {
        std::lock_guard lock(s.mutex);
        reapRetired(false);
        if (!s.slot) {
            return std::nullopt;
        }
        if (!sameSettings(*s.slot, url, flags) || std::chrono::steady_clock::now() - s.slot->began > kMaxAge) {
            retireSlot();
            return std::nullopt;
        }
        p = std::move(s.slot);
    }
    // The open ends by its own deadline, an abort or the engine's free, as any open does.
    p->worker.join();
    return std::move(p->opened);
}

void dropPreparedOpens() {
    std::lock_guard lock(S().mutex);
    retireSlot();
    reapRetired(true);
}

}  // namespace detail
}  // namespace tolvaro::engine
