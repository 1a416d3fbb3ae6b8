// Binds the main window to the downloads and extraction, and the radio start to the station
// picture download.
#pragma once

namespace tolvaro {

class MainWindow;

void BindComponentWindow(MainWindow& window);
void UnbindComponentWindow();

}  // namespace tolvaro
