// Reducing 24-bit rows to the native 4- and 8-bit palettes: the nearest
// entry as a search of the whole palette finds it, flat palette colours
// kept exactly, other colours kept as the mean of their area, and 4-bit
// indexes packed with the left pixel in the high half.
#include "interp/display_device.h"
#include "interp/palette_reduction.h"

#include <gtest/gtest.h>

#include <vector>

namespace vn::test {
namespace {

// The two formats differ in nothing but their depth flag, so comparing format with kNative8 is
// enough to choose the entry count and the unpacking in the tests below.
constexpr uint32_t kNative8 = kDisplayColoursNative | kDisplayDepth8 | kDisplayLittleEndian | kDisplayBottomFirst;
constexpr uint32_t kNative4 = kDisplayColoursNative | kDisplayDepth4 | kDisplayLittleEndian | kDisplayBottomFirst;

// The distance is left squared, which orders entries the same way without a root. The largest
// value is 3 * 255 * 255 = 195075, well inside int32_t.
int32_t distanceTo(uint32_t format, uint32_t index, int32_t r, int32_t g, int32_t b)
{
    uint8_t pr, pg, pb;
    displayPaletteEntry(format, index, &pr, &pg, &pb);
    return (r - pr) * (r - pr) + (g - pg) * (g - pg) + (b - pb) * (b - pb);
}

TEST(PaletteReduction, NearestEntryIsTheNearestOfThePalette)
{
    // The 8-bit native palette is searched over 96 entries and the 4-bit one over 16; an index at
    // or past that count is wrong even though the pixel could hold it.
    for (uint32_t format : {kNative8, kNative4}) {
        const uint32_t count = format == kNative8 ? 96 : 16;
        // Misses are counted and checked once a format, because the steps of 3, 5 and 7 visit 86 *
        // 52 * 37 = 165464 colours and a failure message for each would bury the result.
        int32_t wrong = 0;
        for (int32_t r = 0; r < 256; r += 3) {
            for (int32_t g = 0; g < 256; g += 5) {
                for (int32_t b = 0; b < 256; b += 7) {
                    int32_t best = INT32_MAX;
                    for (uint32_t i = 0; i < count; ++i)
                        best = std::min(best, distanceTo(format, i, r, g, b));
                    uint32_t index = nearestPaletteIndex(format, r, g, b);
                    // Distances are compared, not indexes, so when two entries are equally near
                    // either answer passes. The range check comes first so that
                    // displayPaletteEntry is not asked for an entry past the palette.
                    wrong += index >= count || distanceTo(format, index, r, g, b) != best;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << (format == kNative8 ? "8 bits" : "4 bits");
    }
}

// Reduces a width x height area of one colour; answers the indexes, one a
// pixel.
std::vector<uint32_t> reduceFlat(uint32_t format, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    PaletteReduction reduction;
    // EXPECT is used because ASSERT can only return from a function without a result.
    EXPECT_TRUE(startPaletteReduction(&reduction, format, width));
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    // One byte a pixel is enough for both depths; 4-bit output fills only the first half.
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
        // Input rows hold blue, green, red, the reverse of the parameter order.
        row[size_t(x) * 3] = b;
        row[size_t(x) * 3 + 1] = g;
        row[size_t(x) * 3 + 2] = r;
    }
    std::vector<uint32_t> pixels;
    // The same input row goes in for each line and one reduction serves the whole area, so
    // whatever it carries from row to row is part of what the mean measures.
    for (int32_t y = 0; y < height; ++y) {
        reduceRow(&reduction, row.data(), indexes.data());
        // At 4 bits pixels 2n and 2n + 1 share byte n: from 0xFC, x = 0 shifts by 4 and gives 15,
        // x = 1 shifts by 0 and gives 12.
        for (int32_t x = 0; x < width; ++x)
            pixels.push_back(format == kNative8 ? indexes[size_t(x)]
                                                : (indexes[size_t(x / 2)] >> (x % 2 ? 0 : 4)) & 0x0F);
    }
    endPaletteReduction(&reduction);
    return pixels;
}

TEST(PaletteReduction, AreasKeepTheirColour)
{
    struct Case {
        uint32_t format;
        uint8_t r, g, b;
        // Set when the colour is an entry of the palette for this format; it adds the demand that
        // all pixels get one index.
        bool inPalette;
    };
    const Case cases[] = {
        {kNative8, 255, 255, 255, true}, {kNative8, 0, 0, 0, true},       {kNative8, 85, 170, 255, true},
        {kNative8, 107, 107, 107, true}, {kNative8, 168, 176, 192, false}, {kNative8, 204, 120, 61, false},
        {kNative8, 51, 51, 51, false},   {kNative4, 255, 0, 0, true},      {kNative4, 170, 170, 170, true},
        {kNative4, 128, 128, 128, false}, {kNative4, 200, 120, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        std::vector<uint32_t> pixels = reduceFlat(c.format, 128, 64, c.r, c.g, c.b);
        // The mean is taken over 128 * 64 = 8192 pixels, so the tolerance of 1.5 allows each
        // channel's sum to be off by at most 12288.
        double sum[3] = {0, 0, 0};
        bool flat = true;
        for (uint32_t index : pixels) {
            uint8_t rgb[3];
            displayPaletteEntry(c.format, index, &rgb[0], &rgb[1], &rgb[2]);
            for (int k = 0; k < 3; ++k)
                sum[k] += rgb[k];
            flat = flat && index == pixels[0];
        }
        // For other colours only the mean is checked, which leaves the pattern of indexes free to
        // change.
        if (c.inPalette) {
            EXPECT_TRUE(flat) << "a palette colour stays one entry";
        }
        const uint8_t wanted[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sum[k] / double(pixels.size()), wanted[k], 1.5) << "channel " << k;
    }
}

TEST(PaletteReduction, FourBitIndexesPackLeftPixelHigh)
{
    PaletteReduction reduction;
    ASSERT_TRUE(startPaletteReduction(&reduction, kNative4, 3));
    // White, pure red, black: entries 15, 12 and 0.
    const uint8_t row[9] = {255, 255, 255, 0, 0, 255, 0, 0, 0};
    // Three pixels need two bytes. The 0xAA filler shows a byte that was not written, and also
    // that the unused low half of the last byte has to come out as 0.
    uint8_t indexes[2] = {0xAA, 0xAA};
    reduceRow(&reduction, row, indexes);
    EXPECT_EQ(indexes[0], 0xFC);
    EXPECT_EQ(indexes[1], 0x00);
    endPaletteReduction(&reduction);

    // A refused start is not followed by endPaletteReduction. The second call has a valid format,
    // so the width of 0 is what refuses it.
    EXPECT_FALSE(startPaletteReduction(&reduction, kNative8 & ~kDisplayColoursNative, 3)) << "no palette format";
    EXPECT_FALSE(startPaletteReduction(&reduction, kNative8, 0));
}

}  // namespace
}  // namespace vn::test
