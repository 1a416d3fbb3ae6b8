// ThreadSlots: the records of every worker thread the program starts (audio bridges, picture
// downloads), so that shutdown can wait for them. A slot is a std::thread plus a flag the thread
// sets as its very last step; a finished thread is joined (which then cannot block) and its slot
// emptied by ReapThreadSlot. Slots are used from the GUI thread only; the flag is the one thing a
// worker touches.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tolvaro {

inline constexpr int kThreadSlotCount = 51;
inline constexpr int kNoFreeThreadSlot = -1;        // every slot holds a running thread
inline constexpr double kThreadWaitSeconds = 10.0;  // WaitThreadSlot gives up after this

class ThreadSlot {
public:
    ThreadSlot() = default;
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;
    // A thread still running when the program ends (WaitThreadSlot gave up) is let go rather than
    // joined: the process is ending and must not hang on it.
    ~ThreadSlot();

    // Runs body on a new thread recorded in this slot. False (nothing started) when the slot is
    // not empty. Throws std::system_error when the system cannot start a thread.
    bool Start(std::function<void()> body);

    bool Empty() const { return !thread_.joinable(); }
    // True once the body has returned (or thrown); false for an empty slot.
    bool Finished() const { return finished_ && finished_->load(std::memory_order_acquire); }

    // Joins a finished thread and empties the slot. Only for a finished thread.
    void Clear();

private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> finished_;
};

extern std::array<ThreadSlot, kThreadSlotCount> ThreadSlots;

// For an empty slot false. For a running thread true, slot left alone. For a finished thread:
// joins it, empties the slot and returns false.
bool ReapThreadSlot(ThreadSlot& slot);

// Reaps every slot, then the lowest index of an empty one; kNoFreeThreadSlot when all 51 threads
// still run (a running thread's record is never overwritten).
int FindFreeThreadSlot();

// Starts body in a free slot of ThreadSlots; false when none is free (nothing started).
bool StartWorkerThread(std::function<void()> body);

// Repeats ReapThreadSlot until the slot is empty or kThreadWaitSeconds have passed, pausing 1 ms
// and calling pumpEvents (the GUI's pending events) between tries. True when the slot is empty.
bool WaitThreadSlot(ThreadSlot& slot, const std::function<void()>& pumpEvents = {});

}  // namespace tolvaro
