// Waiting for a kit task on the GUI thread while the window stays alive.
#pragma once

#include <functional>

#include "kit/task.h"

namespace tolvaro {

// Runs until the task has finished: each pass sleeps pollMs, calls eachPass (progress display)
// and lets the window process its pending events. A closing window cancels the task, which then
// ends soon. Returns the task's success.
bool WaitForTask(kit::Task& task, int pollMs, const std::function<void()>& eachPass = {});

}  // namespace tolvaro
