// The inverse DCT of the JPEG decoder: a block of dequantised coefficients
// to its 8 x 8 samples.
#pragma once

#include <cstdint>

namespace vn::jpeg {

// The samples of the block whose coefficients (natural order, none set
// beyond zigzag index last) are given, written as eight rows of eight,
// stride bytes apart.
void inverseDct(const int32_t* coefficients, int32_t last, uint8_t* output, int32_t stride);

}  // namespace vn::jpeg
