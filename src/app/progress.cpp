/*
 * Forwards each progress call to MainWindow::instance() and skips it when that returns null, so
 * callers need neither the window nor a check of their own.
 */
#include "app/progress.h"

#include "app/main_window.h"

namespace tolvaro {

void ShowProgress(const std::string& title, const std::string& label, bool showBar) {
    if (MainWindow* window = MainWindow::instance()) {
        window->ShowProgress(title, label, showBar);
    }
}

void HideProgress() {
    if (MainWindow* window = MainWindow::instance()) {
        window->HideProgress();
    }
}

void SetProgressValue(int percent) {
    if (MainWindow* window = MainWindow::instance()) {
        window->setProgressValue(percent);
    }
}

}  // namespace tolvaro
