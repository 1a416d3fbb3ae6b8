/*
 * Polls a kit task to completion, sleeping, reporting progress and pumping window events on each
 * pass.
 */
#include "components/task_wait.h"

#include <chrono>
#include <thread>

#include "components/component_window.h"
#include "radio/playback.h"

namespace tolvaro {

bool WaitForTask(kit::Task& task, int pollMs, const std::function<void()>& eachPass) {
    while (!task.Finished()) {
        if (AppClosing) {
            // The cancel is repeated on each pass while closing; the loop still waits for the task
            // to report itself finished.
            task.Cancel();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        if (eachPass) {
            eachPass();
        }
        if (ComponentWindow* window = Components()) {
            window->processEvents();
        }
    }
    return task.TaskSuccess();
}

}  // namespace tolvaro
