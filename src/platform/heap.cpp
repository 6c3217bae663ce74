/*
 * Wraps the C allocator so that a failed request sets a per-thread mark, which stays set through
 * later successes until it is cleared.
 */
#include "platform/heap.h"

#include <cstdlib>

namespace vn::sys {

namespace {

thread_local bool ranOut = false;

}  // namespace

void* heapAlloc(size_t size)
{
    void* block = std::malloc(size);
    if (!block)
        ranOut = true;
    return block;
}

void* heapCalloc(size_t count, size_t size)
{
    void* block = std::calloc(count, size);
    if (!block)
        ranOut = true;
    return block;
}

void* heapRealloc(void* block, size_t size)
{
    void* moved = std::realloc(block, size);
    // A null answer for size zero need not mean a shortage.
    if (!moved && size)
        ranOut = true;
    return moved;
}

void noteOutOfMemory() { ranOut = true; }
bool outOfMemory() { return ranOut; }
void clearOutOfMemory() { ranOut = false; }

}  // namespace vn::sys
