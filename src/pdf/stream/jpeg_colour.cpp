// The JPEG decoder's rows of pixels from its components' samples: chroma
// upsampling (the triangle filter for twice the width and height,
// replication for other factors) and the colour transforms.
#include "pdf/stream/jpeg_decoder.h"

#include <cstring>

#include "pdf/stream/jpeg_simd.h"

namespace vn {

namespace {

#ifdef VN_JPEG_SSE2
using jpeg::haveSse2;
using jpeg::pairOf;
#endif

// YCbCr to RGB in 16.16 fixed point: 1.402, 0.34414, 0.71414 and 1.772
// times 65536, rounded.
constexpr int32_t kCrToR = 91881;
constexpr int32_t kCbToG = 22554;
constexpr int32_t kCrToG = 46802;
constexpr int32_t kCbToB = 116130;
// Half of 65536: added before a shift right by 16, it makes the result round to the nearest whole
// number instead of down.
constexpr int32_t kHalf = 32768;

inline uint8_t clampSample(int32_t value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// The transform's terms for each chroma value, and a clamp over the range
// the sums can reach.
struct ColourTables {
    // Moves the lowest sum to a valid index. Sums run from 0 - 227 to 255 + 225 (blue has the
    // widest terms), which lies inside the -256 to 511 that the 768 entries of clamp cover.
    static constexpr int32_t kClampOffset = 256;
    int32_t redFromCr[256];
    int32_t blueFromCb[256];
    int32_t greenFromCr[256];
    int32_t greenFromCb[256];  // with the rounding half
    uint8_t clamp[768];
    ColourTables()
    {
        // Chroma is stored with 128 as its zero. For Cr = 255, x is 127 and the red term is (91881
        // * 127 + 32768) >> 16 = 178.
        for (int32_t i = 0; i < 256; ++i) {
            int32_t x = i - 128;
            redFromCr[i] = (kCrToR * x + kHalf) >> 16;
            blueFromCb[i] = (kCbToB * x + kHalf) >> 16;
            // The two green terms keep their 16 fraction bits, because they are added to each
            // other before the one shift; rounding each alone could put the sum off by one. The
            // half is therefore in one of them only.
            greenFromCr[i] = -kCrToG * x;
            greenFromCb[i] = -kCbToG * x + kHalf;
        }
        for (int32_t i = 0; i < 768; ++i)
            clamp[i] = clampSample(i - kClampOffset);
    }
};

const ColourTables& colourTables()
{
    // Built at the first call; the language makes the initialisation of a local static happen once
    // even when threads race to it.
    static const ColourTables tables;
    return tables;
}

#ifdef VN_JPEG_SSE2
__attribute__((target("sse2"))) inline __m128i widened(const uint8_t* bytes)
{
    // Loads exactly eight bytes and puts a zero above each, giving eight 16-bit lanes.
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
}

// Eight pairs of outputs of the triangle filter across the width from the
// sums at i - 1, i and i + 1, interleaved and stored at out.
__attribute__((target("sse2"))) inline void storePairs(__m128i before, __m128i centre, __m128i after, __m128i evenBias,
                                                       __m128i oddBias, int32_t shift, uint8_t* out)
{
    // Weights 3 and 1, as in the scalar code. The 16-bit lanes suffice: the largest sums are 4 *
    // 255 + 2 with a shift of 2, and 16 * 255 + 8 with a shift of 4, and both come out as 255, so
    // the packing below never has to clip.
    __m128i triple = _mm_add_epi16(_mm_add_epi16(centre, centre), centre);
    __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(triple, before), evenBias), shift);
    __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(triple, after), oddBias), shift);
    __m128i low = _mm_unpacklo_epi16(even, odd);
    __m128i high = _mm_unpackhi_epi16(even, odd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
}

// Outputs 2i and 2i + 1 for i from 1 on, eight at a time while i + 8 stays
// inside the line; answers the first i left to do.
__attribute__((target("sse2"))) int32_t upsampleWidthTwoSse2(const uint8_t* in, int32_t samples, uint8_t* out)
{
    // Starts at 1 because sample i - 1 is read. The farthest load covers i + 1 to i + 8, hence the
    // strict bound: with 17 samples one round runs at i = 1 and 9 is answered, leaving the last
    // sample to the caller's edge case.
    int32_t i = 1;
    const __m128i one = _mm_set1_epi16(1);
    const __m128i two = _mm_set1_epi16(2);
    for (; i + 8 < samples; i += 8)
        storePairs(widened(in + i - 1), widened(in + i), widened(in + i + 1), one, two, 2, out + 2 * i);
    return i;
}

