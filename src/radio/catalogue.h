// The stations the program can play: one built-in station per kind, replaced at every start by
// the broadcaster's station list of that kind. GUI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tolvaro {

// StationKind: the index of a kind's list file, drop-down list, caption and restart timer.
inline constexpr int kRadioKind = 0;
inline constexpr int kTvKind = 1;
inline constexpr int kStationKindCount = 2;
// Stations 0..200 of each kind.
inline constexpr int kStationCount = 201;

inline constexpr const char* kBuiltInRadioName = "TOLVARO RADIO";
inline constexpr const char* kBuiltInTvName = "TOLVARO RADIO TV";
// The on-air picture of the built-in radio station, at the root of the broadcaster's site.
inline constexpr const char* kOnAirPicture = "OnAir.jpg";
// The station list file of each kind, in the cache folder.
inline constexpr std::array<const char*, kStationKindCount> kStationListFile = {"radiolist.dat",
                                                                               "tvlist.dat"};

// One station: it exists when its Name is not empty.
struct Station {
    std::string Name;
    std::string Site;        // the station's web site
    std::string PictureUrl;  // its on-air picture
    std::string StreamUrl;
    std::string Contact1;  // stored only
    std::string Contact2;  // stored only

    bool operator==(const Station&) const = default;
};

using StationKindTable = std::array<Station, kStationCount>;

// Stations 0..200 of each kind: StationTable[kind][station], or StationTable.at(kind, station),
// which throws std::out_of_range for a kind or station number outside the table.
struct StationTables {
    std::array<StationKindTable, kStationKindCount> kinds;

    StationKindTable& operator[](int kind) { return kinds[kind]; }
    const StationKindTable& operator[](int kind) const { return kinds[kind]; }
    Station& at(int kind, int station) { return kinds.at(kind).at(station); }
    const Station& at(int kind, int station) const { return kinds.at(kind).at(station); }

    bool operator==(const StationTables&) const = default;
};

extern StationTables StationTable;

// A Name or StreamUrl as the player uses it: cut at its first NUL and trimmed of blanks.
std::string CleanStationText(const std::string& text);

// Writes the built-in station into station 0 of each kind.
void SetBuiltInStations();

// Reads a station list file into the kind's stations, the first record into station 0. A record
// is six comma-separated fields (Name, Site, PictureUrl, StreamUrl, Contact1, Contact2), each
// either unquoted (blanks around it dropped) or in double quotes (may hold commas; "" inside
// stands for one quote; it ends at the line end when the closing quote is missing). Records are
// not bound to lines. Reading stops at the end of the file, after the 201st record, or in the
// middle of a record, whose leading fields then stay stored. A file that is not valid UTF-8 is
// read as Windows-1252. A missing file, or an unknown kind, changes nothing.
void LoadStationList(int kind, const std::string& path);

// One drop-down entry: the station's name and its station number, which the entry carries.
struct StationEntry {
    std::string name;
    int station = 0;

    bool operator==(const StationEntry&) const = default;
};

// The entries of a kind's list in station order: one per station whose CleanStationText(Name) is
// not empty, with that text (the one the player shows and remembers, so a remembered station is
// found again).
std::vector<StationEntry> StationEntries(int kind);

}  // namespace tolvaro
