// Start-up check of the component kit.
#pragma once

namespace tolvaro {

// Logs the kit's version, or why HTTP over TLS or ZIP cannot be used. There is nothing to register
// and no older kit to keep on this system: keepOlder is accepted and has no effect. Never fails.
void ChilkatSetup(bool keepOlder);

}  // namespace tolvaro
