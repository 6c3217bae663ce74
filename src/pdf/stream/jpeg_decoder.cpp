#include "pdf/stream/jpeg_decoder.h"

#include "pdf/stream/file_slice_stream.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#endif

namespace vn {

namespace {

constexpr int32_t kMarkerSoi = 0xD8;
constexpr int32_t kMarkerSof0 = 0xC0;
constexpr int32_t kMarkerDht = 0xC4;
constexpr int32_t kMarkerDqt = 0xDB;
constexpr int32_t kMarkerDri = 0xDD;
constexpr int32_t kMarkerSos = 0xDA;
constexpr int32_t kMarkerApp0 = 0xE0;
constexpr int32_t kMarkerApp14 = 0xEE;
constexpr int32_t kMarkerRst0 = 0xD0;
constexpr int32_t kMarkerRst7 = 0xD7;
// pendingMarker when the entropy data ran into the source's end.
constexpr int32_t kSourceEnd = 0x100;
constexpr int32_t kAdobeLength = 14;

// YCbCr to RGB in 16.16 fixed point: 1.402, 0.34414, 0.71414 and 1.772
// times 65536, rounded.
constexpr int32_t kCrToR = 91881;
constexpr int32_t kCbToG = 22554;
constexpr int32_t kCrToG = 46802;
constexpr int32_t kCbToB = 116130;
constexpr int32_t kHalf = 32768;

// The natural (row-major) index of each zigzag position.
const uint8_t kNaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

inline uint8_t clampSample(int32_t value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// The transform's terms for each chroma value, and a clamp over the range
// the sums can reach.
struct ColourTables {
    static constexpr int32_t kClampOffset = 256;
    int32_t redFromCr[256];
    int32_t blueFromCb[256];
    int32_t greenFromCr[256];
    int32_t greenFromCb[256];  // with the rounding half
    uint8_t clamp[768];
    ColourTables()
    {
        for (int32_t i = 0; i < 256; ++i) {
            int32_t x = i - 128;
            redFromCr[i] = (kCrToR * x + kHalf) >> 16;
            blueFromCb[i] = (kCbToB * x + kHalf) >> 16;
            greenFromCr[i] = -kCrToG * x;
            greenFromCb[i] = -kCbToG * x + kHalf;
        }
        for (int32_t i = 0; i < 768; ++i)
            clamp[i] = clampSample(i - kClampOffset);
    }
};

const ColourTables& colourTables()
{
    static const ColourTables tables;
    return tables;
}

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

#if defined(__i386__) || defined(__x86_64__)
// The same inverse DCT on eight columns or rows at once with SSE2 (chosen
// at run time; a 32-bit build may run on a processor without it). Each
// output is the sum of products of pairs of inputs, the factors of the
// scalar version gathered per input, so the results are the same as long as
// the inputs fit in 16 bits without the pass-one results leaving them:
// blocks with a coefficient beyond kSimdLimit take the scalar way.
#define VN_JPEG_SSE2 1
constexpr int32_t kSimdLimit = 1024;

std::atomic<bool> simdAllowed{true};

bool haveSse2()
{
    // Asked of the processor itself, at the first JPEG: the compiler's
    // processor model would be filled in by a constructor of its runtime at
    // every load of the filter, and each question it asks costs a virtual
    // machine an exit.
    static const bool have = [] {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2) != 0;
    }();
    return have && simdAllowed.load(std::memory_order_relaxed);
}

__attribute__((target("sse2"))) inline __m128i pairOf(int16_t first, int16_t second)
{
    return _mm_set_epi16(second, first, second, first, second, first, second, first);
}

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

}  // namespace

void setJpegSimd(bool allowed)
{
#ifdef VN_JPEG_SSE2
    simdAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

bool JpegHuffmanTable::build(const uint8_t* counts, const uint8_t* values, int32_t valueCount)
{
    defined = 0;
    std::memset(lookup, 0, sizeof lookup);
    std::memcpy(symbols, values, size_t(valueCount));
    int32_t code = 0;
    int32_t k = 0;
    for (int32_t length = 1; length <= 16; ++length) {
        valueOffset[length] = k - code;
        int32_t count = counts[length - 1];
        for (int32_t i = 0; i < count; ++i, ++code, ++k) {
            // More codes than the length has room for: no prefix code.
            if (code >= 1 << length)
                return false;
            if (length <= kLookupBits) {
                int32_t shift = kLookupBits - length;
                for (int32_t j = 0; j < 1 << shift; ++j)
                    lookup[(code << shift) + j] = uint16_t(length << 8 | values[k]);
            }
        }
        maxCode[length] = count ? code - 1 : -1;
        code <<= 1;
    }
    maxCode[0] = -1;
    maxCode[17] = 0x7FFFFFFF;
    defined = 1;
    return true;
}

JpegDecodingStream* JpegDecodingStream::create(PdfStream* source)
{
    JpegDecodingStream* stream = new (std::nothrow) JpegDecodingStream(source);
    if (!stream)
        source->destroy();
    return stream;
}

JpegDecodingStream::JpegDecodingStream(PdfStream* source) : DecodingStream(source)
{
    for (JpegComponent& component : components) {
        component.current = nullptr;
        component.next = nullptr;
        component.above = nullptr;
    }
    for (uint8_t*& line : upsampled)
        line = nullptr;
    row = nullptr;
    rowLength = 0;
    rowPos = 0;
    started = 0;
    ended = 0;
}

JpegDecodingStream::~JpegDecodingStream() { releaseBuffers(); }

void JpegDecodingStream::releaseBuffers()
{
    for (JpegComponent& component : components) {
        std::free(component.current);
        std::free(component.next);
        std::free(component.above);
        component.current = nullptr;
        component.next = nullptr;
        component.above = nullptr;
    }
    for (uint8_t*& line : upsampled) {
        std::free(line);
        line = nullptr;
    }
    std::free(row);
    row = nullptr;
}

StreamKind JpegDecodingStream::kind() const { return StreamKind::jpeg; }

void JpegDecodingStream::rewind()
{
    source->rewind();
    start();
}

void JpegDecodingStream::start()
{
    started = 1;
    ended = 1;
    rowLength = 0;
    rowPos = 0;
    releaseBuffers();
    width = 0;
    height = 0;
    componentCount = 0;
    restartInterval = 0;
    adobeSeen = 0;
    adobeTransform = 0;
    bitBuffer = 0;
    bitCount = 0;
    paddingBits = 0;
    pendingMarker = -1;
    for (int32_t i = 0; i < 4; ++i) {
        quantDefined[i] = 0;
        dcTables[i].defined = 0;
        acTables[i].defined = 0;
    }
    if (!readHeader() || !takeBuffers())
        return;
    for (int32_t c = 0; c < componentCount; ++c)
        components[c].dcPredictor = 0;
    restartsLeft = restartInterval;
    mcuRow = 0;
    nextReady = 0;
    nextFailed = 0;
    outputRow = 0;
    if (!decodeMcuRow())
        return;
    for (int32_t c = 0; c < componentCount; ++c) {
        uint8_t* swap = components[c].current;
        components[c].current = components[c].next;
        components[c].next = swap;
        std::memcpy(components[c].above, components[c].current, size_t(components[c].planeWidth));
    }
    ended = 0;
}

int32_t JpegDecodingStream::readWord()
{
    int32_t high = source->readByte();
    int32_t low = high < 0 ? -1 : source->readByte();
    return low < 0 ? -1 : high << 8 | low;
}

int32_t JpegDecodingStream::nextMarker()
{
    for (;;) {
        int32_t c = source->readByte();
        if (c < 0)
            return -1;
        if (c != 0xFF)
            continue;
        do
            c = source->readByte();
        while (c == 0xFF);
        if (c < 0)
            return -1;
        if (c != 0)
            return c;
    }
}

bool JpegDecodingStream::readHeader()
{
    for (;;) {
        int32_t marker = nextMarker();
        if (marker < 0)
            return false;
        if (marker == kMarkerSos) {
            int32_t length = readWord();
            return length >= 2 && readScan(length - 2);
        }
        if (!readSegment(marker))
            return false;
    }
}

bool JpegDecodingStream::readSegment(int32_t marker)
{
    if (marker == kMarkerSoi)
        return true;
    if (marker != kMarkerSof0 && marker != kMarkerDht && marker != kMarkerDqt && marker != kMarkerDri &&
        marker < kMarkerApp0)
        return false;
    int32_t length = readWord();
    if (length < 2)
        return false;
    length -= 2;
    switch (marker) {
    case kMarkerSof0:
        return readFrame(length);
    case kMarkerDht:
        return readHuffmanTables(length);
    case kMarkerDqt:
        return readQuantTables(length);
    case kMarkerDri: {
        if (length != 2)
            return false;
        int32_t interval = readWord();
        restartInterval = interval < 0 ? 0 : interval;
        return interval >= 0;
    }
    default:
        break;
    }
    if (marker == kMarkerApp14 && length + 2 == kAdobeLength) {
        uint8_t data[kAdobeLength - 2];
        for (uint8_t& b : data) {
            int32_t c = source->readByte();
            if (c < 0)
                return false;
            b = uint8_t(c);
        }
        if (std::memcmp(data, "Adobe", 5) == 0) {
            adobeSeen = 1;
            adobeTransform = data[11];
        }
        return true;
    }
    for (int32_t i = 0; i < length; ++i)
        if (source->readByte() < 0)
            return false;
    return true;
}

bool JpegDecodingStream::readFrame(int32_t length)
{
    if (componentCount != 0 || length < 6)
        return false;
    int32_t precision = source->readByte();
    height = readWord();
    width = readWord();
    componentCount = source->readByte();
    // A height of 0 would come later in a DNL marker, which baseline
    // decoding here does not take.
    if (precision != 8 || height < 1 || width < 1 || componentCount < 1 || componentCount > kMaxComponents ||
        length != 6 + 3 * componentCount) {
        componentCount = -1;
        return false;
    }
    maxH = 1;
    maxV = 1;
    for (int32_t c = 0; c < componentCount; ++c) {
        JpegComponent& component = components[c];
        component.id = source->readByte();
        int32_t sampling = source->readByte();
        component.quantTable = source->readByte();
        component.h = sampling >> 4;
        component.v = sampling & 15;
        if (component.id < 0 || sampling < 0 || component.h < 1 || component.h > 4 || component.v < 1 ||
            component.v > 4 || component.quantTable < 0 || component.quantTable > 3) {
            componentCount = -1;
            return false;
        }
        if (component.h > maxH)
            maxH = component.h;
        if (component.v > maxV)
            maxV = component.v;
    }
    // A scan of one component is not interleaved: its MCU is one block
    // whatever the factors say.
    if (componentCount == 1) {
        components[0].h = components[0].v = 1;
        maxH = maxV = 1;
    }
    for (int32_t c = 0; c < componentCount; ++c)
        if (maxH % components[c].h || maxV % components[c].v) {
            componentCount = -1;
            return false;
        }
    mcusPerRow = (width + 8 * maxH - 1) / (8 * maxH);
    mcuRows = (height + 8 * maxV - 1) / (8 * maxV);
    for (int32_t c = 0; c < componentCount; ++c) {
        JpegComponent& component = components[c];
        component.widthInBlocks = mcusPerRow * component.h;
        component.planeWidth = component.widthInBlocks * 8;
        component.downsampledWidth = (width * component.h + maxH - 1) / maxH;
        component.downsampledHeight = (height * component.v + maxV - 1) / maxV;
    }
    return true;
}

bool JpegDecodingStream::readHuffmanTables(int32_t length)
{
    while (length > 0) {
        int32_t selector = source->readByte();
        if (selector < 0 || (selector >> 4) > 1 || (selector & 15) > 3 || length < 17)
            return false;
        uint8_t counts[16];
        int32_t total = 0;
        for (uint8_t& count : counts) {
            int32_t c = source->readByte();
            if (c < 0)
                return false;
            count = uint8_t(c);
            total += c;
        }
        length -= 17;
        if (total > 256 || total > length)
            return false;
        uint8_t values[256];
        for (int32_t i = 0; i < total; ++i) {
            int32_t c = source->readByte();
            if (c < 0)
                return false;
            values[i] = uint8_t(c);
        }
        length -= total;
        JpegHuffmanTable& table = (selector >> 4) ? acTables[selector & 15] : dcTables[selector & 15];
        if (!table.build(counts, values, total))
            return false;
    }
    return length == 0;
}

bool JpegDecodingStream::readQuantTables(int32_t length)
{
    while (length > 0) {
        int32_t selector = source->readByte();
        if (selector < 0 || (selector >> 4) > 1 || (selector & 15) > 3)
            return false;
        bool wide = (selector >> 4) == 1;
        if (length < 1 + 64 * (wide ? 2 : 1))
            return false;
        for (int32_t k = 0; k < 64; ++k) {
            int32_t value = wide ? readWord() : source->readByte();
            if (value < 0)
                return false;
            quantTables[selector & 15][k] = uint16_t(value);
        }
        quantDefined[selector & 15] = 1;
        length -= 1 + 64 * (wide ? 2 : 1);
    }
    return length == 0;
}

bool JpegDecodingStream::readScan(int32_t length)
{
    int32_t count = source->readByte();
    if (componentCount < 1 || count != componentCount || length != 4 + 2 * count)
        return false;
    int32_t order[kMaxComponents];
    JpegComponent ordered[kMaxComponents];
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = source->readByte();
        int32_t tables = source->readByte();
        if (id < 0 || tables < 0)
            return false;
        int32_t found = -1;
        for (int32_t c = 0; c < componentCount; ++c)
            if (components[c].id == id)
                found = c;
        for (int32_t j = 0; j < i; ++j)
            if (order[j] == found)
                found = -1;
        if (found < 0)
            return false;
        order[i] = found;
        JpegComponent& component = components[found];
        component.dcTable = tables >> 4;
        component.acTable = tables & 15;
        if (component.dcTable > 3 || component.acTable > 3 || !dcTables[component.dcTable].defined ||
            !acTables[component.acTable].defined || !quantDefined[component.quantTable])
            return false;
    }
    int32_t spectralStart = source->readByte();
    int32_t spectralEnd = source->readByte();
    int32_t approximation = source->readByte();
    if (spectralStart != 0 || spectralEnd != 63 || approximation != 0)
        return false;
    // The scan's order is the order of the blocks in each MCU.
    for (int32_t i = 0; i < count; ++i)
        ordered[i] = components[order[i]];
    for (int32_t i = 0; i < count; ++i)
        components[i] = ordered[i];

    transform = 0;
    if (adobeSeen)
        transform = adobeTransform != 0 && (componentCount == 3 || componentCount == 4);
    else if (componentCount == 3)
        transform = components[0].id == 1 && components[1].id == 2 && components[2].id == 3;
    return true;
}

bool JpegDecodingStream::takeBuffers()
{
    for (int32_t c = 0; c < componentCount; ++c) {
        JpegComponent& component = components[c];
        size_t plane = size_t(component.planeWidth) * size_t(component.v) * 8;
        component.current = static_cast<uint8_t*>(std::malloc(plane));
        component.next = static_cast<uint8_t*>(std::malloc(plane));
        component.above = static_cast<uint8_t*>(std::malloc(size_t(component.planeWidth)));
        upsampled[c] = static_cast<uint8_t*>(std::malloc(size_t(mcusPerRow) * size_t(maxH) * 8 + 8));
        if (!component.current || !component.next || !component.above || !upsampled[c])
            return false;
    }
    rowLength = width * componentCount;
    row = static_cast<uint8_t*>(std::malloc(size_t(rowLength)));
    if (!row) {
        rowLength = 0;
        return false;
    }
    rowPos = rowLength;
    return true;
}

namespace {

// The entropy decoder's bit buffer, held in locals while an MCU row is
// decoded: the coefficient stores could otherwise alias the stream's fields.
struct BitReader {
    uint32_t bits;
    int32_t count;
    int32_t padding;  // zero bits put in after a marker or the source's end
    int32_t marker;   // the marker that stopped the entropy data, -1 = none
    PdfStream* source;
    FileSliceStream* slice;  // source when it is a file slice, else null

