/*
 * Runs a Task's work once on its own thread and publishes the result. success_ is written before
 * finished_ is stored with release order, and Finished loads it with acquire order, so a caller
 * that sees Finished true also sees the final success_.
 */
#include "kit/task.h"

#include <system_error>
#include <utility>

namespace tolvaro::kit {

Task::Task(Work work) : work_(std::move(work)) {}

Task::~Task() {
    if (thread_.joinable()) {
        Cancel();
        thread_.join();
    }
}

bool Task::Run() {
    if (thread_.joinable() || Finished() || !work_) {
        return false;
    }
    try {
        thread_ = std::thread([this] {
            bool ok = false;
            try {
                ok = work_(progress_);
            } catch (...) {
                ok = false;
            }
            success_ = ok;
            if (ok) {
                progress_.SetPercent(100);
            }
            finished_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace tolvaro::kit
