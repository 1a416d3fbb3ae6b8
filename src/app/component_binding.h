// Binds the main window to the downloads and extraction, the radio start to the station picture
// download, and the video engine check to the component download.
#pragma once

namespace tolvaro {

class MainWindow;

void BindComponentWindow(MainWindow& window);
void UnbindComponentWindow();

}  // namespace tolvaro
