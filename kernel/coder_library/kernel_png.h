// The kernel's PNG files (libpng), behind its host API's readPngFile and
// writePngFile, which describe them.
#pragma once

#include "vnkernel_host.h"

#include <cstdint>

namespace vnk {

int32_t decodePngFile(const char* fileName, int32_t rowOrder, Bitmap** bitmap);
int32_t encodePngFile(const char* fileName, const Bitmap* bitmap);
int32_t measurePngFile(const char* fileName, PngPictureSize* size);

}  // namespace vnk
