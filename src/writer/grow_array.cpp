/*
 * Stores fixed-size elements in one kernel block that append enlarges by growthStep elements
 * whenever it is full.
 */
#include "writer/grow_array.h"

#include "platform/heap.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"

#include <cstring>

namespace vn {

GrowArray::GrowArray(uint32_t elementSize, uint32_t growthStep)
    : count(0), elementSize(elementSize), growthStep(growthStep), capacity(0), data(nullptr)
{
}

GrowArray::~GrowArray()
{
    if (data)
        kernelFree(data);
}

int32_t GrowArray::append(const void* element)
{
    if (count == capacity) {
        uint32_t grown = capacity + growthStep;
        // The first test catches 32-bit wrap-around of the element count, the second keeps the
        // byte size within 31 bits.
        if (grown < capacity || uint64_t(grown) * elementSize > 0x7FFFFFFFu)
            return kErrorNoMemory;
        // The result is held apart from data, so a failure leaves the fields untouched.
        void* bigger = data ? kernelRealloc(data, grown * elementSize) : kernelAlloc(grown * elementSize);
        if (!bigger) {
            sys::noteOutOfMemory();
            return kErrorNoMemory;
        }
        data = static_cast<uint8_t*>(bigger);
        capacity = grown;
    }
    std::memcpy(at(count), element, elementSize);
    ++count;
    return kSuccess;
}

}  // namespace vn
