// What the program remembers between runs about the station: the last station that really
// started, stored byte for byte as the 260-byte settings file in the data folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvaro {

inline constexpr const char* kSettingsFileName = "TolvaroPlayer.cfg";
inline constexpr std::size_t kStationNameSize = 256;
inline constexpr std::size_t kSettingsRecordSize = kStationNameSize + 4;

struct SettingsRecord {
    // The station's name, cut to 256 bytes, zero bytes after it.
    std::array<char, kStationNameSize> LastStationName{};
    // Its kind: 0 radio, 1 TV.
    std::int32_t LastStationKind = 0;
};

// The record of this run: start-up reads it, PlayStation updates it, the close handler writes it.
// GUI thread only.
extern SettingsRecord Settings;

using SettingsBytes = std::array<std::uint8_t, kSettingsRecordSize>;

// The file's bytes: the name field as it is, then the kind as a 32-bit little-endian integer.
SettingsBytes EncodeSettingsRecord(const SettingsRecord& record);

// The record in `bytes`, or nothing when they are not a record this program writes: not exactly
// 260 bytes, or a kind other than radio or TV (a name without a usable kind selects nothing).
std::optional<SettingsRecord> DecodeSettingsRecord(std::span<const std::uint8_t> bytes);

// Stores name and kind: the name cut to 256 bytes, the rest of the field zero.
void SetLastStation(SettingsRecord& record, std::string_view name, std::int32_t kind);

// The remembered name as start-up compares it: up to the first zero byte, blanks removed at both
// ends.
std::string LastStationNameText(const SettingsRecord& record);

// DataFolder() + "/TolvaroPlayer.cfg".
std::filesystem::path SettingsFilePath();

// Reads block.size() bytes from the start of the file into block. False, with the block
// untouched, when the file is missing, cannot be read or is shorter than the block.
bool LoadRecordFile(const std::filesystem::path& file, std::span<std::uint8_t> block);

// Creates or replaces the file with the block's bytes, atomically: the bytes go to a temporary
// file in the same folder, which is flushed to disk and then renamed over the old file, so a
// failed save leaves the old file whole. An error at any step, the close included, is a failed
// save. On failure the user sees an error alert
// (language texts 19 and 191, the path and the error report) and the result is false. Logs
// "File closed <descriptor>" in every case.
bool SaveRecordFile(const std::filesystem::path& file, std::span<const std::uint8_t> block);

// Start-up: replaces `record` with the file's record when the file holds a valid one; otherwise
// the record keeps its defaults. Returns whether it was replaced.
bool LoadSettings(SettingsRecord& record, const std::filesystem::path& file = SettingsFilePath());

// Close: writes the record to the file (with the alert of SaveRecordFile on failure).
bool SaveSettings(const SettingsRecord& record, const std::filesystem::path& file = SettingsFilePath());

}  // namespace tolvaro
