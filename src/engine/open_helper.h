// Internal: a blocking library call of a stream open, run on a helper thread so that the open
// can give up at once. The library interrupts its connects and reads, but not a host-name
// lookup, which can take as long as the system's name servers take; the open must still end by
// its deadline or at an abort.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tolvaro::engine::detail {

// How often the waiting caller asks whether it must give up.
inline constexpr auto kGiveUpPoll = std::chrono::milliseconds(10);

// Runs work() on a helper thread and returns its result, or nothing once giveUp() (asked on
// the calling thread) says so first. A helper left behind finishes on its own and hands its
// result to discard(); work and discard must therefore own (capture by value) all they use, and
// whatever the library calls inside work() may reach must stay alive without the caller.
template <typename Result>
std::optional<Result> RunUnlessGivenUp(std::function<Result()> work, std::function<void(Result&)> discard,
                                       const std::function<bool()>& giveUp) {
    struct Handoff {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
        bool abandoned = false;
    };
    auto handoff = std::make_shared<Handoff>();
    std::thread([handoff, work = std::move(work), discard = std::move(discard)]() mutable {
        Result result = work();
        std::unique_lock lock(handoff->mutex);
        if (handoff->abandoned) {
            lock.unlock();
            discard(result);
            return;
        }
        handoff->result.emplace(std::move(result));
        handoff->done.notify_all();
    }).detach();
    std::unique_lock lock(handoff->mutex);
    while (!handoff->result) {
        if (handoff->done.wait_for(lock, kGiveUpPoll) == std::cv_status::timeout && !handoff->result && giveUp()) {
            handoff->abandoned = true;
            return std::nullopt;
        }
    }
    return std::move(handoff->result);
}

}  // namespace tolvaro::engine::detail