__attribute__((target("sse2"))) int32_t upsampleBothTwoSse2(const uint8_t* near, const uint8_t* far, int32_t samples,
                                                             uint8_t* out)
{
    int32_t i = 1;
    const __m128i eight = _mm_set1_epi16(8);
    const __m128i seven = _mm_set1_epi16(7);
    for (; i + 8 < samples; i += 8) {
        // The vertical sums, 3 * near + far, at i - 1, i and i + 1. They stay unrounded, so
        // rounding happens once, in storePairs.
        __m128i column[3];
        for (int32_t k = 0; k < 3; ++k) {
            __m128i n = widened(near + i - 1 + k);
            column[k] = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(n, n), n), widened(far + i - 1 + k));
        }
        storePairs(column[0], column[1], column[2], eight, seven, 4, out + 2 * i);
    }
    return i;
}
#endif

// Each output is three quarters of the sample it lies in and one quarter of the neighbour on its
// side. The two ends have no outer neighbour and are copied: samples 10 and 20 give 10, 13, 17,
// 20.
void upsampleWidthTwo(const uint8_t* __restrict in, int32_t samples, uint8_t* __restrict out)
{
    if (samples == 1) {
        out[0] = out[1] = in[0];
        return;
    }
    out[0] = in[0];
    out[1] = uint8_t((in[0] * 3 + in[1] + 2) >> 2);
    int32_t start = 1;
#ifdef VN_JPEG_SSE2
    if (haveSse2())
        start = upsampleWidthTwoSse2(in, samples, out);
#endif
    // The first and last samples are left out, so both neighbours exist. A bias of 1 rounds an
    // exact half down and 2 rounds it up; alternating them keeps the line from drifting brighter
    // or darker.
    for (int32_t i = start; i < samples - 1; ++i) {
        int32_t value = in[i] * 3;
        out[2 * i] = uint8_t((value + in[i - 1] + 1) >> 2);
        out[2 * i + 1] = uint8_t((value + in[i + 1] + 2) >> 2);
    }
    int32_t last = samples - 1;
    out[2 * last] = uint8_t((in[last] * 3 + in[last - 1] + 1) >> 2);
    out[2 * last + 1] = in[last];
}

// The filter in both directions: near is the line the output lies in, far the one on its other
// side. Vertical sums weigh 3 to 1 and are then combined 3 to 1 across, so the four samples weigh
// 9, 3, 3 and 1 sixteenths. With near all 100 and far all 60 each sum is 360 and an output is
// (1440 + 8) >> 4 = 90.
void upsampleBothTwo(const uint8_t* __restrict near, const uint8_t* __restrict far, int32_t samples,
                     uint8_t* __restrict out)
{
    int32_t thisSum = near[0] * 3 + far[0];
    // With no neighbour the sum itself stands in for it, giving 4 * thisSum; near[1] must not be
    // read here.
    if (samples == 1) {
        out[0] = uint8_t((thisSum * 4 + 8) >> 4);
        out[1] = uint8_t((thisSum * 4 + 7) >> 4);
        return;
    }
    int32_t nextSum = near[1] * 3 + far[1];
    out[0] = uint8_t((thisSum * 4 + 8) >> 4);
    out[1] = uint8_t((thisSum * 3 + nextSum + 7) >> 4);
    int32_t start = 1;
#ifdef VN_JPEG_SSE2
    if (haveSse2())
        start = upsampleBothTwoSse2(near, far, samples, out);
#endif
    // The vector loop may have moved start, so the running sums are taken afresh for start - 1 and
    // start. The loop then needs only one new sum for each sample.
    int32_t lastSum = near[start - 1] * 3 + far[start - 1];
    thisSum = near[start] * 3 + far[start];
    for (int32_t i = start; i < samples - 1; ++i) {
        nextSum = near[i + 1] * 3 + far[i + 1];
        out[2 * i] = uint8_t((thisSum * 3 + lastSum + 8) >> 4);
        out[2 * i + 1] = uint8_t((thisSum * 3 + nextSum + 7) >> 4);
        lastSum = thisSum;
        thisSum = nextSum;
    }
    // After the loop thisSum belongs to the last sample and lastSum to the one before it, also
    // when the loop did not run at all.
    int32_t last = samples - 1;
    out[2 * last] = uint8_t((thisSum * 3 + lastSum + 8) >> 4);
    out[2 * last + 1] = uint8_t((thisSum * 4 + 7) >> 4);
}

#ifdef VN_JPEG_SSE2
// (a * first + b * second + add) >> 16 in each of the eight lanes.
__attribute__((target("sse2"))) inline __m128i product(__m128i a, __m128i b, __m128i factor, __m128i add)
{
    // Interleaving a and b puts each lane's two operands side by side, so one multiply-add yields
    // a 32-bit sum of both products. The arithmetic shift rounds negative sums down, as the scalar
    // code's shift does.
    __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), factor), add), 16);
    __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), factor), add), 16);
    return _mm_packs_epi32(low, high);
}

