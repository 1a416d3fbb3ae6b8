/*
 * Fills the catalogue and the main window's two station lists at start-up, radio first and then
 * TV, and finds the remembered radio station's stream address before the lists are in. Both
 * functions read the remembered name through LastStationNameText and compare it exactly with
 * catalogue entry names. RememberedRadioAddress runs before LoadStationLists and leaves the
 * catalogue as it found it.
 */
#include "app/startup_lists.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/alert_window.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "components/list_prefetch.h"
#include "components/station_download.h"
#include "radio/catalogue.h"
#include "radio/playback.h"
#include "support/lang_text.h"

namespace tolvaro {

void LoadStationLists(MainWindow& window) {
    for (int kind : {kRadioKind, kTvKind}) {
        // CurrentKind carries the kind whose list is being loaded.
        CurrentKind = kind;
        if (TakeStationListDownload(kind)) {
            const std::string file = StationListFile(kind);
            std::error_code error;
            // A taken download may still leave no file; this overload of exists does not throw,
            // and a failed check counts as no file, so nothing is loaded.
            if (std::filesystem::exists(file, error)) {
                LoadStationList(kind, file);
            }
        } else {
            // An older list file is not read: the kind keeps its built-in station for this run.
            ShowAlert("", LangText[1050] + "\r\n" + LangText[291], kAlertError);
        }

        // The window gets name and station pairs in catalogue order whether or not the list was
        // loaded, so a kind whose download failed still shows the entries it already had.
        std::vector<std::pair<std::string, int>> entries;
        for (const StationEntry& entry : StationEntries(kind)) {
            entries.emplace_back(entry.name, entry.station);
        }
        window.fillStationList(kind, entries);

        const std::string remembered = LastStationNameText(Settings);
        // Selection is tried only in the list of the remembered kind, so a station of the same
        // name in the other kind's list is never selected.
        if (!remembered.empty() && Settings.LastStationKind == kind) {
            window.selectStationByName(kind, remembered);
        }
    }
}

std::string RememberedRadioAddress() {
    const std::string remembered = LastStationNameText(Settings);
    if (remembered.empty() || Settings.LastStationKind != kRadioKind) {
        return "";
    }
    const auto addressIn = [&remembered]() -> std::string {
        for (const StationEntry& entry : StationEntries(kRadioKind)) {
            if (entry.name == remembered) {
                return CleanStationText(StationTable.at(kRadioKind, entry.station).StreamUrl);
            }
        }
        return "";
    };
    // First looks in the catalogue as it stands, which at start-up holds the built-in stations.
    std::string address = addressIn();
    if (address.empty()) {
        // The catalogue is copied, loaded with the radio list file kept from the last run only for
        // this lookup, and then restored. If the name is not in that list either, the address
        // stays empty.
        const StationTables kept = StationTable;
        LoadStationList(kRadioKind, StationListFile(kRadioKind));
        address = addressIn();
        StationTable = kept;
    }
    return address;
}

}  // namespace tolvaro
