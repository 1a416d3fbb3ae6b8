// Start-up: the broadcaster's station lists fill the catalogue and the two drop-down lists, and
// the remembered station is selected.
#pragma once

#include <string>

namespace tolvaro {

class MainWindow;

// For radio, then TV: fetches the kind's list (an error alert when that fails, and the kind then
// keeps its built-in station), reads it into the catalogue, fills the kind's list and selects the
// remembered station when it is of this kind.
void LoadStationLists(MainWindow& window);

// The address the remembered radio station is likely to have once the lists are in: its entry
// among the built-in stations, or else in the radio list kept from the last run. Empty for a
// remembered TV station or one found in neither. The catalogue is left as it is.
std::string RememberedRadioAddress();

}  // namespace tolvaro
