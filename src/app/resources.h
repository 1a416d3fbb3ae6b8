// The program's embedded artwork and tuner sound. Names are matched without regard to case and
// with or without the leading ":" or ":/", so ":Speaker Restricted", ":speaker restricted" and
// "speaker restricted" name the same picture.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <filesystem>
#include <string_view>

namespace tolvaro {

// Resource names the program asks for.
namespace res {
inline constexpr std::string_view kIcon = ":radioico";
inline constexpr std::string_view kTuner = ":tuner";
inline constexpr std::string_view kBackground = ":background2";
inline constexpr std::string_view kSatelliteDish = ":tolvaroplayer_satellite_dish";
inline constexpr std::string_view kLink = ":link";
inline constexpr std::string_view kFullScreen = ":fullscreen32";
inline constexpr std::string_view kSpeakerRestricted = ":speaker restricted";
inline constexpr std::string_view kSpeakerCheck = ":speaker check";
inline constexpr std::string_view kAbout = ":about";
inline constexpr std::string_view kCheck = ":check";
inline constexpr std::string_view kError = ":error";
}  // namespace res

// The resource's path in the Qt resource system (":/tuner"), or empty text when no resource has
// that name.
QString FindResource(std::string_view name);

// The resource's bytes; empty when there is none.
QByteArray ResourceData(std::string_view name);

// The picture drawn at `size` (its own size when `size` is empty); a null pixmap when there is no
// such picture.
QPixmap ResourcePicture(std::string_view name, QSize size = {});

// Writes the resource's bytes to `file`, replacing it. False when there is no such resource or
// the file cannot be written.
bool WriteResourceToFile(std::string_view name, const std::filesystem::path& file);

// Whether `file` is a regular file that holds exactly the resource's bytes (reading it costs less
// than writing it again).
bool FileHoldsResource(std::string_view name, const std::filesystem::path& file);

}  // namespace tolvaro