    int32_t sourceByte() { return slice ? slice->nextByte() : source->readByte(); }

    void fill()
    {
        while (count <= 24) {
            int32_t c = 0;
            if (marker >= 0) {
                padding += 8;
            } else {
                c = sourceByte();
                if (c == 0xFF) {
                    int32_t next;
                    do
                        next = sourceByte();
                    while (next == 0xFF);
                    if (next != 0) {
                        marker = next < 0 ? kSourceEnd : next;
                        c = 0;
                        padding += 8;
                    }
                } else if (c < 0) {
                    marker = kSourceEnd;
                    c = 0;
                    padding += 8;
                }
            }
            bits = bits << 8 | uint32_t(c);
            count += 8;
        }
    }

    // A value of size bits (1 to 16), sign-extended as the coder writes it.
    int32_t receive(int32_t size)
    {
        if (count < size)
            fill();
        count -= size;
        int32_t value = int32_t((bits >> count) & ((1u << size) - 1));
        // A clear top bit means a negative value: minus 2^size - 1, taken
        // without a branch the data would make unpredictable.
        return value - (((value >> (size - 1)) - 1) & ((1 << size) - 1));
    }

    int32_t decode(const JpegHuffmanTable& table)
    {
        if (count < 16)
            fill();
        uint32_t peek = (bits >> (count - JpegHuffmanTable::kLookupBits)) & ((1u << JpegHuffmanTable::kLookupBits) - 1);
        uint32_t entry = table.lookup[peek];
        if (entry) {
            count -= int32_t(entry >> 8);
            return int32_t(entry & 0xFF);
        }
        for (int32_t length = JpegHuffmanTable::kLookupBits + 1; length <= 16; ++length) {
            int32_t code = int32_t((bits >> (count - length)) & ((1u << length) - 1));
            if (code <= table.maxCode[length]) {
                uint32_t index = uint32_t(code + table.valueOffset[length]);
                if (index >= 256)
                    return -1;
                count -= length;
                return table.symbols[index];
            }
        }
        return -1;
    }
};

// One block's coefficients, dequantised, in natural order into
// coefficients (all zero on entry); answers the highest zigzag index set,
// or -1 when the data is bad.
int32_t decodeBlock(BitReader& reader, const JpegHuffmanTable& dc, const JpegHuffmanTable& ac,
                    const uint16_t* quant, int32_t& dcPredictor, int32_t* __restrict coefficients)
{
    int32_t size = reader.decode(dc);
    if (size < 0 || size > 11)
        return -1;
    int32_t predictor = dcPredictor + (size ? reader.receive(size) : 0);
    // Valid data keeps the predictor within 11 bits; damaged data must not
    // let it grow without bound.
    predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    dcPredictor = predictor;
    coefficients[0] = predictor * quant[0];
    int32_t last = 0;
    for (int32_t k = 1; k < 64;) {
        int32_t symbol = reader.decode(ac);
        if (symbol < 0)
            return -1;
        int32_t run = symbol >> 4;
        size = symbol & 15;
        if (size == 0) {
            if (run != 15)
                break;
            k += 16;
            continue;
        }
        k += run;
        if (k > 63)
            return -1;
        coefficients[kNaturalOrder[k]] = reader.receive(size) * quant[k];
        last = k++;
    }
    return reader.count >= reader.padding ? last : -1;
}

}  // namespace

bool JpegDecodingStream::restart()
{
    bitBuffer = 0;
    bitCount = 0;
    paddingBits = 0;
    int32_t marker = pendingMarker >= 0 ? pendingMarker : nextMarker();
    pendingMarker = -1;
    if (marker < kMarkerRst0 || marker > kMarkerRst7)
        return false;
    for (int32_t c = 0; c < componentCount; ++c)
        components[c].dcPredictor = 0;
    return true;
}

bool JpegDecodingStream::decodeMcuRow()
{
    int32_t coefficients[64] = {};
    FileSliceStream* slice = source->kind() == StreamKind::fileSlice ? static_cast<FileSliceStream*>(source) : nullptr;
    BitReader reader{bitBuffer, bitCount, paddingBits, pendingMarker, source, slice};
    bool ok = true;
    for (int32_t mcu = 0; ok && mcu < mcusPerRow; ++mcu) {
        if (restartInterval) {
            if (restartsLeft == 0) {
                pendingMarker = reader.marker;
                ok = restart();
                reader = BitReader{bitBuffer, bitCount, paddingBits, pendingMarker, source, slice};
                if (!ok)
                    break;
                restartsLeft = restartInterval;
            }
            --restartsLeft;
        }
        for (int32_t c = 0; ok && c < componentCount; ++c) {
            JpegComponent& component = components[c];
            const JpegHuffmanTable& dc = dcTables[component.dcTable];
            const JpegHuffmanTable& ac = acTables[component.acTable];
            const uint16_t* quant = quantTables[component.quantTable];
            for (int32_t by = 0; ok && by < component.v; ++by)
                for (int32_t bx = 0; bx < component.h; ++bx) {
                    int32_t last = decodeBlock(reader, dc, ac, quant, component.dcPredictor, coefficients);
                    if (last < 0) {
                        ok = false;
                        break;
                    }
                    uint8_t* out = component.next + size_t(by) * 8 * size_t(component.planeWidth) +
                                   size_t(mcu * component.h + bx) * 8;
                    inverseDct(coefficients, last, out, component.planeWidth);
                    // Only the coefficients set need clearing for the next block.
                    coefficients[0] = 0;
                    for (int32_t k = 1; k <= last; ++k)
                        coefficients[kNaturalOrder[k]] = 0;
                }
        }
    }
    bitBuffer = reader.bits;
    bitCount = reader.count;
    paddingBits = reader.padding;
    pendingMarker = reader.marker;
    return ok;
}

namespace {

#ifdef VN_JPEG_SSE2
__attribute__((target("sse2"))) inline __m128i widened(const uint8_t* bytes)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
}

// Eight pairs of outputs of the triangle filter across the width from the
// sums at i - 1, i and i + 1, interleaved and stored at out.
__attribute__((target("sse2"))) inline void storePairs(__m128i before, __m128i centre, __m128i after, __m128i evenBias,
                                                       __m128i oddBias, int32_t shift, uint8_t* out)
{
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
    for (int32_t i = start; i < samples - 1; ++i) {
        int32_t value = in[i] * 3;
        out[2 * i] = uint8_t((value + in[i - 1] + 1) >> 2);
        out[2 * i + 1] = uint8_t((value + in[i + 1] + 2) >> 2);
    }
    int32_t last = samples - 1;
    out[2 * last] = uint8_t((in[last] * 3 + in[last - 1] + 1) >> 2);
    out[2 * last + 1] = in[last];
}

void upsampleBothTwo(const uint8_t* __restrict near, const uint8_t* __restrict far, int32_t samples,
                     uint8_t* __restrict out)
{
    int32_t thisSum = near[0] * 3 + far[0];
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
    int32_t lastSum = near[start - 1] * 3 + far[start - 1];
    thisSum = near[start] * 3 + far[start];
    for (int32_t i = start; i < samples - 1; ++i) {
        nextSum = near[i + 1] * 3 + far[i + 1];
        out[2 * i] = uint8_t((thisSum * 3 + lastSum + 8) >> 4);
        out[2 * i + 1] = uint8_t((thisSum * 3 + nextSum + 7) >> 4);
        lastSum = thisSum;
        thisSum = nextSum;
    }
    int32_t last = samples - 1;
    out[2 * last] = uint8_t((thisSum * 3 + lastSum + 8) >> 4);
    out[2 * last + 1] = uint8_t((thisSum * 4 + 7) >> 4);
}

#ifdef VN_JPEG_SSE2
// (a * first + b * second + add) >> 16 in each of the eight lanes.
__attribute__((target("sse2"))) inline __m128i product(__m128i a, __m128i b, __m128i factor, __m128i add)
{
    __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), factor), add), 16);
    __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), factor), add), 16);
    return _mm_packs_epi32(low, high);
}

