// A 32-bit word that a producer thread sleeps on until the mixer changes it and wakes it, on the
// kernel's futex directly. std::atomic::wait spins and calls sched_yield a few times before it
// sleeps: on a busy machine each yield gives the core away for milliseconds, the mixer moves the
// word meanwhile, and the waiter ends up checking the ring once per audio block instead of
// sleeping until the space it needs is there.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace tolvaro::engine::detail {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Sleeps unless the word differs from `seen`; may return early (a signal): callers check again.
inline void sleepWhileUnchanged(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

// Wakes the threads sleeping on the word (one, or all).
inline void wakeSleepers(std::atomic<std::uint32_t>& word, bool all) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr,
            nullptr, 0);
}

}  // namespace tolvaro::engine::detail
