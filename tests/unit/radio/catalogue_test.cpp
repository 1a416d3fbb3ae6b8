/*
 * Tests the station catalogue. It holds the global StationTable, with kStationCount slots per kind
 * (such as radio and TV), and the built-in station each kind starts with. It also covers
 * LoadStationList, which reads a comma-separated file into one kind and rebuilds that kind's named
 * entries. The fixture clears the table, reinstalls the built-ins before each test and keeps a
 * copy. This lets tests show that a load left the other kind, or a kind whose file is missing,
 * unchanged. Parameter cases cover quoting, short records, blanks, zero bytes, encodings and
 * length, and further tests check the record cap and random input.
 */
#include "radio/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_info.h"
#include "testing.h"

namespace tolvaro {

// Lets gtest print a Station field by field when an equality check fails.
void PrintTo(const Station& s, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(s.Name) << ", " << ::testing::PrintToString(s.Site)
        << ", " << ::testing::PrintToString(s.PictureUrl) << ", "
        << ::testing::PrintToString(s.StreamUrl) << ", " << ::testing::PrintToString(s.Contact1)
        << ", " << ::testing::PrintToString(s.Contact2) << "}";
}

void PrintTo(const StationEntry& e, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(e.name) << ", " << e.station << "}";
}

namespace {

using namespace std::string_literals;

class CatalogueTest : public ::testing::Test {
protected:
    // StationTable is global, so every test clears it and reinstalls the built-ins, and builtIn_
    // records that starting point.
    void SetUp() override {
        StationTable = {};
        SetBuiltInStations();
        builtIn_ = StationTable;
    }

    // The bytes are written under the kind's own list file name in the temporary folder, and that
    // kind is loaded from there.
    void load(int kind, const std::string& bytes) {
        const auto file = dir_.path() / kStationListFile[kind];
        testing::writeFile(file, bytes);
        LoadStationList(kind, file.string());
    }

