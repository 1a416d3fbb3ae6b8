/*
 * Logs at start-up either the kit's version or the problem it reports, followed by a plain error
 * line; keepOlder is ignored.
 */
#include "components/kit_setup.h"

#include <string>

#include "kit/setup.h"
#include "support/guarded.h"
#include "support/log.h"

namespace tolvaro {

void ChilkatSetup(bool keepOlder) {
    (void)keepOlder;
    guarded("ChilkatSetup", [] {
        // An empty problem text means the kit is usable.
        const std::string problem = kit::KitProblem();
        if (!problem.empty()) {
            LogLine("Error: Unable to create Chilkat ... trying to register Chilkat - " + problem);
            LogLine("Error: Unable to create Chilkat");
            return;
        }
        LogLine("Chilkat version: " + kit::KitVersion());
    });
}

}  // namespace tolvaro