// Four pixels of red, green, blue and a zero byte each as twelve bytes of
// red, green and blue.
__attribute__((target("sse2"))) inline void storeTriples(__m128i pixels, uint8_t* out)
{
    // The odd pixel of each half moves down one byte, over the zero byte of the even one.
    const __m128i evenPixels = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i oddPixels = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    // Each half: its two pixels in its low six bytes.
    __m128i halves = _mm_or_si128(_mm_and_si128(pixels, evenPixels), _mm_srli_epi64(_mm_and_si128(pixels, oddPixels), 8));
    __m128i low = _mm_and_si128(halves, _mm_set_epi32(0, 0, 0x0000FFFF, -1));
    // The upper half moves down two bytes more, so that its six bytes follow directly on the lower
    // six.
    __m128i high = _mm_srli_si128(_mm_and_si128(halves, _mm_set_epi32(0x0000FFFF, -1, 0, 0)), 2);
    __m128i packed = _mm_or_si128(low, high);
    // Stored as eight bytes and then four: a full 16-byte store would write past the twelve that
    // belong to these pixels, and at the end of the row past its buffer.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(out + 8, &tail, 4);
}

// The transform of eight pixels at a time: each factor above 1 split into
// whole multiples of 65536 and a 16-bit remainder, whose product with the
// rounding half comes from one multiply-add, so that every term is the
// scalar table's value exactly. Answers the pixels done (a multiple of 8).
__attribute__((target("sse2"))) int32_t toRgbSse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                                   uint8_t* out, int32_t width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i twos = _mm_set1_epi16(2);
    // 91881 does not fit a signed 16-bit factor, but 65536 * red >> 16 is red itself, so red is
    // added whole and only the remainder is multiplied. For red = 127: 127 + ((26345 * 127 +
    // 32768) >> 16) = 127 + 51 = 178, the table's value.
    const __m128i redFactor = pairOf(26345, 16384);    // 91881 - 65536, and 2 * 16384 = the half
    const __m128i blueFactor = pairOf(-14942, 16384);  // 116130 - 2 * 65536
    // Both factors are taken by the two chromas here, so the half goes in through product's last
    // argument. Adding 65536 to the Cr factor is made good by subtracting red from luma.
    const __m128i greenFactor = pairOf(-22554, 18734); // -46802 + 65536 for Cr
    const __m128i half = _mm_set1_epi32(kHalf);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i luma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)), zero);
        __m128i blue = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x)), zero), centre);
        __m128i red = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x)), zero), centre);
        // The sums may lie below 0 or above 255 in their signed lanes; the unsigned packing below
        // clamps them as the scalar clamp table does.
        __m128i r = _mm_add_epi16(_mm_add_epi16(luma, red), product(red, twos, redFactor, zero));
        __m128i b = _mm_add_epi16(_mm_add_epi16(luma, _mm_add_epi16(blue, blue)), product(blue, twos, blueFactor, zero));
        __m128i g = _mm_add_epi16(_mm_sub_epi16(luma, red), product(blue, red, greenFactor, half));
        // Interleaving bytes gives red-green and blue-zero pairs; interleaving those pairs gives
        // the four-byte pixels storeTriples takes.
        __m128i redGreen = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), _mm_packus_epi16(g, g));
        __m128i blueZero = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), zero);
        storeTriples(_mm_unpacklo_epi16(redGreen, blueZero), out);
        storeTriples(_mm_unpackhi_epi16(redGreen, blueZero), out + 12);
        out += 24;
    }
    return x;
}
#endif

void toRgb(const uint8_t* __restrict y, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
           uint8_t* __restrict out, int32_t width)
{
    const ColourTables& tables = colourTables();
    // Points at the entry for 0, so that negative sums index backwards into the table.
    const uint8_t* clamp = tables.clamp + ColourTables::kClampOffset;
    int32_t done = 0;
#ifdef VN_JPEG_SSE2
    if (haveSse2())
        done = toRgbSse2(y, cb, cr, out, width);
#endif
    // The scalar loop finishes the up to seven pixels left over, or the whole row without SSE2.
    // Both ways give the same values, so no seam shows where they meet.
    out += 3 * done;
    for (int32_t x = done; x < width; ++x) {
        int32_t luma = y[x];
        int32_t blue = cb[x];
        int32_t red = cr[x];
        out[0] = clamp[luma + tables.redFromCr[red]];
        out[1] = clamp[luma + ((tables.greenFromCb[blue] + tables.greenFromCr[red]) >> 16)];
        out[2] = clamp[luma + tables.blueFromCb[blue]];
        out += 3;
    }
}

