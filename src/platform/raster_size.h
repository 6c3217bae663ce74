// The size of a page's raster as the file information states it and the
// render jobs ask for it: what the kernel's signed 32-bit fields can hold.
#pragma once

#include "platform/rounding.h"

#include <cstdint>

namespace vn {

// 2^31: pixel counts from here on are held by no 32-bit field, only
// saturated.
constexpr double kPixelSizeLimit = 2147483648.0;

// True when r(pixels) is at least one pixel and pixels is below 2^31. False
// for negative values and for values that are no numbers.
inline bool pixelSizeFits(double pixels) { return pixels < kPixelSizeLimit && roundHalfDown(pixels) >= 1; }

// Bytes of a raster of rows of width x bitsPerPixel bits, each padded to a
// multiple of 4 bytes, times height: FileInfo's imageSize, computed without
// wrapping. -1 for a size or depth below 1, or more than a signed 32-bit
// value holds.
inline int32_t imageSizeFor(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    if (width < 1 || height < 1 || bitsPerPixel < 1)
        return -1;
    int64_t rowBytes = ((int64_t(width) * bitsPerPixel + 31) / 8) & ~int64_t(3);
    int64_t bytes = rowBytes * height;
    return bytes > INT32_MAX ? -1 : int32_t(bytes);
}

}  // namespace vn
