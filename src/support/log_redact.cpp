/*
 * Masks passwords in addresses: after each "://", a "user:password@host" authority is copied with
 * the password replaced by "***".
 */
#include "support/log_redact.h"

namespace tolvaro {

namespace {
constexpr std::string_view kSchemeEnd = "://";
// What ends the user, password and host part of an address in a line of text.
constexpr std::string_view kAuthorityEnd = "/?#\\ \t\r\n\"'<>";
constexpr std::string_view kHidden = "***";
}  // namespace

std::string HidePasswords(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t scheme = text.find(kSchemeEnd); scheme != std::string_view::npos;
         scheme = text.find(kSchemeEnd, from)) {
        const std::size_t start = scheme + kSchemeEnd.size();
        std::size_t end = text.find_first_of(kAuthorityEnd, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view authority = text.substr(start, end - start);
        // The last '@' ends the user part and the first ':' before it starts the password, so
        // "a:b@c@host" becomes "a:***@host".
        const std::size_t at = authority.rfind('@');
        const std::size_t colon = at == std::string_view::npos ? at : authority.substr(0, at).find(':');
        out.append(text.substr(from, start - from));
        // Without an '@', or with no ':' before it, the authority is copied unchanged.
        if (colon != std::string_view::npos) {
            out.append(authority.substr(0, colon + 1));
            out.append(kHidden);
            out.append(authority.substr(at));
        } else {
            out.append(authority);
        }
        // Scanning resumes after the authority, so later addresses in the same line are masked
        // too.
        from = end;
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace tolvaro
