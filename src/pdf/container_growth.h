// How the reader's runs grow: to a first size, then by half of what they
// hold, so that a run of n elements costs O(n) copying however it is built.
#pragma once

#include <cstdint>

namespace vn {

// The capacity after capacity, in elements: at least first, at most most.
constexpr int32_t nextCapacity(int32_t capacity, int32_t first, int32_t most)
{
    if (capacity < first)
        return first < most ? first : most;
    int32_t step = capacity / 2 > first ? capacity / 2 : first;
    return capacity > most - step ? most : capacity + step;
}

}  // namespace vn
