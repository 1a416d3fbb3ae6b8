// The debug log: one plain-text file per calendar day in LogFolder(), one line per call.
#pragma once

#include <chrono>
#include <string>

namespace tolvaro {

// DataFolder() + "/Debug/" (with the trailing separator).
std::string LogFolder();

// Appends "<long time>\t<message>\r\n" to today's log file, every password in an address of the
// message replaced by "***". Opens, appends and closes on every
// call; never fails towards the caller (a line that cannot be written is lost). Safe to call
// from any thread: lines of concurrent calls never mix.
void LogLine(const std::string& message) noexcept;

// Deletes every plain file of the log folder whose modification date lies more than 7 calendar
// days before today.
void PruneDebugLogs() noexcept;

// Start-up: prunes when the log folder exists, otherwise creates it (one level). Returns whether
// the folder is there afterwards.
bool PrepareDebugLog() noexcept;

// The file name for the local date of `when`: application name + "_" + "dd_MMMM_yyyy" + ".txt",
// with the month name of the user's LC_TIME locale.
std::string LogFileName(std::chrono::system_clock::time_point when);

namespace detail {
// The same operations at a given moment instead of now, so that tests can cross midnight and
// age files without waiting.
void LogLineAt(std::chrono::system_clock::time_point when, const std::string& message) noexcept;
void PruneDebugLogsAt(std::chrono::system_clock::time_point now) noexcept;
}  // namespace detail

}  // namespace tolvaro
