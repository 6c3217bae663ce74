// The file offsets a walk has been to, so that a walk that comes back to one
// is told in constant time however long it grows: an open-addressed table
// that doubles as it fills.
#pragma once

#include <cstdint>

namespace vn {

struct OffsetSet {
    OffsetSet() = default;
    OffsetSet(const OffsetSet&) = delete;
    OffsetSet& operator=(const OffsetSet&) = delete;
    ~OffsetSet();

    // Adds offset (any value below the largest). Answers 1 when it is new, 0
    // when it was there already, -1 when memory is short (the set is then
    // as it was).
    int32_t add(int64_t offset);

    int64_t* slots = nullptr;  // owned; 0 for an empty slot, else a key (see add)
    uint32_t capacity = 0;     // a power of two, or 0
    uint32_t count = 0;
};

}  // namespace vn
