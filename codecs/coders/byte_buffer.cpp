/*
 * Grows one malloc block by doubling, up to an optional limit, and maps compression factors to
 * JPEG quality.
 */
#include "coders/coders.h"

#include <cstdlib>
#include <cstring>

namespace vncodec {

ByteBuffer::~ByteBuffer() { std::free(bytes); }

bool ByteBuffer::reserve(size_t count)
{
    // Capping the sum at half of SIZE_MAX keeps the doubling below from wrapping.
    if (count > SIZE_MAX / 2 - size)
        return false;
    size_t needed = size + count;
    if (limit && needed > limit)
        return false;
    if (needed <= capacity)
        return true;
    size_t grown = capacity ? capacity : 4096;
    while (grown < needed)
        grown *= 2;
    if (limit && grown > limit)
        grown = limit;
    void* bigger = std::realloc(bytes, grown);
    // A failed realloc leaves the old block valid, still owned by bytes.
    if (!bigger)
        return false;
    bytes = static_cast<uint8_t*>(bigger);
    capacity = grown;
    return true;
}

bool ByteBuffer::append(const void* data, size_t count)
{
    if (!reserve(count))
        return false;
    std::memcpy(bytes + size, data, count);
    size += count;
    return true;
}

int32_t jpegQualityFromFactor(int32_t factor)
{
    if (factor < 2)
        factor = 2;
    if (factor > 255)
        factor = 255;
    // Integer division truncates: factor 100 gives 97 - 9016 / 253 = 62.
    return 97 - (factor - 2) * 92 / 253;
}

}  // namespace vncodec