// Four pixels of red, green, blue and a zero byte each as twelve bytes of
// red, green and blue.
__attribute__((target("sse2"))) inline void storeTriples(__m128i pixels, uint8_t* out)
{
    const __m128i evenPixels = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i oddPixels = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    // Each half: its two pixels in its low six bytes.
    __m128i halves = _mm_or_si128(_mm_and_si128(pixels, evenPixels), _mm_srli_epi64(_mm_and_si128(pixels, oddPixels), 8));
    __m128i low = _mm_and_si128(halves, _mm_set_epi32(0, 0, 0x0000FFFF, -1));
    __m128i high = _mm_srli_si128(_mm_and_si128(halves, _mm_set_epi32(0x0000FFFF, -1, 0, 0)), 2);
    __m128i packed = _mm_or_si128(low, high);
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
    const __m128i redFactor = pairOf(26345, 16384);    // 91881 - 65536, and 2 * 16384 = the half
    const __m128i blueFactor = pairOf(-14942, 16384);  // 116130 - 2 * 65536
    const __m128i greenFactor = pairOf(-22554, 18734); // -46802 + 65536 for Cr
    const __m128i half = _mm_set1_epi32(kHalf);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i luma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)), zero);
        __m128i blue = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x)), zero), centre);
        __m128i red = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x)), zero), centre);
        __m128i r = _mm_add_epi16(_mm_add_epi16(luma, red), product(red, twos, redFactor, zero));
        __m128i b = _mm_add_epi16(_mm_add_epi16(luma, _mm_add_epi16(blue, blue)), product(blue, twos, blueFactor, zero));
        __m128i g = _mm_add_epi16(_mm_sub_epi16(luma, red), product(blue, red, greenFactor, half));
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
    const uint8_t* clamp = tables.clamp + ColourTables::kClampOffset;
    int32_t done = 0;
