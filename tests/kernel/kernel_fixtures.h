// Helpers of the kernel tests: scoped bitmaps and bitmaps filled from rows of
// pixel values.
#pragma once

#include "vnkernel_host.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vnk::test {

struct BitmapDeleter {
    void operator()(Bitmap* bitmap) const { freeBitmap(bitmap); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// A bitmap whose picture rows, top row first, hold the given raw pixel values
// (see pixelValue).
inline BitmapPtr makePicture(int32_t bitsPerPixel, int32_t rowOrder,
                             std::initializer_list<std::vector<uint32_t>> rows)
{
    int32_t height = int32_t(rows.size());
    int32_t width = int32_t(rows.begin()->size());
    BitmapPtr bitmap(createBitmap(width, height, bitsPerPixel, rowOrder, 0, 0));
    if (!bitmap)
        return bitmap;
    int32_t y = 0;
    for (const std::vector<uint32_t>& row : rows) {
        for (int32_t x = 0; x < width; ++x)
            setPixelValue(bitmap.get(), x, storedRowFromTop(&bitmap->header, y), row[size_t(x)]);
        ++y;
    }
    return bitmap;
}

inline BitmapColour rgb(uint8_t red, uint8_t green, uint8_t blue) { return BitmapColour{blue, green, red, 0}; }

inline bool sameColour(BitmapColour a, BitmapColour b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace vnk::test
