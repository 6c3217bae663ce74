// Source pictures and save requests shared by the writer's tests.
#pragma once

#include "support/filter_library.h"
#include "support/temp_dir.h"

#include <string>

namespace vn::test {

// A picture of width x height at bitsPerPixel, its colours distinct per
// index: a palette at 8 or fewer bits, an RGB pattern at 24. Stored in the
// given row order.
vnk::Bitmap* makePicture(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowOrder);

// Saves the bitmap through the loaded filter's fltSave; answers its result.
// options may add SaveOptions flags; pageNumber goes into SaveOptions (1
// writes an existing file anew).
int32_t savePicture(const std::string& path, vnk::Bitmap* bitmap, int32_t bitsPerPixel,
                    int32_t formatCode = 146, uint32_t options = 0, int32_t pageNumber = 1,
                    void* threadValue = nullptr);  // null: kernelCaller()

// The little-endian 32-bit value at offset of the bytes.
uint32_t blockValue(const std::string& bytes, size_t offset);

}  // namespace vn::test
