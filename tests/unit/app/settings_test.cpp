/*
 * Tests the settings record and its fixed 260-byte form: a 256-byte name field, then the kind as a
 * 4-byte little-endian integer. It covers decoding with its size and kind checks, and loading and
 * saving the record as a file. bytesOf and recordOf build records through SetLastStation and
 * EncodeSettingsRecord, so the expected bytes come from the same code the program uses. The save
 * tests also check that a failure shows the shared alert with the path and the system error. They
 * also check that a save cut short leaves the earlier file whole, with nothing beside it.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <string>

#include "app/alert_window.h"
#include "support/lang_text.h"
#include "testing.h"

namespace tolvaro {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The encoded bytes are copied into a string so they can be compared with substr pieces and
// readFile results.
std::string bytesOf(const SettingsRecord& record) {
    const SettingsBytes bytes = EncodeSettingsRecord(record);
    return std::string(bytes.begin(), bytes.end());
}

// The record goes through SetLastStation, so the name is cut and stored the way the program stores
// it.
SettingsRecord recordOf(std::string_view name, std::int32_t kind) {
    SettingsRecord record;
    SetLastStation(record, name, kind);
    return record;
}

TEST(SettingsRecordBytes, NameFieldThenKindLittleEndian) {
    const std::string bytes = bytesOf(recordOf("Radio Tre", 1));
    // 260 is the 256-byte name field plus the 4-byte kind.
    ASSERT_EQ(bytes.size(), 260u);
    EXPECT_EQ(bytes.substr(0, 9), "Radio Tre");
    EXPECT_EQ(bytes.substr(9, 247), std::string(247, '\0'));  // zero filler
    // Kind 1 written low byte first.
    EXPECT_EQ(bytes.substr(256), std::string("\x01\x00\x00\x00", 4));
}

TEST(SettingsRecordBytes, RoundTripAndTheNameAsStartUpReadsIt) {
    struct Case {
        std::string stored;
        std::int32_t kind;
        std::string readBack;
    };
    // Each case stores a name and a kind, then reads them back the way start-up does. Blanks
    // around the name do not come back, a 300-byte name returns as its first 256 bytes, and UTF-8
    // bytes pass through unchanged.
    const Case cases[] = {
        {"", 0, ""},
        {"Tolvaro Radio", 0, "Tolvaro Radio"},
        {"  Padded TV   ", 1, "Padded TV"},
        {std::string(300, 'x'), 1, std::string(256, 'x')},  // cut to the field
        {"Caff\xc3\xa8 Notte", 0, "Caff\xc3\xa8 Notte"},
    };
    for (const Case& c : cases) {
        const SettingsBytes bytes = EncodeSettingsRecord(recordOf(c.stored, c.kind));
        const auto decoded = DecodeSettingsRecord(bytes);
        // The decode result is optional, so a failed decode stops this case before it is
        // dereferenced.
        ASSERT_TRUE(decoded) << c.stored;
        EXPECT_EQ(decoded->LastStationKind, c.kind);
        EXPECT_EQ(LastStationNameText(*decoded), c.readBack);
    }
}

TEST(SettingsRecordBytes, BlankFillerAndBytesAfterTheFirstZeroAreIgnored) {
    // 7 letters plus 249 spaces fill the 256-byte field, followed by kind 0. This shows that a
    // field padded with spaces rather than zeros still reads as the bare name.
    std::string bytes = "Jazz FM" + std::string(249, ' ') + std::string(4, '\0');
    auto decoded = DecodeSettingsRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(LastStationNameText(*decoded), "Jazz FM");

    // A zero byte is put right after the name with junk behind it. The name read back ends at that
    // first zero.
    bytes.replace(0, 12, std::string("Jazz FM\0junk", 12));
    decoded = DecodeSettingsRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(LastStationNameText(*decoded), "Jazz FM");
}

TEST(SettingsRecordBytes, RejectsWrongSizesAndUnknownKinds) {
    std::string good = bytesOf(recordOf("Name", 1));
    // The lambda views a string's bytes as the span that DecodeSettingsRecord takes.
    const auto decode = [](const std::string& b) {
        return DecodeSettingsRecord(std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
    };
    EXPECT_TRUE(decode(good));
    EXPECT_FALSE(decode(""));
    // Both 259 and 261 bytes are refused, so only exactly 260 bytes decode.
    EXPECT_FALSE(decode(good.substr(0, 259)));
    EXPECT_FALSE(decode(good + "x"));
    // Kinds 7, -1 and 16777216 are refused. The last one is the bytes of 1 in big-endian order
    // read low byte first, so the kind is not read big-endian.
    for (const char* kind : {"\x07\x00\x00\x00", "\xff\xff\xff\xff", "\x00\x00\x00\x01"}) {
        EXPECT_FALSE(decode(good.substr(0, 256) + std::string(kind, 4)));
    }
}

TEST(SettingsFile, LoadKeepsTheDefaultsUnlessTheFileHoldsAValidRecord) {
    TempDir dir;
    const auto file = dir.path() / kSettingsFileName;
    const SettingsRecord defaults = recordOf("Built-in radio", 0);
    struct Case {
        const char* what;
        std::optional<std::string> content;  // nothing: no file
        bool replaced;
    };
    // Only a record that decodes replaces the defaults. A file longer than 260 bytes still loads,
    // even though DecodeSettingsRecord refuses 261 bytes, so trailing bytes in the file are not
    // held against it.
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"empty", std::string(), false},
        {"short", bytesOf(recordOf("TV One", 1)).substr(0, 200), false},
        {"kind 7", bytesOf(recordOf("TV One", 1)).substr(0, 256) + std::string("\x07\x00\x00\x00", 4), false},
        {"valid", bytesOf(recordOf("TV One", 1)), true},
        {"longer", bytesOf(recordOf("TV One", 1)) + "trailing", true},
    };
    for (const Case& c : cases) {
        // The previous case's file is cleared first.
        std::filesystem::remove(file);
        if (c.content) {
            writeFile(file, *c.content);
        }
        // A fresh copy of the defaults for every case shows whether a failed load leaves them as
        // they were.
        SettingsRecord record = defaults;
        EXPECT_EQ(LoadSettings(record, file), c.replaced) << c.what;
        const std::string expected = c.replaced ? "TV One" : "Built-in radio";
        EXPECT_EQ(LastStationNameText(record), expected) << c.what;
        EXPECT_EQ(record.LastStationKind, c.replaced ? 1 : 0) << c.what;
    }
}

TEST(SettingsFile, SaveReplacesTheFileWithTheRecord) {
    TempDir dir;
    const auto file = dir.path() / kSettingsFileName;
    writeFile(file, std::string(1000, 'z'));  // an older, longer file is replaced, not overwritten in part
    const SettingsRecord record = recordOf("Tolvaro TV", 1);
    ASSERT_TRUE(SaveSettings(record, file));
    // The file must equal the 260 bytes exactly, so nothing of the old 1000-byte content remains
    // after them.
    EXPECT_EQ(readFile(file), bytesOf(record));
    // The record is loaded into a default-constructed one, which shows that the saved file is read
    // back in full.
    SettingsRecord loaded;
    ASSERT_TRUE(LoadSettings(loaded, file));
    EXPECT_EQ(LastStationNameText(loaded), "Tolvaro TV");
    EXPECT_EQ(loaded.LastStationKind, 1);
}

TEST(SettingsFile, FailedSaveShowsTheErrorAlert) {
    // The alert builds its title and text from these LangText slots, so they are filled before the
    // checks below compare against these exact strings.
    LangText[19] = "Settings";
    LangText[191] = "The settings cannot be saved:";
    LangText[401] = "Error";
    // The alert window is reused if one exists and created otherwise, so the tests see a single
    // window in either order.
    AlertWindow* alert = allerta() != nullptr ? allerta() : CreateAlertWindow(nullptr);
    // The alert is hidden first, so isVisible below can only become true through the failed save.
    alert->hide();
    TempDir dir;
    // The parent folder does not exist, so the save fails with the system's no-such-file error,
    // whose text is checked below.
    const auto file = dir.path() / "no such folder" / kSettingsFileName;

    EXPECT_FALSE(SaveSettings(recordOf("Name", 0), file));

    EXPECT_TRUE(alert->isVisible());
    // The title is the error text, a space, then the settings text.
    EXPECT_EQ(alert->windowTitle().toStdString(), "Error Settings");
    EXPECT_EQ(alert->pictureName(), ":error");
    const std::string text = alert->labelallerta()->text().toStdString();
    // The message holds the lead text, the full path and then the system error, each followed by a
    // line break.
    EXPECT_NE(text.find("The settings cannot be saved:\n" + file.string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    alert->hide();
}

// A disk that fills up in the middle of the save (here: a file size limit below the record's
// size) fails the save with the alert, and the record of the earlier run stays whole.
TEST(SettingsFile, ASaveThatFailsMidwayKeepsTheOldRecord) {
    AlertWindow* alert = allerta() != nullptr ? allerta() : CreateAlertWindow(nullptr);
    alert->hide();
    TempDir dir;
    const auto file = dir.path() / kSettingsFileName;
    const SettingsRecord old = recordOf("Tolvaro Jazz", 0);
    // A first good save leaves a whole record on disk for the failing save to threaten.
    ASSERT_TRUE(SaveSettings(old, file));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    rlimit limited = saved;
    // A limit of 100 bytes is below the 260-byte record, so the write stops partway.
    limited.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool result = SaveSettings(recordOf("Tolvaro TV", 1), file);
    // The limit and the signal handler are restored before any check, so a failed expectation
    // cannot leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result);
    EXPECT_TRUE(alert->isVisible());
    // The file still holds the old record byte for byte, so the failed save did not write into the
    // file in place.
    EXPECT_EQ(readFile(file), bytesOf(old));
    // Nothing is left behind beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    alert->hide();
}

}  // namespace
}  // namespace tolvaro
