/*
 * Holds the installed window in an atomic pointer; release on store and acquire on load let any
 * thread see the window as it was set up.
 */
#include "components/component_window.h"

#include <atomic>

namespace tolvaro {

namespace {
std::atomic<ComponentWindow*> current {nullptr};
}

ComponentWindow* Components() { return current.load(std::memory_order_acquire); }

void SetComponentWindow(ComponentWindow* window) { current.store(window, std::memory_order_release); }

}  // namespace tolvaro