// YCCK: the colours come out inverted, black as it is.
void toCmyk(const uint8_t* __restrict y, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
            const uint8_t* __restrict k, uint8_t* __restrict out, int32_t width)
{
    const ColourTables& tables = colourTables();
    const uint8_t* clamp = tables.clamp + ColourTables::kClampOffset;
    for (int32_t x = 0; x < width; ++x) {
        int32_t luma = y[x];
        int32_t blue = cb[x];
        int32_t red = cr[x];
        // Example: luma 255 with both chromas at 128 transforms to 255, 255, 255 and is written as
        // 0, 0, 0, followed by k unchanged.
        out[0] = uint8_t(255 - clamp[luma + tables.redFromCr[red]]);
        out[1] = uint8_t(255 - clamp[luma + ((tables.greenFromCb[blue] + tables.greenFromCr[red]) >> 16)]);
        out[2] = uint8_t(255 - clamp[luma + tables.blueFromCb[blue]]);
        out[3] = k[x];
        out += 4;
    }
}

}  // namespace

// Makes output row outputRow in row: finds or upsamples one full-width line for each component,
// then merges the lines into pixels. It expects outputRow to lie in MCU row mcuRow and next to be
// decoded if it can be, which refill sees to.
void JpegDecodingStream::makeRow()
{
    const uint8_t* lines[kMaxComponents] = {};
    for (int32_t c = 0; c < componentCount; ++c) {
        JpegComponent& component = components[c];
        // These divide without remainder; readFrame turns away frames where they would not.
        const int32_t factorH = maxH / component.h;
        const int32_t factorV = maxV / component.v;
        const int32_t linesPerRow = component.v * 8;
        const int32_t base = mcuRow * linesPerRow;
        // Finds a line of the component by its number in the whole image, across the borders of
        // the MCU row held in current. Callers ask for one line beyond that row at most, so the
        // single line above and the first line of next are enough.
        auto line = [&](int32_t index) -> const uint8_t* {
            // Numbers are held to the image's real lines, so the padding lines that fill up the
            // last MCU row never enter the filter.
            if (index > component.downsampledHeight - 1)
                index = component.downsampledHeight - 1;
            if (index < 0)
                index = 0;
            if (index < base)
                return component.above;
            if (index < base + linesPerRow)
                return component.current + size_t(index - base) * size_t(component.planeWidth);
            // When the following MCU row could not be decoded, the last line of current is
            // repeated instead.
            if (nextReady)
                return component.next;
            return component.current + size_t(linesPerRow - 1) * size_t(component.planeWidth);
        };
        const int32_t index = outputRow / factorV;
        // A component at full size is read straight from its plane, without a copy.
        if (factorH == 1 && factorV == 1) {
            lines[c] = line(index);
            continue;
        }
        uint8_t* out = upsampled[c];
        lines[c] = out;
        const int32_t samples = component.downsampledWidth;
        if (factorV == 2 && (factorH == 2 || factorH == 1)) {
            bool upper = (outputRow & 1) == 0;
            const uint8_t* near = line(index);
            const uint8_t* far = line(upper ? index - 1 : index + 1);
            if (factorH == 2) {
                upsampleBothTwo(near, far, samples, out);
            } else {
                // The rounding bias changes from row to row, as it does from pixel to pixel in the
                // filter across the width.
                int32_t bias = upper ? 1 : 2;
                for (int32_t i = 0; i < samples; ++i)
                    out[i] = uint8_t((near[i] * 3 + far[i] + bias) >> 2);
            }
            continue;
        }
        const uint8_t* in = line(index);
        if (factorH == 2 && factorV == 1) {
            upsampleWidthTwo(in, samples, out);
            continue;
        }
        // Replication for the remaining factors: each sample is repeated factorH times across, and
        // the division that gave index repeats each line factorV times.
        for (int32_t x = 0; x < width; ++x)
            out[x] = in[x / factorH];
    }

    uint8_t* out = row;
    if (componentCount == 1) {
        std::memcpy(out, lines[0], size_t(width));
    } else if (transform && componentCount == 3) {
        // readScan sets transform only for three or four components, so the branch after this one
        // has four.
        toRgb(lines[0], lines[1], lines[2], out, width);
    } else if (transform) {
        toCmyk(lines[0], lines[1], lines[2], lines[3], out, width);
    } else {
        // Without a transform the samples are interleaved as they are, in the order the scan lists
        // the components.
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < componentCount; ++c)
                *out++ = lines[c][x];
    }
}

}  // namespace vn
