#include "support/guarded.h"

#include <unistd.h>

#include "support/error.h"
#include "support/log.h"

namespace tolvaro {

std::string ThreadIdText() { return std::to_string(gettid()); }

void LogGuardFailure(GuardStyle style, std::string_view name, const std::exception& error) noexcept {
    try {
        std::string line;
        switch (style) {
        case GuardStyle::Report:
            line = "Error on " + std::string(name) + " " + ErrorReport("", error);
            break;
        case GuardStyle::Description:
            line = "Error on " + std::string(name) + " " + error.what();
            break;
        case GuardStyle::Worker:
            line = ThreadIdText() + " - Error on " + std::string(name) + " - " + ErrorReport(std::nullopt, error);
            break;
        }
        LogLine(line);
    } catch (...) {
        // Out of memory while reporting: the line is lost, like any line that cannot be written.
    }
}

}  // namespace tolvaro
