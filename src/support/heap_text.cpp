/*
 * Passes text between threads as a malloc block that TextToHeap fills and HeapTextToString copies
 * back and then frees.
 */
#include "support/heap_text.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace tolvaro {

char* TextToHeap(std::string_view text) {
    // Zero-filled, so the block ends with its terminator whatever the text holds.
    auto* block = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    if (!text.empty()) {
        std::memcpy(block, text.data(), text.size());
    }
    return block;
}

void FreeHeapText(char* block) noexcept { std::free(block); }

std::string HeapTextToString(char* block) {
    if (block == nullptr) {
        return {};
    }
    // The block is freed when the function leaves, even if building the string throws.
    const std::unique_ptr<char, void (*)(char*)> owner(block, [](char* b) { FreeHeapText(b); });
    return std::string(block);
}

}  // namespace tolvaro
