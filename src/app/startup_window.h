// Binds the main window to the playback procedures and the window's hooks to their handlers.
#pragma once

namespace tolvaro {

class MainWindow;

// Installs the main window as the playback window and fills its hooks (station requests, the
// site button, the close flag, the message handlers and the one-second status tick). The
// binding lives until UnbindMainWindow.
void BindMainWindow(MainWindow& window);
void UnbindMainWindow();

}  // namespace tolvaro
