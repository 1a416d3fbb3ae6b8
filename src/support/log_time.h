// Internal: local calendar arithmetic and the user's time formats for the debug log.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace tolvaro::detail {

std::tm LocalTime(std::time_t when);
std::tm LocalTime(std::chrono::system_clock::time_point when);

// Days since 1970-01-01 of the tm's calendar date (its time of day does not count).
long CalendarDay(const std::tm& date);

// "dd_MMMM_yyyy" with the month name of the user's LC_TIME locale.
std::string LogDateText(const std::tm& date);

// The user's long time format: hours, minutes and seconds without a time-zone name.
std::string LongTimeText(const std::tm& time);

}  // namespace tolvaro::detail
