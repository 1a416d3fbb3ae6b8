#include "support/log_time.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

#include "support/text.h"

namespace tolvaro::detail {
namespace {

// The user's LC_TIME locale as the environment names it (LC_ALL, LC_TIME, LANG), independent of
// whatever the program does with the global locale.
locale_t timeLocale() {
    static const locale_t locale = [] {
        locale_t user = newlocale(LC_TIME_MASK, "", nullptr);
        return user != nullptr ? user : newlocale(LC_TIME_MASK, "C", nullptr);
    }();
    return locale;
}

std::string format(const std::string& pattern, const std::tm& time) {
    char buffer[256];
    std::size_t length = 0;
    if (const locale_t locale = timeLocale(); locale != nullptr) {
        length = strftime_l(buffer, sizeof buffer, pattern.c_str(), &time, locale);
    } else {
        length = std::strftime(buffer, sizeof buffer, pattern.c_str(), &time);
    }
    // A locale whose codeset is not UTF-8 (de_DE.ISO-8859-1) gives Latin-1 month names.
    return TextFromUTF8OrWindows1252(std::string_view(buffer, length));
}

// The locale's time format with any time-zone field (%Z, %z) and the blanks before it removed.
std::string longTimePattern() {
    const locale_t locale = timeLocale();
    std::string pattern = locale != nullptr ? nl_langinfo_l(T_FMT, locale) : "%H:%M:%S";
    for (std::size_t at = pattern.find('%'); at != std::string::npos && at + 1 < pattern.size();
         at = pattern.find('%', at)) {
        const char field = pattern[at + 1];
        if (field != 'Z' && field != 'z') {
            at += 2;
            continue;
        }
        std::size_t start = at;
        while (start > 0 && pattern[start - 1] == ' ') {
            --start;
        }
        pattern.erase(start, at + 2 - start);
        at = start;
    }
    return pattern.empty() ? "%H:%M:%S" : pattern;
}

}  // namespace

std::tm LocalTime(std::time_t when) {
    std::tm local {};
    localtime_r(&when, &local);
    return local;
}

std::tm LocalTime(std::chrono::system_clock::time_point when) {
    return LocalTime(std::chrono::system_clock::to_time_t(when));
}

long CalendarDay(const std::tm& date) {
    using namespace std::chrono;
    const year_month_day day {year(date.tm_year + 1900), month(static_cast<unsigned>(date.tm_mon + 1)),
                              std::chrono::day(static_cast<unsigned>(date.tm_mday))};
    return sys_days(day).time_since_epoch().count();
}

std::string LogDateText(const std::tm& date) { return format("%d_%B_%Y", date); }

std::string LongTimeText(const std::tm& time) {
    static const std::string pattern = longTimePattern();
    return format(pattern, time);
}

}  // namespace tolvaro::detail
