// Start-up: the broadcaster's station lists fill the catalogue and the two drop-down lists, and
// the remembered station is selected.
#pragma once

namespace tolvaro {

class MainWindow;

// For radio, then TV: fetches the kind's list (an error alert when that fails, and the kind then
// keeps its built-in station), reads it into the catalogue, fills the kind's list and selects the
// remembered station when it is of this kind.
void LoadStationLists(MainWindow& window);

}  // namespace tolvaro
