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

// The kernel's getRows that answers -42 once rowsBeforeFailure more calls
// have been made (the count goes down with each call).
extern int32_t rowsBeforeFailure;
int32_t VN_STDCALL failingGetRows(KernelBitmap* source, KernelBitmap* prepared, uint8_t* rowBuffer, int32_t row,
                                  int32_t count, uint32_t flags, uint32_t a, uint32_t b, uint8_t* record);

// The little-endian 32-bit value at offset of the bytes.
uint32_t blockValue(const std::string& bytes, size_t offset);

}  // namespace vn::test
