// Secrets never reach the debug log: a network address may carry a user name and a password.
#pragma once

#include <string>
#include <string_view>

namespace tolvaro {

// The text with the password of every address in it ("scheme://user:password@host...")
// replaced by "***"; the user name, the host and the rest stay, so the line still says where.
std::string HidePasswords(std::string_view text);

}  // namespace tolvaro
