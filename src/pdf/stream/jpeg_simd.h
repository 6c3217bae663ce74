// The SSE2 paths of the JPEG decoder, taken where the processor has them (a
// 32-bit build may run on one without): the switch they share and a helper
// of their arithmetic. Each gives the same samples as its scalar way.
#pragma once

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define VN_JPEG_SSE2 1
#endif

namespace vn::jpeg {

#ifdef VN_JPEG_SSE2
// Whether the processor has SSE2 and setJpegSimd allows the paths.
bool haveSse2();

// first and second in each pair of 16-bit lanes: the factors of a
// multiply-add of interleaved pairs.
__attribute__((target("sse2"))) inline __m128i pairOf(int16_t first, int16_t second)
{
    return _mm_set_epi16(second, first, second, first, second, first, second, first);
}
#endif

}  // namespace vn::jpeg
