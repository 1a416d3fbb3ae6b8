#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/thread_slots.h"

namespace tolvaro {
namespace {

using namespace std::chrono_literals;

// Every test leaves ThreadSlots empty, whatever the earlier ones did.
class ThreadSlotsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (ThreadSlot& slot : ThreadSlots) {
            EXPECT_TRUE(WaitThreadSlot(slot));
        }
    }
};

TEST_F(ThreadSlotsTest, ReapLeavesARunningThreadAndEmptiesAFinishedOne) {
    ThreadSlot slot;
    EXPECT_FALSE(ReapThreadSlot(slot));  // empty
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    ASSERT_TRUE(slot.Start([gate] { gate.wait(); }));
    EXPECT_FALSE(slot.Start([] {}));  // a live record is never replaced
    EXPECT_TRUE(ReapThreadSlot(slot));
    EXPECT_FALSE(slot.Empty());
    release.set_value();
    EXPECT_TRUE(WaitThreadSlot(slot));
    EXPECT_TRUE(slot.Empty());
    EXPECT_FALSE(ReapThreadSlot(slot));
}

TEST_F(ThreadSlotsTest, FreeSlotIsTheLowestAfterReapingAndNoneWhenAllRun) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    for (int i = 0; i < kThreadSlotCount; ++i) {
        ASSERT_EQ(FindFreeThreadSlot(), i);
        ASSERT_TRUE(StartWorkerThread([gate] { gate.wait(); }));
    }
    EXPECT_EQ(FindFreeThreadSlot(), kNoFreeThreadSlot);
    EXPECT_FALSE(StartWorkerThread([] {}));
    release.set_value();
    for (ThreadSlot& slot : ThreadSlots) {
        ASSERT_TRUE(WaitThreadSlot(slot));
    }
    // Slot 7 finishes on its own while the others are empty: it is reaped, and 0 is the lowest.
    ASSERT_TRUE(ThreadSlots[7].Start([] {}));
    while (!ThreadSlots[7].Finished()) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(FindFreeThreadSlot(), 0);
    EXPECT_TRUE(ThreadSlots[7].Empty());
}

TEST_F(ThreadSlotsTest, ABodyThatThrowsStillCountsAsFinished) {
    ASSERT_TRUE(StartWorkerThread([] { throw std::runtime_error("worker failed"); }));
    EXPECT_TRUE(WaitThreadSlot(ThreadSlots[0]));
    EXPECT_TRUE(ThreadSlots[0].Empty());
}

TEST_F(ThreadSlotsTest, WaitKeepsPumpingEventsUntilTheThreadEnds) {
    std::atomic<bool> stop {false};
    ASSERT_TRUE(StartWorkerThread([&stop] {
        while (!stop.load()) {
            std::this_thread::sleep_for(1ms);
        }
    }));
    int pumped = 0;
    // The pump is what ends the worker here, as a GUI event would: the wait must run it.
    EXPECT_TRUE(WaitThreadSlot(ThreadSlots[0], [&] {
        if (++pumped == 20) {
            stop = true;
        }
    }));
    EXPECT_GE(pumped, 20);
    EXPECT_TRUE(ThreadSlots[0].Empty());
}

}  // namespace
}  // namespace tolvaro
