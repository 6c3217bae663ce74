// The rounding of pixel and point sizes shared by file information and the
// render jobs.
#pragma once

#include <cmath>
#include <cstdint>

namespace vn {

// r(v): the integer part, plus 1 when the fraction exceeds 0.5 (2.5 gives 2,
// 2.51 gives 3); negative values are cut toward zero. Sizes from hostile
// boxes are held to the 32-bit range.
inline int32_t roundHalfDown(double value)
{
    if (!(value > -2147483648.0))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    double whole = std::trunc(value);
    int32_t result = int32_t(whole);
    if (value - whole > 0.5)
        ++result;
    return result;
}

}  // namespace vn
