/*
 * Builds ErrorRecord values: SystemError attaches a system error code to a new record, and
 * ErrorRecordOf turns any std::exception into a record that ErrorReport can read.
 */
#include "support/error.h"

#include <cerrno>
#include <system_error>

namespace tolvaro {

ErrorRecord::ErrorRecord(std::int32_t number, std::string description, std::string_view source)
    : Number(number), Description(std::move(description)), Source(source) {}

ErrorRecord SystemError(std::int32_t number, std::string_view description) {
    const int code = errno;  // before the allocations below can touch it
    return SystemError(number, description, code);
}

ErrorRecord SystemError(std::int32_t number, std::string_view description, int systemCode) {
    ErrorRecord record(number, std::string(description));
    record.LastDllError = systemCode;
    return record;
}

ErrorRecord ErrorRecordOf(const std::exception& error) {
    // An ErrorRecord comes back as a copy with all six fields kept.
    if (const auto* record = dynamic_cast<const ErrorRecord*>(&error)) {
        return *record;
    }
    ErrorRecord record(kForeignErrorNumber, error.what());
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_category& category = system->code().category();
        // Only system and generic category codes are errno values; an iostream category code
        // leaves LastDllError at 0.
        if (category == std::system_category() || category == std::generic_category()) {
            record.LastDllError = system->code().value();
        }
    }
    return record;
}

}  // namespace tolvaro
