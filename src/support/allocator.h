// How the process's memory allocator gives freed memory back to the system.
#pragma once

namespace tolvaro {

// Fixed limits instead of the allocator's adaptive ones. By default, each free of a large
// block raises the size from which blocks are mapped on their own and the free space an arena
// keeps on top (up to 32 and 64 MB): after a video player with a software renderer has come and
// gone once, its frame buffers and textures live in the arenas of its threads, and whatever such
// an arena held at its peak stays resident. Every picture or channel change then adds another
// arena's peak (the player grew by about 10 MB per station change). With fixed limits, large
// blocks are mapped and unmapped on their own and an arena's free top goes back at once. Call it
// first thing in main; it only sets the allocator's parameters.
void ConfigureAllocator();

// Returns the whole free pages inside every arena to the system. A thread's arena keeps what
// was freed below blocks still in use (a software renderer's textures under a small block that
// lives on), and only its top goes back by itself. Walks and locks every arena in turn: for a
// worker thread after a large teardown, not for a thread whose delay is heard or seen.
void ReleaseFreeMemory();

}  // namespace tolvaro