    testing::TempDir dir_;
    StationTables builtIn_;
};

TEST_F(CatalogueTest, BuiltInStations) {
    const std::string site = build::kSite;
    EXPECT_EQ(StationTable[kRadioKind][0],
              (Station{"TOLVARO RADIO", site, site + "/OnAir.jpg", build::kRadioUrl,
                       build::kContact, build::kContact}));
    EXPECT_EQ(StationTable[kTvKind][0], (Station{"TOLVARO RADIO TV", "", "", build::kTvUrl, "", ""}));
    for (int kind : {kRadioKind, kTvKind}) {
        // Each kind starts with exactly one named entry, and every other slot is empty.
        EXPECT_EQ(StationEntries(kind).size(), 1u);
        for (int n = 1; n < kStationCount; ++n) {
            EXPECT_EQ(StationTable[kind][n], Station{});
        }
    }
}

TEST_F(CatalogueTest, CheckedAccessStaysInsideTheTable) {
    // The last valid slot gives the same element as plain indexing. One step past either bound, or
    // below zero, throws.
    EXPECT_EQ(&StationTable.at(kTvKind, kStationCount - 1), &StationTable[kTvKind][kStationCount - 1]);
    EXPECT_THROW(StationTable.at(kStationKindCount, 0), std::out_of_range);
    EXPECT_THROW(StationTable.at(-1, 0), std::out_of_range);
    EXPECT_THROW(StationTable.at(kRadioKind, kStationCount), std::out_of_range);
    EXPECT_THROW(StationTable.at(kRadioKind, -1), std::out_of_range);
}

struct ListCase {
    const char* name;
    std::string bytes;
    std::map<int, Station> stations;  // the whole kind afterwards: every other station is empty
    std::vector<StationEntry> entries;
};

// Only the case name is printed, so the report stays short.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// The catalogue fixture is reused, so each case starts from the built-in table.
class LoadStationListTest : public CatalogueTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(LoadStationListTest, FillsTheKindAndItsEntries) {
    const ListCase& c = GetParam();
    load(kTvKind, c.bytes);
    for (int n = 0; n < kStationCount; ++n) {
        const auto expected = c.stations.find(n);
        // Slots the case does not name must equal an empty Station.
        EXPECT_EQ(StationTable[kTvKind][n], expected == c.stations.end() ? Station{} : expected->second)
            << "station " << n;
    }
    EXPECT_EQ(StationEntries(kTvKind), c.entries);
    EXPECT_EQ(StationTable[kRadioKind], builtIn_[kRadioKind]);  // the other kind is untouched
}

// This is the TV built-in as SetUp installs it, expected where a file yields no record.
const Station kBuiltInTv{"TOLVARO RADIO TV", "", "", build::kTvUrl, "", ""};

// A name left empty keeps its slot but gets no entry. A short last record leaves its missing
// fields empty, while a short first record keeps the built-in's values there. A trailing comma
// empties the next field. Blank input keeps the built-in. Unquoted fields are trimmed, and records
// run across line ends. A doubled quote inside quotes is one quote, and text after a closing quote
// is dropped. A line end closes an open quote. Zero bytes stay in fields but end the entry name,
// which is trimmed. Windows-1252 becomes UTF-8, and a byte order mark is dropped.
INSTANTIATE_TEST_SUITE_P(
    Records, LoadStationListTest,
    ::testing::Values(
        ListCase{"ThreeRecords",
                 "\"A\",\"sa\",\"pa\",\"ua\",\"a1\",\"a2\"\r\n"
                 "\"B\",\"sb\",\"pb\",\"ub\",\"b1\",\"b2\"\r\n"
                 "\"C\",\"sc\",\"pc\",\"uc\",\"c1\",\"c2\"\r\n",
                 {{0, {"A", "sa", "pa", "ua", "a1", "a2"}},
                  {1, {"B", "sb", "pb", "ub", "b1", "b2"}},
                  {2, {"C", "sc", "pc", "uc", "c1", "c2"}}},
                 {{"A", 0}, {"B", 1}, {"C", 2}}},
        ListCase{"EmptyNameKeepsItsNumber",
                 "\"A\",\"\",\"\",\"ua\",\"\",\"\"\n\"\",\"\",\"\",\"ub\",\"\",\"\"\n"
                 "\"C\",\"\",\"\",\"uc\",\"\",\"\"\n",
                 {{0, {"A", "", "", "ua", "", ""}}, {1, {"", "", "", "ub", "", ""}},
                  {2, {"C", "", "", "uc", "", ""}}},
                 {{"A", 0}, {"C", 2}}},
        ListCase{"IncompleteLastRecordKeepsItsFields",
                 "\"A\",\"sa\",\"pa\",\"ua\",\"a1\",\"a2\"\r\n\"B\",\"sb\",\"pb\",\"ub\"\r\n",
                 {{0, {"A", "sa", "pa", "ua", "a1", "a2"}}, {1, {"B", "sb", "pb", "ub", "", ""}}},
                 {{"A", 0}, {"B", 1}}},
        // Fields a short first record does not reach keep what the built-in station had there.
        ListCase{"IncompleteFirstRecordOverBuiltIn", "\"Own TV\", \"site\"",
                 {{0, {"Own TV", "site", "", build::kTvUrl, "", ""}}}, {{"Own TV", 0}}},
        ListCase{"TrailingCommaPromisesAnEmptyField", "\"Own TV\",\"site\",\"pic\",",
                 {{0, {"Own TV", "site", "pic", "", "", ""}}}, {{"Own TV", 0}}},
        ListCase{"EmptyFileKeepsTheBuiltInStation", "", {{0, kBuiltInTv}},
                 {{"TOLVARO RADIO TV", 0}}},
        ListCase{"BlankLinesOnlyKeepTheBuiltInStation", "\r\n  \r\n\n", {{0, kBuiltInTv}},
                 {{"TOLVARO RADIO TV", 0}}},
        ListCase{"QuotedCommaAndUnquotedBlanks",
                 "\"Radio, Uno\" , \"s\",p,u,c1,c2\r\n  Radio Due \t,  s2  ,p2,u2,,\r\n",
                 {{0, {"Radio, Uno", "s", "p", "u", "c1", "c2"}},
                  {1, {"Radio Due", "s2", "p2", "u2", "", ""}}},
                 {{"Radio, Uno", 0}, {"Radio Due", 1}}},
        ListCase{"RecordsAreNotBoundToLines",
                 "A,sa,pa\r\nua,a1,a2,B,sb,pb,ub,b1,b2",
                 {{0, {"A", "sa", "pa", "ua", "a1", "a2"}}, {1, {"B", "sb", "pb", "ub", "b1", "b2"}}},
                 {{"A", 0}, {"B", 1}}},
        ListCase{"QuoteInsideAQuotedField",
                 "\"Radio \"\"Uno\"\"\",\"ab\"cd,p,u,\"\",\"\"\"\"\r\n",
                 {{0, {"Radio \"Uno\"", "ab", "p", "u", "", "\""}}},
                 {{"Radio \"Uno\"", 0}}},
        ListCase{"LineEndClosesAnUnclosedQuote",
                 "\"Unclosed, name\r\ns,p,u,c1,c2\r\n\"B\",\"sb\"",
                 {{0, {"Unclosed, name", "s", "p", "u", "c1", "c2"}}, {1, {"B", "sb", "", "", "", ""}}},
                 {{"Unclosed, name", 0}, {"B", 1}}},
        ListCase{"NulBytesAreKeptAndEndTheEntryText",
                 "\"Ra\0dio\",s,p,u\0x,c1,c2\r\n\0,s,p,u,c1,c2\r\n \" Three \",s,p,u,c1,c2"s,
                 {{0, {"Ra\0dio"s, "s", "p", "u\0x"s, "c1", "c2"}},
                  {1, {"\0"s, "s", "p", "u", "c1", "c2"}},
                  {2, {" Three ", "s", "p", "u", "c1", "c2"}}},
                 {{"Ra", 0}, {"Three", 2}}},
        ListCase{"Windows1252IsConverted",
                 "\"Caf\xE8 \x80 Radio\",s,p,u,c1,c2\r\n",
                 {{0, {"Caf\xC3\xA8 \xE2\x82\xAC Radio", "s", "p", "u", "c1", "c2"}}},
                 {{"Caf\xC3\xA8 \xE2\x82\xAC Radio", 0}}},
        ListCase{"Utf8StaysAndItsByteOrderMarkIsDropped",
                 "\xEF\xBB\xBF\"Caf\xC3\xA8\",s,p,u,c1,c2\r\n",
                 {{0, {"Caf\xC3\xA8", "s", "p", "u", "c1", "c2"}}},
                 {{"Caf\xC3\xA8", 0}}},
        ListCase{"LongName", "\"" + std::string(300, 'n') + "\",s,p,u,c1,c2\r\n",
                 {{0, {std::string(300, 'n'), "s", "p", "u", "c1", "c2"}}},
                 {{std::string(300, 'n'), 0}}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(CatalogueTest, MissingFileKeepsTheBuiltInStation) {
    LoadStationList(kRadioKind, (dir_.path() / "absent.dat").string());
    // An existing kind and the out-of-range kind 7, each with no file, leave the whole table
    // unchanged.
    LoadStationList(7, (dir_.path() / "absent.dat").string());
    EXPECT_EQ(StationTable, builtIn_);
}

TEST_F(CatalogueTest, ReadsAtMost201Records) {
    std::string bytes;
    // The file holds 10000 records, far more than a kind holds; only the first kStationCount are
    // stored, in file order.
    for (int n = 0; n < 10000; ++n) {
        bytes += "\"S" + std::to_string(n) + "\",site,pic,url,c1,c2\r\n";
    }
    load(kRadioKind, bytes);
    const auto entries = StationEntries(kRadioKind);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kStationCount));
    for (int n = 0; n < kStationCount; ++n) {
        EXPECT_EQ(entries[n], (StationEntry{"S" + std::to_string(n), n}));
    }
    // Loading radio leaves the TV kind as SetUp made it.
    EXPECT_EQ(StationTable[kTvKind], builtIn_[kTvKind]);
}

// Random bytes, heavy in the characters the reader reacts to: whatever comes out, it stays in
// the table (the sanitizer build would catch a write outside it) and every entry is a station.
TEST_F(CatalogueTest, GarbageNeverEscapesTheTable) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(2024);
    // The s suffix keeps the zero byte inside the string, where a plain literal would end at it.
    const std::string special = "\",\r\n \t\0\xEF\xBB\xBF\xE8"s;
    for (int round = 0; round < 20; ++round) {
        std::string bytes;
        for (int i = 0; i < 20000; ++i) {
            // About one pick in four is any byte; the rest come from the special set.
            const unsigned pick = random() % 4;
            bytes += pick == 0 ? static_cast<char>(random() % 256)
                               : special[random() % special.size()];
        }
        load(kTvKind, bytes);
        for (const auto& entry : StationEntries(kTvKind)) {
            ASSERT_GE(entry.station, 0);
            ASSERT_LT(entry.station, kStationCount);
            EXPECT_FALSE(entry.name.empty());
        }
        EXPECT_EQ(StationTable[kRadioKind], builtIn_[kRadioKind]);
    }
}

}  // namespace
}  // namespace tolvaro
