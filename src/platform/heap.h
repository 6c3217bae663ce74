// The runtime heap as the filter uses it, and what a failed allocation
// leaves behind: the calling thread's out-of-memory mark. Every export
// clears the mark when it starts; a layer that sees a read or a step fail
// asks it whether the cause was memory rather than the file, and answers
// -1 rather than a verdict on the file (no rebuild of a table that is
// intact, no default page size, no "not our file").
#pragma once

#include <cstddef>

namespace vn::sys {

// std::malloc, std::calloc, std::realloc; a null answer sets the mark
// (realloc leaves the old block as it was). Blocks go back with std::free.
void* heapAlloc(size_t size);
void* heapCalloc(size_t count, size_t size);
void* heapRealloc(void* block, size_t size);

// Sets the mark where memory ran out outside the heap above: the kernel's
// allocator, operator new, a library's own allocation.
void noteOutOfMemory();
// True when memory ran out on this thread since the mark was cleared.
bool outOfMemory();
void clearOutOfMemory();

}  // namespace vn::sys
