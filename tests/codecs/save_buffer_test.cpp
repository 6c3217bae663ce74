// libvncmp.so's fltSaveBuffer as the writer calls it: the 40-byte header, the
// staged rows in either row order, the sub-sampling of each format number,
// the quality factor, and the answer when the output does not fit. libjpeg
// decodes what it made.
#include "support/filter_library.h"
#include "support/peer_codings.h"

#include "vnpdf/codecs.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace vn::test {
namespace {

// The handle is opened on the first call, kept in a static and not closed here, so the procedure's
// address stays usable through the run. The answer is null when the library or its symbol can't be
// found, and callers that go on to call it need it non-null.
SaveBufferProcedure saveBuffer()
{
    static void* library = dlopen((std::string(VN_BUILD_DIR "/") + kJpegLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<SaveBufferProcedure>(dlsym(library, kSaveBufferName)) : nullptr;
}

struct Staged {
    int32_t width, height, bits;
    // Bytes from one row to the next, padding included; it can exceed width * bits / 8.
    uint32_t stride;
    std::vector<uint8_t> rows;  // top row first
};

// Builds gradients that JPEG codes with little loss, so that the error limits in the tests can be
// tight. Samples stay between 20 and 229, which leaves room for the grain texturedRows adds
// without wrapping past 0 or 255. Depths are 8 or 24: the pixel step is bits / 8 bytes.
Staged smoothRows(int32_t width, int32_t height, int32_t bits)
{
    // Rows are padded to a multiple of 4 bytes: 77 pixels of 24 bits are 1848 bits, rounded up to
    // 58 words, so the stride is 232 bytes for 231 bytes of samples.
    Staged s{width, height, bits, ((uint32_t(width) * uint32_t(bits) + 31) / 32) * 4, {}};
    // Ten zero rows follow the picture; height doesn't count them.
    s.rows.assign(size_t(s.stride) * size_t(height + 10), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = s.rows.data() + size_t(y) * s.stride + size_t(x) * size_t(bits / 8);
            p[0] = uint8_t(30 + 200 * x / width);
            if (bits == 24) {
                p[1] = uint8_t(20 + 180 * y / height);
                p[2] = uint8_t(128 + 100 * std::sin(x * 0.05 + y * 0.03));
            }
        }
    return s;
}

// The smooth rows with a grain of up to 8 levels in every sample, whose data
// is many times longer.
Staged texturedRows(int32_t width, int32_t height, int32_t bits)
{
    Staged s = smoothRows(width, height, bits);
    uint32_t state = 2463534242u;
    for (int32_t y = 0; y < height; ++y)
        for (size_t i = 0; i < size_t(width) * size_t(bits / 8); ++i) {
            uint8_t& sample = s.rows[size_t(y) * s.stride + i];
            // The remainder runs from 0 to 16, so the change runs from -8 to 8. Padding bytes are
            // left at zero because i stops at the last sample.
            sample = uint8_t(sample + nextRandom(state) % 17 - 8);
        }
    return s;
}

// Fields are written byte by byte, lowest byte first, whatever the host's order, and those not set
// here stay zero. A negative height keeps its two's complement bits: -41 is stored as D7 FF FF FF.
std::vector<uint8_t> header(int32_t width, int32_t height, int32_t bits)
{
    std::vector<uint8_t> h(kBufferHeaderSize, 0);
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            h[at + size_t(b)] = uint8_t(value >> (8 * b));
    };
    put(0, kBufferHeaderSize, 4);
    put(kBufferHeaderWidthAt, uint32_t(width), 4);
    put(kBufferHeaderHeightAt, uint32_t(height), 4);
    put(kBufferHeaderBitsPerPixelAt, uint32_t(bits), 2);
    return h;
}

// Codes the staged rows in the wanted row order and leaves exactly the coded bytes in out, or
// nothing after a refusal. A capacity of 0 means room for twice the raw rows: 64 x 64 at 24 bits
// has a stride of 192, so 24576 bytes.
int32_t code(const Staged& s, bool topDown, int32_t quality, int32_t format, std::vector<uint8_t>* out,
             uint32_t capacity = 0)
{
    std::vector<uint8_t> rows = s.rows;
    // Row y moves to height - 1 - y, so of 30 rows the top one lands at index 29. The picture
    // stays the same; only its storage and the sign of the header's height change.
    if (!topDown)  // bottom row stored first
        for (int32_t y = 0; y < s.height; ++y)
            std::copy_n(s.rows.begin() + long(y) * s.stride, s.stride,
                        rows.begin() + long(s.height - 1 - y) * s.stride);
    std::vector<uint8_t> h = header(s.width, topDown ? -s.height : s.height, s.bits);
    // Goes in as the room in out and comes back as the length of the data, which the resize below
    // relies on.
    uint32_t size = capacity ? capacity : s.stride * uint32_t(s.height) * 2;
    out->assign(size, 0);
    int32_t result = saveBuffer()(rows.data(), h.data(), out->data(), &size, quality, 0, format, 0, 0);
    out->resize(result == kSuccess ? size : 0);
    return result;
}

LibjpegDecoded decode(const std::vector<uint8_t>& jpeg)
{
    // Built from the iterator pair, since JPEG data holds zero bytes that would end a C string.
    return libjpegDecoded(std::string(jpeg.begin(), jpeg.end()));
}

// Mean absolute difference per sample, in levels of 0 to 255. The decoded picture must have the
// staged width, height and bytes per pixel, because its rows are indexed by those, without
// padding, while the staged rows step by their stride.
double meanError(const Staged& s, const LibjpegDecoded& d)
{
    double total = 0;
    size_t bytesPerPixel = size_t(s.bits / 8);
    for (int32_t y = 0; y < s.height; ++y)
        for (size_t i = 0; i < size_t(s.width) * bytesPerPixel; ++i)
            total += std::abs(int(s.rows[size_t(y) * s.stride + i]) -
                              int(uint8_t(d.pixels[size_t(y) * size_t(s.width) * bytesPerPixel + i])));
    return total / (double(s.width) * s.height * double(bytesPerPixel));
}

// 77 x 41 is a multiple of neither 8 nor 16, so the picture ends inside a coding block in both
// directions and its exact size must still come back.
TEST(SaveBuffer, FormatNumbersChooseTheSubsampling)
{
    ASSERT_NE(saveBuffer(), nullptr);
    struct Case {
        int32_t format;
        int32_t bits;
        int components, h, v;
    };
    // With a single grey component there is no chroma to sub-sample, so the 4:2:0 number is
    // expected to give 1 x 1 at 8 bits.
    const Case cases[] = {
        {kCodedJpeg444, 24, 3, 1, 1}, {kCodedJpeg422, 24, 3, 2, 1}, {kCodedJpeg420, 24, 3, 2, 2},
        {kCodedJpeg444, 8, 1, 1, 1},  {kCodedJpeg420, 8, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Staged s = smoothRows(77, 41, c.bits);
        std::vector<uint8_t> jpeg;
        ASSERT_EQ(code(s, true, 2, c.format, &jpeg), kSuccess);
        LibjpegDecoded d = decode(jpeg);
        EXPECT_EQ(d.components, c.components) << c.format;
        EXPECT_EQ(d.hSampling, c.h) << c.format;
        EXPECT_EQ(d.vSampling, c.v) << c.format;
        EXPECT_EQ(d.width, 77);
        EXPECT_EQ(d.height, 41);
        EXPECT_LT(meanError(s, d), 1.5) << c.format;
    }
}

// The second channel changes from top to bottom, so a coder that ignored the sign of the height
// would code one of the two pictures upside down and the streams would differ.
TEST(SaveBuffer, RowOrderOfTheHeaderIsHonoured)
{
    Staged s = smoothRows(50, 30, 24);
    std::vector<uint8_t> topDown, bottomUp;
    ASSERT_EQ(code(s, true, 2, kCodedJpeg444, &topDown), kSuccess);
    ASSERT_EQ(code(s, false, 2, kCodedJpeg444, &bottomUp), kSuccess);
    EXPECT_EQ(topDown, bottomUp);
}

TEST(SaveBuffer, LargerFactorsCompressMore)
{
    Staged s = smoothRows(160, 120, 24);
    // Starting values that the first factor passes whatever its size and error; from then on each
    // factor must give strictly less data and a strictly larger error than the one before.
    size_t previous = SIZE_MAX;
    double previousError = -1;
    for (int32_t factor : {2, 20, 60, 120, 255}) {
        std::vector<uint8_t> jpeg;
        ASSERT_EQ(code(s, true, factor, kCodedJpeg444, &jpeg), kSuccess);
        double error = meanError(s, decode(jpeg));
        EXPECT_LT(jpeg.size(), previous) << factor;
        EXPECT_GT(error, previousError) << factor;
        previous = jpeg.size();
        previousError = error;
    }
}

// Pins the limit to the byte: one byte less than the stream needs is refused, its exact length is
// enough and gives the same stream.
TEST(SaveBuffer, OutputThatDoesNotFitIsRefused)
{
    Staged s = smoothRows(64, 64, 24);
    std::vector<uint8_t> whole;
    ASSERT_EQ(code(s, true, 2, kCodedJpeg444, &whole), kSuccess);
    std::vector<uint8_t> cut;
    EXPECT_EQ(code(s, true, 2, kCodedJpeg444, &cut, uint32_t(whole.size() - 1)), kErrorInvalidRequest);
    EXPECT_EQ(code(s, true, 2, kCodedJpeg444, &cut, uint32_t(whole.size())), kSuccess);
    EXPECT_EQ(cut, whole);
    // Headers that describe no picture the coder takes.
    uint32_t size = 1000;
    std::vector<uint8_t> out(size);
    for (int32_t bits : {1, 4, 16, 32}) {
        std::vector<uint8_t> h = header(64, 64, bits);
        EXPECT_EQ(saveBuffer()(s.rows.data(), h.data(), out.data(), &size, 2, 0, kCodedJpeg444, 0, 0),
                  kErrorInvalidRequest);
    }
    std::vector<uint8_t> h = header(64, 64, 24);
    EXPECT_EQ(saveBuffer()(s.rows.data(), h.data(), out.data(), &size, 2, 0, 99, 0, 0), kErrorInvalidRequest);
}

// The coder hands libjpeg windows of 64 KiB, fewer bytes in the last one
// before the room ends. Data that spans several windows comes out whole in
// every room from its own length up, the same stream in each; a room a byte
// short, or ending on or inside any window before, is refused.
TEST(SaveBuffer, EveryRoomFromTheDataLengthUpHoldsTheWholeStream)
{
    constexpr uint32_t kWindow = 64 * 1024;
    for (int32_t bits : {24, 8}) {
        SCOPED_TRACE(bits);
        // Both widths fill whole 4-byte words, with strides of 1920 and 1200 bytes, so these rows
        // have no padding.
        Staged s = texturedRows(bits == 24 ? 640 : 1200, 400, bits);
        std::vector<uint8_t> whole;
        ASSERT_EQ(code(s, true, 2, kCodedJpeg444, &whole), kSuccess);
        const uint32_t length = uint32_t(whole.size());
        // The refused rooms below go up to three windows, so they are short only if the data is
        // longer than that.
        ASSERT_GT(length, 3 * kWindow);
        LibjpegDecoded d = decode(whole);
        // libjpeg can get through damaged data with just a warning, so bytes lost or repeated
        // between windows might otherwise pass as a decoded picture.
        EXPECT_TRUE(d.complete);
        EXPECT_EQ(d.warnings, 0);
        ASSERT_EQ(d.width, s.width);
        ASSERT_EQ(d.height, s.height);
        EXPECT_LT(meanError(s, d), 2.0);
        std::vector<uint8_t> again;
        for (uint32_t room : {kWindow - 1, kWindow, kWindow + 1, 2 * kWindow, 3 * kWindow, length - 1})
            EXPECT_EQ(code(s, true, 2, kCodedJpeg444, &again, room), kErrorInvalidRequest) << room;
        // The last room is the next window boundary above the length: for 200000 bytes, 200000 /
        // 65536 is 3, so the room is 4 windows or 262144 bytes.
        for (uint32_t room : {length, length + 1, length + 17, (length / kWindow + 1) * kWindow}) {
            ASSERT_EQ(code(s, true, 2, kCodedJpeg444, &again, room), kSuccess) << room;
            EXPECT_TRUE(again == whole) << room;
        }
    }
}

}  // namespace
}  // namespace vn::test
