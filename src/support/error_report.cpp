/*
 * Builds the one-line error report from an ErrorRecord, appending each field in a fixed order and
 * only when it is set; system codes are described through a messages locale that is created once
 * per process.
 */
#include "support/error.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace tolvaro {
namespace {

// Upper-case hexadecimal without leading zeros; a negative value shows its 32-bit two's
// complement (eight digits).
std::string hex(std::int32_t value) {
    char buffer[16];
    // Going through uint32_t keeps a negative value's bit pattern, so -1 prints as FFFFFFFF.
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    return buffer;
}

locale_t messagesLocale() {
    // Made on first use from the user's LC_MESSAGES setting, falling back to "C"; if both fail it
    // stays null and SystemMessage uses the untranslated text.
    static const locale_t locale = [] {
        locale_t user = newlocale(LC_MESSAGES_MASK, "", nullptr);
        return user != nullptr ? user : newlocale(LC_MESSAGES_MASK, "C", nullptr);
    }();
    return locale;
}

}  // namespace

std::string SystemMessage(int code) {
    // strerror invents "Unknown error N" for codes it does not know; the report wants no text then.
    if (strerrordesc_np(code) == nullptr) {
        return {};
    }
    const locale_t locale = messagesLocale();
    return locale != nullptr ? strerror_l(code, locale) : strerrordesc_np(code);
}

std::string ErrorReport(const std::optional<std::string>& prefix, const ErrorRecord& error) {
    std::string report;
    if (prefix) {
        report += *prefix;
        report += " - ";
    }
    report += "Err.Number = " + std::to_string(error.Number) + " - " + error.Description + " - ";
    if (!error.Source.empty() && error.Source != kDefaultErrorSource) {
        report += "Err.Source = " + error.Source + " - ";
    }
    if (error.HResult != 0) {
        report += "Err.HResult = 0x" + hex(error.HResult);
        // Only an HResult that fits in 16 bits, such as 2, is also looked up as a system error
        // code; a value such as 0x80070005 just gets the separator.
        if ((error.HResult >> 16) != 0) {
            report += " - ";
        } else {
            const std::string message = SystemMessage(static_cast<std::int16_t>(error.HResult & 0xFFFF));
            if (!message.empty()) {
                report += ": " + message;
            }
        }
    }
    if (error.Exception != 0) {
        report += "Err.Exception = 0x" + hex(error.Exception);
    }
    if (error.LastDllError != 0) {
        // The system's text follows the hex code; for a code the system does not know it is empty.
        report += "Err.LastDllError = 0x" + hex(error.LastDllError) + " " + SystemMessage(error.LastDllError);
    }
    return report;
}

std::string ErrorReport(const std::optional<std::string>& prefix, const std::exception& error) {
    return ErrorReport(prefix, ErrorRecordOf(error));
}

}  // namespace tolvaro
