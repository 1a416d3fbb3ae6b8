// A kit task: one long operation (a download, an extraction) on its own std::thread, watched from
// the caller's thread through Finished / PercentDone / TaskSuccess while the caller keeps its
// window alive. The task owns its thread: destroying an unfinished task asks the work to stop
// and joins it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tolvaro::kit {

// What the work sees of its task: where to report progress and whether to give up.
class TaskProgress {
public:
    void SetPercent(int percent) { percent_.store(percent < 0 ? 0 : percent > 100 ? 100 : percent); }
    int Percent() const { return percent_.load(); }
    bool Cancelled() const { return cancelled_.load(); }
    void Cancel() { cancelled_.store(true); }

private:
    std::atomic<int> percent_ {0};
    std::atomic<bool> cancelled_ {false};
};

class Task {
public:
    // The work returns its success; it should poll progress.Cancelled() and give up when set.
    using Work = std::function<bool(TaskProgress& progress)>;

    explicit Task(Work work);
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Starts the work on its thread. False when it already ran or no thread could be started.
    bool Run();
    // True once the work has returned (or thrown); false before Run.
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // 0 to 100.
    int PercentDone() const { return progress_.Percent(); }
    // The work's result, once Finished; an exception inside the work counts as failure.
    bool TaskSuccess() const { return Finished() && success_; }
    // Asks the work to stop early (it then finishes without success).
    void Cancel() { progress_.Cancel(); }

private:
    Work work_;
    TaskProgress progress_;
    bool success_ = false;  // written by the task's thread before finished_ is set
    std::atomic<bool> finished_ {false};
    std::thread thread_;
};

}  // namespace tolvaro::kit
