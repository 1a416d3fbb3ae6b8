// Heap text: a zero-terminated copy of a text in a malloc block, handed through a posted event or a
// thread parameter. The receiver takes it back with HeapTextToString (or frees it unread).
#pragma once

#include <string>
#include <string_view>

namespace tolvaro {

// A new block of text.size() + 1 bytes holding the text and a zero byte. Throws std::bad_alloc.
char* TextToHeap(std::string_view text);

// Frees a block from TextToHeap (nullptr is allowed). Any thread may free it.
void FreeHeapText(char* block) noexcept;

// The text up to the block's first zero byte; frees the block. nullptr gives empty text.
std::string HeapTextToString(char* block);

}  // namespace tolvaro
