#include <cctype>
#include <dlfcn.h>

#include "support/dynamic.h"
#include "support/error.h"

namespace tolvaro {
namespace {

constexpr long long kOrdinalLimit = 65536;

// The number at the start of the text, the way a numeric conversion of user text reads it:
// leading blanks, an optional sign, then digits; whatever follows is ignored. Large values stay
// large (saturated) so they are still caught by the limit.
long long leadingNumber(std::string_view text) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) {
        return 0;
    }
    bool negative = false;
    if (text[at] == '-' || text[at] == '+') {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value >= kOrdinalLimit ? kOrdinalLimit : value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

void* GetProcAddr(const std::string& library, const std::string& exportName) {
    if (library.empty()) {
        return nullptr;  // dlopen would hand out the program itself
    }
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        handle = ::dlopen(library.c_str(), RTLD_NOW);
    }
    if (handle == nullptr) {
        return nullptr;
    }
    // The handle is kept on purpose: the returned address must stay valid for the program's life.
    if (!exportName.empty() && exportName[0] == '#') {
        if (leadingNumber(std::string_view(exportName).substr(1)) >= kOrdinalLimit) {
            throw ErrorRecord(kGetProcAddrOrdinalError, "export_name parameter wrong", "GetProcAddr");
        }
        // Shared objects export by name only; there is no ordinal to look up.
        return nullptr;
    }
    return ::dlsym(handle, exportName.c_str());
}

}  // namespace tolvaro
