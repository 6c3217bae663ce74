// Rows as the kernel keeps them: the bits after a row's last pixel and the
// padding up to bytesPerLine arrive as zero, so that two loads of one page
// give bitmaps equal to the byte.
#include "support/render_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vn::test {
namespace {

// A page 37 points wide: at 72 dpi, 37 pixels, which leaves 3 unused bits in
// the last byte of a 1-bit row and padding after both kinds of row.
const char kOddWidthEps[] =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 0 0 37 21\n"
    "%%EndComments\n"
    "0 setgray 0 0 37 21 rectfill\n"
    "1 setgray 3 3 12 9 rectfill\n"
    "0.3 0.6 0.9 setrgbcolor 20 5 10 10 rectfill\n"
    "showpage\n"
    "%%EOF\n";

// The first row byte, bit by bit, in which bytes or bits are padding, and
// whether any of them is set.
std::string setPadding(const vnk::Bitmap* bitmap)
{
    const int64_t bits = int64_t(bitmap->header.bitsPerPixel) * bitmap->header.width;
    for (int32_t r = 0; r < bitmap->header.height; ++r) {
        const uint8_t* row = vnk::bitmapRow(bitmap, r);
        for (int64_t bit = bits; bit < int64_t(bitmap->header.bytesPerLine) * 8; ++bit)
            if (row[bit / 8] & (0x80 >> (bit % 8)))
                return "row " + std::to_string(r) + " bit " + std::to_string(bit);
    }
    return "";
}

TEST(RowPadding, TwoLoadsGiveEqualBytesWithZeroPadding)
{
    TempDir tmp;
    const std::string page = tmp.write("odd.eps", kOddWidthEps);
    for (int32_t bitsPerPixel : {1, 24}) {
        PageRequest request;
        request.file = page;
        request.bitsPerPixel = bitsPerPixel;
        FilterPage first = renderThroughFilter(request);
        FilterPage second = renderThroughFilter(request);
        ASSERT_EQ(first.loadResult, 1) << bitsPerPixel;
        ASSERT_EQ(second.loadResult, 1) << bitsPerPixel;
        const vnk::Bitmap* a = first.bitmap;
        const vnk::Bitmap* b = second.bitmap;
        ASSERT_EQ(a->header.width, 37) << bitsPerPixel;
        ASSERT_EQ(a->header.bitsPerPixel, bitsPerPixel);
        ASSERT_GT(int64_t(a->header.bytesPerLine) * 8, int64_t(bitsPerPixel) * 37) << "rows with padding";
        EXPECT_EQ(setPadding(a), "") << bitsPerPixel << " bits: padding must be zero";
        EXPECT_EQ(setPadding(b), "") << bitsPerPixel << " bits: padding must be zero";
        bool same = a->header.height == b->header.height && a->header.bytesPerLine == b->header.bytesPerLine;
        for (int32_t r = 0; same && r < a->header.height; ++r)
            same = std::memcmp(vnk::bitmapRow(a, r), vnk::bitmapRow(b, r), size_t(a->header.bytesPerLine)) == 0;
        EXPECT_TRUE(same) << bitsPerPixel << " bits: two loads differ";
    }
}

}  // namespace
}  // namespace vn::test
