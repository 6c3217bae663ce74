#include "pdf/stream/jpeg_idct.h"

#include <cstring>

#include "pdf/stream/jpeg_simd.h"

namespace vn::jpeg {

namespace {

// The inverse DCT: the separable Loeffler-Ligtenberg-Moschytz factorisation
// in 13-bit fixed point, columns first with two extra bits of precision.
// The sums are taken modulo 2^32: valid data never comes near the limit,
// and damaged data must not make the arithmetic undefined.
constexpr int32_t kConstBits = 13;
constexpr int32_t kPass1Bits = 2;
constexpr uint32_t kFix0298631336 = 2446;
constexpr uint32_t kFix0390180644 = 3196;
constexpr uint32_t kFix0541196100 = 4433;
constexpr uint32_t kFix0765366865 = 6270;
constexpr uint32_t kFix0899976223 = 7373;
constexpr uint32_t kFix1175875602 = 9633;
constexpr uint32_t kFix1501321110 = 12299;
constexpr uint32_t kFix1847759065 = 15137;
constexpr uint32_t kFix1961570560 = 16069;
constexpr uint32_t kFix2053119869 = 16819;
constexpr uint32_t kFix2562915447 = 20995;
constexpr uint32_t kFix3072711026 = 25172;

inline int32_t descale(uint32_t value, int32_t bits) { return int32_t(value + (1u << (bits - 1))) >> bits; }

struct Idct1d {
    uint32_t out[8];
    void run(uint32_t in0, uint32_t in1, uint32_t in2, uint32_t in3, uint32_t in4, uint32_t in5, uint32_t in6,
             uint32_t in7)
    {
        uint32_t z1 = (in2 + in6) * kFix0541196100;
        uint32_t tmp2 = z1 - in6 * kFix1847759065;
        uint32_t tmp3 = z1 + in2 * kFix0765366865;
        uint32_t tmp0 = (in0 + in4) << kConstBits;
        uint32_t tmp1 = (in0 - in4) << kConstBits;
        uint32_t tmp10 = tmp0 + tmp3;
        uint32_t tmp13 = tmp0 - tmp3;
        uint32_t tmp11 = tmp1 + tmp2;
        uint32_t tmp12 = tmp1 - tmp2;

        tmp0 = in7;
        tmp1 = in5;
        tmp2 = in3;
        tmp3 = in1;
        z1 = tmp0 + tmp3;
        uint32_t z2 = tmp1 + tmp2;
        uint32_t z3 = tmp0 + tmp2;
        uint32_t z4 = tmp1 + tmp3;
        uint32_t z5 = (z3 + z4) * kFix1175875602;
        tmp0 *= kFix0298631336;
        tmp1 *= kFix2053119869;
        tmp2 *= kFix3072711026;
        tmp3 *= kFix1501321110;
        z1 = 0u - z1 * kFix0899976223;
        z2 = 0u - z2 * kFix2562915447;
        z3 = z5 - z3 * kFix1961570560;
        z4 = z5 - z4 * kFix0390180644;
        tmp0 += z1 + z3;
        tmp1 += z2 + z4;
        tmp2 += z2 + z3;
        tmp3 += z1 + z4;

        out[0] = tmp10 + tmp3;
        out[7] = tmp10 - tmp3;
        out[1] = tmp11 + tmp2;
        out[6] = tmp11 - tmp2;
        out[2] = tmp12 + tmp1;
        out[5] = tmp12 - tmp1;
        out[3] = tmp13 + tmp0;
        out[4] = tmp13 - tmp0;
    }
};

#ifdef VN_JPEG_SSE2
// The same inverse DCT on eight columns or rows at once with SSE2 (chosen
// at run time; a 32-bit build may run on a processor without it). Each
// output is the sum of products of pairs of inputs, the factors of the
// scalar version gathered per input, so the results are the same as long as
// the inputs fit in 16 bits without the pass-one results leaving them:
// blocks with a coefficient beyond kSimdLimit take the scalar way.
constexpr int32_t kSimdLimit = 1024;

__attribute__((target("sse2"), always_inline)) inline void transpose(__m128i* r)
{
    __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// One pass over the eight lanes of v[0..7]: the results, plus bias and
// shifted right by shift, packed back to 16 bits.
__attribute__((target("sse2"), always_inline)) inline void idctPass(__m128i* v, int32_t bias, int32_t shift)
{
    const __m128i round = _mm_set1_epi32(bias);
    __m128i out[8][2];
    for (int32_t half = 0; half < 2; ++half) {
        __m128i p04 = half ? _mm_unpackhi_epi16(v[0], v[4]) : _mm_unpacklo_epi16(v[0], v[4]);
        __m128i p26 = half ? _mm_unpackhi_epi16(v[2], v[6]) : _mm_unpacklo_epi16(v[2], v[6]);
        __m128i p17 = half ? _mm_unpackhi_epi16(v[1], v[7]) : _mm_unpacklo_epi16(v[1], v[7]);
        __m128i p35 = half ? _mm_unpackhi_epi16(v[3], v[5]) : _mm_unpacklo_epi16(v[3], v[5]);
        __m128i tmp0 = _mm_madd_epi16(p04, pairOf(8192, 8192));
        __m128i tmp1 = _mm_madd_epi16(p04, pairOf(8192, -8192));
        __m128i tmp3 = _mm_madd_epi16(p26, pairOf(10703, 4433));
        __m128i tmp2 = _mm_madd_epi16(p26, pairOf(4433, -10704));
        __m128i tmp10 = _mm_add_epi32(tmp0, tmp3);
        __m128i tmp13 = _mm_sub_epi32(tmp0, tmp3);
        __m128i tmp11 = _mm_add_epi32(tmp1, tmp2);
        __m128i tmp12 = _mm_sub_epi32(tmp1, tmp2);
        __m128i odd0 = _mm_add_epi32(_mm_madd_epi16(p17, pairOf(2260, -11363)), _mm_madd_epi16(p35, pairOf(-6436, 9633)));
        __m128i odd1 = _mm_add_epi32(_mm_madd_epi16(p17, pairOf(6437, 9633)), _mm_madd_epi16(p35, pairOf(-11362, 2261)));
        __m128i odd2 = _mm_add_epi32(_mm_madd_epi16(p17, pairOf(9633, -6436)), _mm_madd_epi16(p35, pairOf(-2259, -11362)));
        __m128i odd3 = _mm_add_epi32(_mm_madd_epi16(p17, pairOf(11363, 2260)), _mm_madd_epi16(p35, pairOf(9633, 6437)));
        tmp10 = _mm_add_epi32(tmp10, round);
        tmp11 = _mm_add_epi32(tmp11, round);
        tmp12 = _mm_add_epi32(tmp12, round);
        tmp13 = _mm_add_epi32(tmp13, round);
        out[0][half] = _mm_srai_epi32(_mm_add_epi32(tmp10, odd3), shift);
        out[7][half] = _mm_srai_epi32(_mm_sub_epi32(tmp10, odd3), shift);
        out[1][half] = _mm_srai_epi32(_mm_add_epi32(tmp11, odd2), shift);
        out[6][half] = _mm_srai_epi32(_mm_sub_epi32(tmp11, odd2), shift);
        out[2][half] = _mm_srai_epi32(_mm_add_epi32(tmp12, odd1), shift);
        out[5][half] = _mm_srai_epi32(_mm_sub_epi32(tmp12, odd1), shift);
        out[3][half] = _mm_srai_epi32(_mm_add_epi32(tmp13, odd0), shift);
        out[4][half] = _mm_srai_epi32(_mm_sub_epi32(tmp13, odd0), shift);
    }
    for (int32_t i = 0; i < 8; ++i)
        v[i] = _mm_packs_epi32(out[i][0], out[i][1]);
}

// False (nothing written) when a coefficient is beyond kSimdLimit.
__attribute__((target("sse2"))) bool inverseDctSse2(const int32_t* coefficients, uint8_t* output, int32_t stride)
{
    __m128i v[8];
    const __m128i limit = _mm_set1_epi16(kSimdLimit);
    const __m128i negativeLimit = _mm_set1_epi16(-kSimdLimit);
    __m128i beyond = _mm_setzero_si128();
    for (int32_t r = 0; r < 8; ++r) {
        const __m128i* row = reinterpret_cast<const __m128i*>(coefficients + 8 * r);
        v[r] = _mm_packs_epi32(_mm_loadu_si128(row), _mm_loadu_si128(row + 1));
        beyond = _mm_or_si128(beyond, _mm_or_si128(_mm_cmpgt_epi16(v[r], limit), _mm_cmplt_epi16(v[r], negativeLimit)));
    }
    if (_mm_movemask_epi8(beyond))
        return false;
    // Columns: each lane is one column.
    idctPass(v, 1 << (kConstBits - kPass1Bits - 1), kConstBits - kPass1Bits);
    transpose(v);
    // Rows, with the level shift of 128 folded into the rounding.
    constexpr int32_t kShift = kConstBits + kPass1Bits + 3;
    idctPass(v, (1 << (kShift - 1)) + (128 << kShift), kShift);
    transpose(v);
    for (int32_t r = 0; r < 8; ++r)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(output + r * stride), _mm_packus_epi16(v[r], v[r]));
    return true;
}
#endif

// The samples of the inverse DCT's results plus 128, taken modulo 1024:
// valid data stays within -384 to 639, which this clamps to 0-255; what
// damaged data gives beyond lands somewhere in the table.
struct SampleRange {
    uint8_t table[1024];
    SampleRange()
    {
        for (int32_t i = 0; i < 1024; ++i)
            table[i] = uint8_t(i < 256 ? i : i < 640 ? 255 : 0);
    }
};

const uint8_t* sampleRange()
{
    static const SampleRange range;
    return range.table;
}

}  // namespace

void inverseDct(const int32_t* coefficients, int32_t last, uint8_t* __restrict output, int32_t stride)
{
    const uint8_t* range = sampleRange();
    if (last == 0) {
        // Only the DC coefficient: every sample of the block is the same, as
        // both passes' shortcuts would make it.
        int32_t dc = int32_t(uint32_t(coefficients[0]) << kPass1Bits);
        uint8_t value = range[(descale(uint32_t(dc), kPass1Bits + 3) + 128) & 1023];
        for (int32_t r = 0; r < 8; ++r)
            std::memset(output + r * stride, value, 8);
        return;
    }
#ifdef VN_JPEG_SSE2
    if (haveSse2() && inverseDctSse2(coefficients, output, stride))
        return;
#endif
    int32_t workspace[64];
    Idct1d idct;
    for (int32_t column = 0; column < 8; ++column) {
        const int32_t* in = coefficients + column;
        int32_t* ws = workspace + column;
        if ((in[8] | in[16] | in[24] | in[32] | in[40] | in[48] | in[56]) == 0) {
            int32_t dc = int32_t(uint32_t(in[0]) << kPass1Bits);
            for (int32_t i = 0; i < 8; ++i)
                ws[8 * i] = dc;
            continue;
        }
        idct.run(uint32_t(in[0]), uint32_t(in[8]), uint32_t(in[16]), uint32_t(in[24]), uint32_t(in[32]),
                 uint32_t(in[40]), uint32_t(in[48]), uint32_t(in[56]));
        for (int32_t i = 0; i < 8; ++i)
            ws[8 * i] = descale(idct.out[i], kConstBits - kPass1Bits);
    }
    constexpr int32_t kPass2Shift = kConstBits + kPass1Bits + 3;
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t* ws = workspace + 8 * r;
        uint8_t* out = output + r * stride;
        if ((ws[1] | ws[2] | ws[3] | ws[4] | ws[5] | ws[6] | ws[7]) == 0) {
            uint8_t value = range[(descale(uint32_t(ws[0]), kPass1Bits + 3) + 128) & 1023];
            std::memset(out, value, 8);
            continue;
        }
        idct.run(uint32_t(ws[0]), uint32_t(ws[1]), uint32_t(ws[2]), uint32_t(ws[3]), uint32_t(ws[4]),
                 uint32_t(ws[5]), uint32_t(ws[6]), uint32_t(ws[7]));
        for (int32_t i = 0; i < 8; ++i)
            out[i] = range[(descale(idct.out[i], kPass2Shift) + 128) & 1023];
    }
}

}  // namespace vn::jpeg