#ifdef VN_JPEG_SSE2
    if (haveSse2())
        done = toRgbSse2(y, cb, cr, out, width);
#endif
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
        out[0] = uint8_t(255 - clamp[luma + tables.redFromCr[red]]);
        out[1] = uint8_t(255 - clamp[luma + ((tables.greenFromCb[blue] + tables.greenFromCr[red]) >> 16)]);
        out[2] = uint8_t(255 - clamp[luma + tables.blueFromCb[blue]]);
        out[3] = k[x];
        out += 4;
    }
}

}  // namespace

void JpegDecodingStream::makeRow()
{
    const uint8_t* lines[kMaxComponents] = {};
    for (int32_t c = 0; c < componentCount; ++c) {
        JpegComponent& component = components[c];
        const int32_t factorH = maxH / component.h;
        const int32_t factorV = maxV / component.v;
        const int32_t linesPerRow = component.v * 8;
        const int32_t base = mcuRow * linesPerRow;
        auto line = [&](int32_t index) -> const uint8_t* {
            if (index > component.downsampledHeight - 1)
                index = component.downsampledHeight - 1;
            if (index < 0)
                index = 0;
            if (index < base)
                return component.above;
            if (index < base + linesPerRow)
                return component.current + size_t(index - base) * size_t(component.planeWidth);
            if (nextReady)
                return component.next;
            return component.current + size_t(linesPerRow - 1) * size_t(component.planeWidth);
        };
        const int32_t index = outputRow / factorV;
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
        for (int32_t x = 0; x < width; ++x)
            out[x] = in[x / factorH];
    }

    uint8_t* out = row;
    if (componentCount == 1) {
        std::memcpy(out, lines[0], size_t(width));
    } else if (transform && componentCount == 3) {
        toRgb(lines[0], lines[1], lines[2], out, width);
    } else if (transform) {
        toCmyk(lines[0], lines[1], lines[2], lines[3], out, width);
    } else {
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < componentCount; ++c)
                *out++ = lines[c][x];
    }
}

