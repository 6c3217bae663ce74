// The bytes of the page group's three streams: the painting operators, the
// palette and the image, text-wrapped and encrypted as the call asks.
#pragma once

#include "writer/save_context.h"

#include <cstdint>

namespace vn {

// Writes bytes as the whole data of stream objectNumber, encrypted when
// security is on: 1, -5, or -1.
int32_t writeStreamData(SaveContext& context, int32_t objectNumber, const void* bytes, uint32_t count);

// The palette data of object objectNumber (N+5) through the call's wrap:
// 1 and its stored length, or the first failure.
int32_t writePaletteData(SaveContext& context, int32_t objectNumber, int32_t* length);

// The image data of object objectNumber (N+3) in the call's coding and wrap:
// 1 and its stored length, or the first failure. Every buffer, library,
// locked block and temporary file it takes is released before it answers.
int32_t writeImageData(SaveContext& context, int32_t objectNumber, int32_t* length);

}  // namespace vn
