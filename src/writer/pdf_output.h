// Writing the raster PDF's bytes through the redirected I/O, recording the
// offset of every object.
#pragma once

#include "writer/save_context.h"

#include <cstdint>

namespace vn {

// The file's current offset, or -1.
int32_t outputPosition(const SaveContext& context);

// Each answers 1, -5 on a short write, or -1 when memory runs out.
int32_t writeBytes(SaveContext& context, const void* bytes, uint32_t count);
int32_t writeText(SaveContext& context, const char* text);
int32_t writeFormat(SaveContext& context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Records object number's entry at the current offset: 1, or -1.
int32_t beginObject(SaveContext& context, int32_t objectNumber);

}  // namespace vn
