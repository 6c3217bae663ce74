// A growable array of fixed-size elements in kernel memory.
#pragma once

#include <cstdint>

namespace vn {

class GrowArray {
public:
    GrowArray(uint32_t elementSize, uint32_t growthStep);
    virtual ~GrowArray();
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;

    // Copies one element in: kSuccess, or kErrorNoMemory when memory runs out
    // or the array would pass 2 GiB (the array is unchanged).
    int32_t append(const void* element);
    void* at(uint32_t index) const { return data + index * elementSize; }
    void clear() { count = 0; }

    uint32_t count;
    uint32_t elementSize;
    uint32_t growthStep;
    uint32_t capacity;
    uint8_t* data;
};

}  // namespace vn