void JpegDecodingStream::finish()
{
    if (pendingMarker < 0)
        nextMarker();
}

bool JpegDecodingStream::refill()
{
    if (ended)
        return false;
    if (!started) {
        start();
        if (ended)
            return false;
    }
    if (outputRow >= height) {
        finish();
        ended = 1;
        return false;
    }
    const int32_t mcuHeight = 8 * maxV;
    if (outputRow >= (mcuRow + 1) * mcuHeight) {
        if (!nextReady) {
            ended = 1;
            return false;
        }
        for (int32_t c = 0; c < componentCount; ++c) {
            JpegComponent& component = components[c];
            std::memcpy(component.above, component.current + size_t(component.v * 8 - 1) * size_t(component.planeWidth),
                        size_t(component.planeWidth));
            uint8_t* swap = component.current;
            component.current = component.next;
            component.next = swap;
        }
        ++mcuRow;
        nextReady = 0;
    }
    if (!nextReady && !nextFailed && mcuRow + 1 < mcuRows) {
        if (decodeMcuRow())
            nextReady = 1;
        else
            nextFailed = 1;
    }
    makeRow();
    ++outputRow;
    rowPos = 0;
    return true;
}

int32_t JpegDecodingStream::peekByte()
{
    if (rowPos >= rowLength && !refill())
        return -1;
    return row[rowPos];
}

int32_t JpegDecodingStream::readByte()
{
    if (rowPos >= rowLength && !refill())
        return -1;
    return row[rowPos++];
}

int32_t JpegDecodingStream::readBytes(uint8_t* buffer, int32_t size)
{
    int32_t count = 0;
    while (count < size) {
        if (rowPos >= rowLength && !refill())
            break;
        int32_t run = rowLength - rowPos;
        if (run > size - count)
            run = size - count;
        std::memcpy(buffer + count, row + rowPos, size_t(run));
        rowPos += run;
        count += run;
    }
    return count;
}

PdfString* JpegDecodingStream::psFilterText(const char* indent)
{
    return chainFilterText(indent, "<< >> /DCTDecode filter\n");
}

bool JpegDecodingStream::encodedIsBinary(bool) { return source->encodedIsBinary(true); }

}  // namespace vn
