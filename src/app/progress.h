// The progress display over the picture area (a title, a label and a bar), for code that does not
// hold the main window. Each call does nothing while there is no main window.
#pragma once

#include <string>

namespace tolvaro {

// Title and label shown; the bar reset to 0 of 100 and shown only when showBar is true.
void ShowProgress(const std::string& title, const std::string& label, bool showBar);
void HideProgress();
// The bar's value, 0..100.
void SetProgressValue(int percent);

}  // namespace tolvaro
