#include "support/allocator.h"

#include <malloc.h>

namespace tolvaro {

namespace {
constexpr int kMapFromBytes = 256 * 1024;  // blocks this large are mapped on their own
constexpr int kKeepOnTopBytes = 128 * 1024;  // the allocator's default before it adapts
}  // namespace

void ConfigureAllocator() {
    mallopt(M_MMAP_THRESHOLD, kMapFromBytes);
    mallopt(M_TRIM_THRESHOLD, kKeepOnTopBytes);
}

void ReleaseFreeMemory() { malloc_trim(0); }

}  // namespace tolvaro
