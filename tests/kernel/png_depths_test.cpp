// The kernel's PNG writer keeps every depth the display device delivers:
// read back, each pixel has its colour again, and the file has the expected
// kind of image.
#include "support/filter_library.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

struct DepthCase {
    const char* name;
    int32_t bits;
    int colours;        // palette entries set from colourOf; 0 keeps the grey ramp
    bool whiteFirst;    // 1 bit: index 0 white, 1 black
    int depth;          // bit depth and colour type of the written file
    int colourType;     // 0 grey, 2 RGB, 3 palette
};

vnk::BitmapColour colourOf(int i) { return vnk::BitmapColour{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5), 0}; }

TEST(PngDepths, EveryDeliveredDepthReadsBack)
{
    const DepthCase cases[] = {
        {"1 bit, black first", 1, 0, false, 1, 0},
        {"1 bit, white first", 1, 0, true, 1, 0},
        {"1 bit, two colours", 1, 2, false, 1, 3},
        {"4 bits", 4, 16, false, 4, 3},
        {"8 bits, 96 colours", 8, 96, false, 8, 3},
        {"16 bits", 16, 0, false, 8, 2},
        {"24 bits", 24, 0, false, 8, 2},
        {"32 bits", 32, 0, false, 8, 2},
    };
    TempDir tmp;
    for (const DepthCase& c : cases) {
        BitmapHolder bitmap(vnk::createBitmap(37, 11, c.bits, vnk::kRowOrderBottomUp, 96, 96));
        ASSERT_NE(bitmap.get(), nullptr) << c.name;
        if (c.whiteFirst) {
            bitmap->colours[0] = vnk::BitmapColour{255, 255, 255, 0};
            bitmap->colours[1] = vnk::BitmapColour{0, 0, 0, 0};
        }
        for (int i = 0; i < c.colours; ++i)
            bitmap->colours[i] = colourOf(i);
        if (c.colours)
            bitmap->colourCount = c.colours;
        const uint32_t limit = c.colours ? uint32_t(c.colours) : c.bits <= 8 ? 1u << c.bits : 0xFFFFFFFFu;
        for (int32_t y = 0; y < 11; ++y)
            for (int32_t x = 0; x < 37; ++x)
                vnk::setPixelValue(bitmap.get(), x, y, (uint32_t(x) * 2654435761u + uint32_t(y) * 40503u) % limit);
        std::string png = tmp.file("depth.png");
        ASSERT_EQ(vnk::writePngFile(png.c_str(), bitmap.get()), 1) << c.name;
        std::string bytes = readFile(png);
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(uint8_t(bytes[24]), c.depth) << c.name;
        EXPECT_EQ(uint8_t(bytes[25]), c.colourType) << c.name;
        vnk::Bitmap* read = nullptr;
        ASSERT_EQ(vnk::readPngFile(png.c_str(), vnk::kRowOrderTopDown, &read), 1) << c.name;
        BitmapHolder back(read);
        int32_t differing = 0;
        for (int32_t y = 0; y < 11; ++y) {
            for (int32_t x = 0; x < 37; ++x) {
                vnk::BitmapColour a = vnk::pixelColour(bitmap.get(), x, vnk::storedRowFromTop(&bitmap->header, y));
                vnk::BitmapColour b = vnk::pixelColour(back.get(), x, y);
                differing += a.red != b.red || a.green != b.green || a.blue != b.blue;
            }
        }
        EXPECT_EQ(differing, 0) << c.name;
    }
}

}  // namespace
}  // namespace vn::test
