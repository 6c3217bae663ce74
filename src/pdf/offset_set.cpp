#include "pdf/offset_set.h"
#include "platform/heap.h"

#include <cstdlib>

namespace vn {

namespace {

constexpr uint32_t kFirstCapacity = 64;

uint32_t slotOf(int64_t key, uint32_t capacity)
{
    // Fibonacci hashing spreads offsets that differ only in their high
    // bits, or by a fixed stride, over the whole table.
    uint64_t mixed = uint64_t(key) * 0x9E3779B97F4A7C15u;
    return uint32_t(mixed >> 32) & (capacity - 1);
}

void place(int64_t* slots, uint32_t capacity, int64_t key)
{
    uint32_t at = slotOf(key, capacity);
    while (slots[at] != 0)
        at = (at + 1) & (capacity - 1);
    slots[at] = key;
}

}  // namespace

OffsetSet::~OffsetSet() { std::free(slots); }

int32_t OffsetSet::add(int64_t offset)
{
    // Keys are never 0, the empty slot's mark.
    int64_t key = offset >= 0 ? offset + 1 : offset;
    if (capacity) {
        for (uint32_t at = slotOf(key, capacity); slots[at] != 0; at = (at + 1) & (capacity - 1))
            if (slots[at] == key)
                return 0;
    }
    // At most half full, so that every probe run stays short.
    if (2 * (count + 1) > capacity) {
        if (capacity > (UINT32_MAX >> 2))
            return -1;
        uint32_t grown = capacity ? capacity * 2 : kFirstCapacity;
        int64_t* bigger = static_cast<int64_t*>(sys::heapCalloc(grown, sizeof(int64_t)));
        if (!bigger)
            return -1;
        for (uint32_t i = 0; i < capacity; ++i)
            if (slots[i] != 0)
                place(bigger, grown, slots[i]);
        std::free(slots);
        slots = bigger;
        capacity = grown;
    }
    place(slots, capacity, key);
    ++count;
    return 1;
}

}  // namespace vn
