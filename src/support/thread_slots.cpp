#include "support/thread_slots.h"

#include <chrono>
#include <utility>

namespace tolvaro {

std::array<ThreadSlot, kThreadSlotCount> ThreadSlots;

ThreadSlot::~ThreadSlot() {
    if (thread_.joinable()) {
        if (Finished()) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }
}

bool ThreadSlot::Start(std::function<void()> body) {
    if (!Empty()) {
        return false;
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([body = std::move(body), finished] {
        // The flag is set however the body ends; an escaping exception would end the process
        // anyway, so it is swallowed here after the body's own handler had its chance.
        try {
            body();
        } catch (...) {
        }
        finished->store(true, std::memory_order_release);
    });
    finished_ = std::move(finished);
    return true;
}

void ThreadSlot::Clear() {
    if (thread_.joinable()) {
        thread_.join();
    }
    finished_.reset();
}

bool ReapThreadSlot(ThreadSlot& slot) {
    if (slot.Empty()) {
        return false;
    }
    if (!slot.Finished()) {
        return true;
    }
    slot.Clear();
    return false;
}

int FindFreeThreadSlot() {
    for (ThreadSlot& slot : ThreadSlots) {
        ReapThreadSlot(slot);
    }
    for (int i = 0; i < kThreadSlotCount; ++i) {
        if (ThreadSlots[i].Empty()) {
            return i;
        }
    }
    return kNoFreeThreadSlot;
}

bool StartWorkerThread(std::function<void()> body) {
    const int index = FindFreeThreadSlot();
    return index != kNoFreeThreadSlot && ThreadSlots[index].Start(std::move(body));
}

bool WaitThreadSlot(ThreadSlot& slot, const std::function<void()>& pumpEvents) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(kThreadWaitSeconds);
    while (ReapThreadSlot(slot)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (pumpEvents) {
            pumpEvents();
        }
    }
    return true;
}

}  // namespace tolvaro
