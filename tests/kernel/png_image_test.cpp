// PNG files: bitmaps written by the kernel decoded by libpng's own simplified
// reader, PNG files made by Ghostscript read into bitmaps, and the failures.
#include "kernel_fixtures.h"
#include "support/png_files.h"
#include "support/temp_dir.h"

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vnk;
using vnk::test::BitmapPtr;
using vnk::test::rgb;
using vnk::test::sameColour;
using vn::test::TempDir;
using vn::test::announcedPng;
using vn::test::writeWithLibpng;

// Plays the kernel's PNG writer and reader against libpng and Ghostscript. Bitmaps written by the
// kernel are decoded by libpng and also read back by the kernel, while files from the other two
// are read into bitmaps and compared with colours known or computed here. Picture rows go through
// storedRowFromTop wherever the stored order may differ, so the same expectations serve top-down
// and bottom-up bitmaps. Bitmaps that a read returns are handed to a BitmapPtr or freed by hand.
// The last tests cover announced sizes, the caps and the negative result codes.
const std::string kData = std::string(VN_TEST_DATA_DIR) + "/png_reader/";

// A PNG file decoded to 8-bit RGB by libpng, with its header's bit depth and
// colour type.
struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = -1;
    std::vector<uint8_t> rgb;
    BitmapColour at(uint32_t x, uint32_t y) const
    {
        // Rows follow each other without padding, as decodeWithLibpng asks for the smallest
        // stride. In a picture 7 wide, pixel (2, 1) starts at byte (1 * 7 + 2) * 3 = 27.
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return vnk::test::rgb(p[0], p[1], p[2]);
    }
};

// Returns false when the file is too short or libpng rejects it. The output may be partly filled
// by then, so callers assert the result before they look at it.
bool decodeWithLibpng(const std::string& path, Decoded* out)
{
    std::string bytes = vn::test::readFile(path);
    // The signature takes 8 bytes, the length and type of IHDR 8 more, and width and height
    // another 8, which puts the bit depth at byte 24 and the colour type at byte 25. They are
    // taken from the raw bytes because the simplified reader reports its own output format
    // instead.
    if (bytes.size() < 26)
        return false;
    out->bitDepth = uint8_t(bytes[24]);
    out->colourType = uint8_t(bytes[25]);
    png_image image;
    // libpng expects this structure zeroed, with the version set, before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    // The format has to be chosen between the begin and finish calls. It makes libpng convert any
    // depth or palette to 8-bit RGB, and PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGB;
    out->width = image.width;
    out->height = image.height;
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    // A stride of 0 stands for tightly packed rows, which is what Decoded::at counts on.
    bool ok = png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A 7 x 3 picture with a pixel pattern of the depth and, at 8 or fewer bits, a
// palette of distinct colours.
BitmapPtr patterned(int32_t bitsPerPixel, int32_t rowOrder)
{
    // Seven pixels end a row in the middle of a byte at 1, 2 and 4 bits, which tests the handling
    // of the last byte. The two resolutions differ so that swapping them would show.
    BitmapPtr bitmap(createBitmap(7, 3, bitsPerPixel, rowOrder, 300, 150));
    if (bitsPerPixel <= 8) {
        // The green value 255 - i is different for each index, so a wrong index shows up as a
        // wrong colour.
        for (int32_t i = 0; i < (1 << bitsPerPixel); ++i)
            bitmap->colours[i] = rgb(uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11 + 5));
    }
    // Limits values to the bits set here for the depth: 15 at 4 bits, for example. At 16 bits the
    // top bit stays 0, and at 32 bits the top byte does.
    uint32_t mask = bitsPerPixel >= 24 ? 0xFFFFFF : bitsPerPixel == 16 ? 0x7FFF : (1u << bitsPerPixel) - 1;
    // Here y counts stored rows, not picture rows, so the same call gives a vertically flipped
    // picture in the other row order. Both multipliers are odd, so at 1 bit the value is (x + y)
    // mod 2, a checkerboard.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 7; ++x)
            setPixelValue(bitmap.get(), x, y, uint32_t(x * 0x9E3779B1u + y * 0x85EBCA77u) & mask);
    return bitmap;
}

struct RoundTripCase {
    int32_t bitsPerPixel;
    int32_t rowOrder;
};

class PngRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Checks one file twice. libpng's decoding comes first, because a mistake shared by the kernel's
// writer and reader would cancel out in a round trip through the kernel alone.
TEST_P(PngRoundTripTest, WrittenFilesDecodeToTheSamePicture)
{
    const RoundTripCase& c = GetParam();
    TempDir tmp;
    std::string path = tmp.file("picture.png");
    BitmapPtr picture = patterned(c.bitsPerPixel, c.rowOrder);
    ASSERT_EQ(writePngFile(path.c_str(), picture.get()), 1);

    Decoded decoded;
    ASSERT_TRUE(decodeWithLibpng(path, &decoded));
    ASSERT_EQ(decoded.width, 7u);
    ASSERT_EQ(decoded.height, 3u);
    if (c.bitsPerPixel <= 8) {
        // The patterned palettes are not grey, so a palette file is expected even at 1 bit, where
        // the entries are (0, 255, 5) and (37, 254, 16). The pixel depth carries over unchanged.
        EXPECT_EQ(decoded.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(decoded.bitDepth, c.bitsPerPixel);
    } else {
        // Bitmaps of 16, 24 and 32 bits share one file format, 8-bit RGB, so the file does not
        // tell which of them it came from.
        EXPECT_EQ(decoded.colourType, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(decoded.bitDepth, 8);
    }
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            ASSERT_TRUE(sameColour(decoded.at(x, y),
                                   pixelColour(picture.get(), int32_t(x), storedRowFromTop(&picture->header, int32_t(y)))))
                << "pixel " << x << "," << y;

    // Read back by the kernel: same depth (16 and 32 bits come back as 24),
    // same colours, the resolution kept.
    Bitmap* raw = nullptr;
    // The result is bottom-up whatever the source was, so the top-down cases change their row
    // order on the way.
    ASSERT_EQ(readPngFile(path.c_str(), kRowOrderBottomUp, &raw), 1);
    BitmapPtr back(raw);
    EXPECT_EQ(back->header.bitsPerPixel, c.bitsPerPixel <= 8 ? c.bitsPerPixel : 24);
    // PNG stores resolution per metre. 300 per inch becomes 11811 per metre, which is 299.9994 per
    // inch again, so cutting off the fraction instead of rounding would give 299.
    EXPECT_EQ(back->header.xResolution, 300);
    EXPECT_EQ(back->header.yResolution, 150);
    EXPECT_EQ(back->header.rowOrder, kRowOrderBottomUp);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            int32_t original = storedRowFromTop(&picture->header, y);
            int32_t read = storedRowFromTop(&back->header, y);
            ASSERT_TRUE(sameColour(pixelColour(back.get(), x, read), pixelColour(picture.get(), x, original)));
            // A reader that reordered the palette and the pixels together would still pass the
            // colour comparison, so the raw indexes are compared as well.
            if (c.bitsPerPixel <= 8) {
                ASSERT_EQ(pixelValue(back.get(), x, read), pixelValue(picture.get(), x, original)) << "same indexes";
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Depths, PngRoundTripTest,
                         ::testing::Values(RoundTripCase{1, kRowOrderTopDown}, RoundTripCase{2, kRowOrderBottomUp},
                                           RoundTripCase{4, kRowOrderTopDown}, RoundTripCase{8, kRowOrderBottomUp},
                                           RoundTripCase{16, kRowOrderTopDown}, RoundTripCase{24, kRowOrderBottomUp},
                                           RoundTripCase{24, kRowOrderTopDown}, RoundTripCase{32, kRowOrderBottomUp}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             // The row order is part of the name because 24 bits occurs twice and
                             // test names within a suite must be unique.
                             return std::to_string(info.param.bitsPerPixel) + "bits_order" +
                                    std::to_string(info.param.rowOrder);
                         });

// shapes.ps drawn by Ghostscript devices at 72 dpi: a 40 x 30 white page with
// a black bar at x 10-29, y 10-19 from the top, a red block at x 0-9, y 0-4
// and a blue block at x 30-39, y 25-29.
struct GhostscriptCase {
    // Also the last part of the data file's name: "png16" selects shapes-png16.png.
    const char* device;
    int32_t bitsPerPixel;
    bool exactColours;      // red and blue come out pure (not halftoned or grey)
};

class GhostscriptPngTest : public ::testing::TestWithParam<GhostscriptCase> {};

// Reads the page once in each row order and probes both bitmaps at the same picture coordinates.
TEST_P(GhostscriptPngTest, ReadsThePage)
{
    const GhostscriptCase& c = GetParam();
    std::string path = kData + "shapes-" + c.device + ".png";
    for (int32_t order : {kRowOrderTopDown, kRowOrderBottomUp}) {
        Bitmap* raw = nullptr;
        ASSERT_EQ(readPngFile(path.c_str(), order, &raw), 1) << path;
        BitmapPtr page(raw);
        EXPECT_EQ(page->header.width, 40);
        EXPECT_EQ(page->header.height, 30);
        EXPECT_EQ(page->header.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(page->header.xResolution, 72);
        EXPECT_EQ(page->header.rowOrder, order);
        // Takes coordinates from the top left of the page and converts the row, which keeps the
        // expectations below independent of the order.
        auto at = [&](int32_t x, int32_t y) { return pixelColour(page.get(), x, storedRowFromTop(&page->header, y)); };
        EXPECT_TRUE(sameColour(at(15, 12), rgb(0, 0, 0))) << c.device << " black bar";
        // (29, 19) is the last pixel of the bar, while (30, 15) and (20, 9) lie just outside it. A
        // bar moved by one column, or up by one row, fails one of these checks.
        EXPECT_TRUE(sameColour(at(29, 19), rgb(0, 0, 0)));
        EXPECT_TRUE(sameColour(at(30, 15), rgb(255, 255, 255))) << "right of the bar";
        EXPECT_TRUE(sameColour(at(20, 9), rgb(255, 255, 255))) << "above the bar";
        EXPECT_TRUE(sameColour(at(5, 20), rgb(255, 255, 255)));
        // The bar covers rows 10 to 19 of 30 and looks the same upside down. The corner blocks are
        // what reveals a flipped page.
        if (c.exactColours) {
            EXPECT_TRUE(sameColour(at(0, 0), rgb(255, 0, 0))) << c.device << " red block, top left";
            EXPECT_TRUE(sameColour(at(9, 4), rgb(255, 0, 0)));
            EXPECT_TRUE(sameColour(at(10, 0), rgb(255, 255, 255)));
            EXPECT_TRUE(sameColour(at(39, 29), rgb(0, 0, 255))) << "blue block, bottom right";
        }
    }
}

// png48 holds 16-bit samples and pngalpha an alpha channel; both are still expected as 24-bit
// bitmaps.
INSTANTIATE_TEST_SUITE_P(Devices, GhostscriptPngTest,
                         ::testing::Values(GhostscriptCase{"pngmono", 1, false}, GhostscriptCase{"pnggray", 8, false},
                                           GhostscriptCase{"png16", 4, true}, GhostscriptCase{"png256", 8, true},
                                           GhostscriptCase{"png16m", 24, true}, GhostscriptCase{"png48", 24, true},
                                           GhostscriptCase{"pngalpha", 24, true}),
                         [](const ::testing::TestParamInfo<GhostscriptCase>& info) {
                             return std::string(info.param.device);
                         });

TEST(PngImage, GreyPagesGetAGreyPalette)
{
    Bitmap* raw = nullptr;
    ASSERT_EQ(readPngFile((kData + "shapes-pnggray.png").c_str(), kRowOrderTopDown, &raw), 1);
    BitmapPtr grey(raw);
    EXPECT_EQ(grey->colourCount, 256);
    // The palette of a grey page is a ramp in which entry i is the grey i, so a pixel value can be
    // read directly as a brightness.
    EXPECT_TRUE(sameColour(grey->colours[128], rgb(128, 128, 128)));
    // The bitmap is top-down, so row 2 of the picture is also stored row 2 and needs no
    // conversion.
    uint32_t red = pixelValue(grey.get(), 3, 2);
    EXPECT_GT(red, 30u) << "the red block is a grey between black and white";
    EXPECT_LT(red, 225u);

    // raw can be reused because the first bitmap already belongs to grey.
    ASSERT_EQ(readPngFile((kData + "shapes-pngmono.png").c_str(), kRowOrderTopDown, &raw), 1);
    BitmapPtr mono(raw);
    EXPECT_EQ(mono->colourCount, 2);
    // (15, 12) lies inside the black bar.
    EXPECT_EQ(pixelValue(mono.get(), 15, 12), 0u) << "grey PNGs keep 0 for black";
}

struct ForeignCase {
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    int32_t bitsPerPixel;       // of the bitmap read
    // Samples per pixel, which must agree with colourType: 1 for grey, 2 for grey with alpha, 3
    // for RGB, 4 for RGBA. foreignSamples and expectedColour go by this number alone, while the
    // file is written by colourType.
    uint32_t channels;
};

class ForeignPngTest : public ::testing::TestWithParam<ForeignCase> {};

// Pixel (x, y) of the test pictures: grey level or red, green, blue, and an
// alpha that runs from transparent through half to opaque, at 16 bits when
// the depth is 16.
std::vector<uint16_t> foreignSamples(const ForeignCase& c, uint32_t x, uint32_t y)
{
    // The largest sample value of the depth: 3 at 2 bits, 65535 at 16.
    uint32_t top = (1u << c.bitDepth) - 1;
    uint16_t grey = uint16_t((x * 5 + y * 3) % (top + 1));
    // In a 13 x 9 picture the formula above reaches at most 12 * 5 + 8 * 3 = 84, which would leave
    // the high byte of 16-bit samples at 0. The larger factors spread the values over both bytes.
    if (c.bitDepth == 16)
        grey = uint16_t((x * 7919 + y * 104729) & 0xFFFF);
    std::vector<uint16_t> out;
    if (c.channels >= 3) {
        out.push_back(grey);
        // Green falls as red rises and blue is half of red, so exchanged channels show. At 8 bits
        // a level of 100 gives 100, 155 and 50.
        out.push_back(uint16_t(top - grey));
        out.push_back(uint16_t(grey / 2));
    } else {
        out.push_back(grey);
    }
    if (c.channels == 2 || c.channels == 4) {
        // At 8 bits these are 0, 255, 127, 85, 1, 254 and 191: both ends, their neighbours and
        // values between. The index x + y runs through the seven along every row.
        const uint32_t alphas[] = {0, top, top / 2, top / 3, 1, top - 1, (top * 3) / 4};
        out.push_back(uint16_t(alphas[(x + y) % 7]));
    }
    return out;
}

// A sample scaled to eight bits with rounding.
uint8_t eightBits(const ForeignCase& c, uint16_t sample)
{
    uint32_t top = (1u << c.bitDepth) - 1;
    // Adding half of top rounds to the nearest value. A 16-bit sample of 255 gives (65025 + 32767)
    // / 65535 = 1, where taking just the high byte would give 0.
    return uint8_t((sample * 255u + top / 2) / top);
}

// What the reader makes of a pixel: each colour sample over white paper.
BitmapColour expectedColour(const ForeignCase& c, const std::vector<uint16_t>& s)
{
    bool alpha = c.channels == 2 || c.channels == 4;
    // Alpha is the last sample of a pixel. It is reduced to eight bits before blending, as the
    // colours are, since blending at full depth first could round differently.
    uint32_t a = alpha ? eightBits(c, s.back()) : 255u;
    // Adding 127 rounds the division by 255. Sample 100 at alpha 85 gives (8500 + 43350 + 127) /
    // 255 = 203; alpha 0 gives 255, and alpha 255 returns the sample unchanged.
    auto onWhite = [&](uint16_t sample) { return uint8_t((eightBits(c, sample) * a + 255u * (255u - a) + 127u) / 255u); };
    return c.channels >= 3 ? rgb(onWhite(s[0]), onWhite(s[1]), onWhite(s[2]))
                           : rgb(onWhite(s[0]), onWhite(s[0]), onWhite(s[0]));
}

TEST_P(ForeignPngTest, ReadsPngFilesOfOtherWriters)
{
    const ForeignCase& c = GetParam();
    TempDir tmp;
    const uint32_t width = 13;
    const uint32_t height = 9;
    // One vector per row with the samples of its pixels interleaved, so 13 * channels values each,
    // still at the depth of the file.
    std::vector<std::vector<uint16_t>> samples(height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t sample : foreignSamples(c, x, y))
                samples[y].push_back(sample);
    std::string path = tmp.file("foreign.png");
    ASSERT_TRUE(writeWithLibpng(path, width, height, c.colourType, c.bitDepth, c.interlaced, samples));

    Bitmap* raw = nullptr;
    ASSERT_EQ(readPngFile(path.c_str(), kRowOrderBottomUp, &raw), 1);
    BitmapPtr bitmap(raw);
    EXPECT_EQ(bitmap->header.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(bitmap->header.xResolution, 0) << "no pHYs";
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // foreignSamples depends only on the case and the position, so calling it again yields
            // the samples that were written.
            BitmapColour expected = expectedColour(c, foreignSamples(c, x, y));
            BitmapColour got = pixelColour(bitmap.get(), int32_t(x), storedRowFromTop(&bitmap->header, int32_t(y)));
            ASSERT_TRUE(sameColour(got, expected)) << "pixel " << x << "," << y << " red " << int(got.red);
        }
}

// Grey keeps its depth up to 8 bits, 16-bit samples shrink to 8, and the colour cases become
// 24-bit bitmaps. Interlaced files spread the pixels over several passes, so a reader that stopped
// after one would leave gaps.
INSTANTIATE_TEST_SUITE_P(
    Formats, ForeignPngTest,
    ::testing::Values(ForeignCase{"grey2", PNG_COLOR_TYPE_GRAY, 2, false, 2, 1},
                      ForeignCase{"grey4_interlaced", PNG_COLOR_TYPE_GRAY, 4, true, 4, 1},
                      ForeignCase{"grey8_interlaced", PNG_COLOR_TYPE_GRAY, 8, true, 8, 1},
                      ForeignCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, 8, 1},
                      ForeignCase{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 8, 2},
                      ForeignCase{"grey_alpha16_interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, 8, 2},
                      ForeignCase{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 24, 4},
                      ForeignCase{"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, 24, 3},
                      ForeignCase{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, 24, 3},
                      ForeignCase{"rgba16_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 24, 4}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

TEST(PngImage, TransparentPaletteEntriesAndKeyGreysGoOntoWhite)
{
    TempDir tmp;
    // Palette image: indexes stay, the colours are composited.
    vn::test::PngChunks palette;
    // Colours are written as 0xRRGGBB, so the last one is red 0x10, green 0x20, blue 0x30.
    palette.colours = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030};
    palette.alphas = {0, 128, 255};  // the fourth entry has none: opaque
    std::vector<std::vector<uint16_t>> indexes = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    std::string path = tmp.file("palette.png");
    ASSERT_TRUE(writeWithLibpng(path, 4, 2, PNG_COLOR_TYPE_PALETTE, 8, false, indexes, &palette));
    Bitmap* raw = nullptr;
    ASSERT_EQ(readPngFile(path.c_str(), kRowOrderTopDown, &raw), 1);
    BitmapPtr bitmap(raw);
    EXPECT_EQ(bitmap->header.bitsPerPixel, 8);
    EXPECT_EQ(pixelValue(bitmap.get(), 1, 0), 1u);
    EXPECT_TRUE(sameColour(bitmap->colours[0], rgb(255, 255, 255))) << "transparent red is paper";
    // Green at alpha 128 over white: red and blue become (0 * 128 + 255 * 127 + 127) / 255 = 127,
    // and green stays 255.
    EXPECT_TRUE(sameColour(bitmap->colours[1], rgb(127, 255, 127)));
    EXPECT_TRUE(sameColour(bitmap->colours[2], rgb(0, 0, 255)));
    EXPECT_TRUE(sameColour(bitmap->colours[3], rgb(0x10, 0x20, 0x30)));

    // Grey image with a transparent level: 4-bit levels become 8-bit grey.
    vn::test::PngChunks key;
    // Level 5 is the transparent one and turns into white. Level 15 scales to 15 * 17 = 255, so
    // both read as 255 below, while level 0 stays black.
    key.greyKey = 5;
    std::vector<std::vector<uint16_t>> levels = {{0, 5, 15, 5}};
    ASSERT_TRUE(writeWithLibpng(path, 4, 1, PNG_COLOR_TYPE_GRAY, 4, false, levels, &key));
    ASSERT_EQ(readPngFile(path.c_str(), kRowOrderTopDown, &raw), 1);
    BitmapPtr grey(raw);
    EXPECT_EQ(grey->header.bitsPerPixel, 8);
    const uint32_t expected[] = {0, 255, 255, 255};
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(pixelValue(grey.get(), x, 0), expected[x]) << x;
}

TEST(PngImage, AnnouncedSizesBeyondTheLimitTakeNoMemory)
{
    TempDir tmp;
    Bitmap* raw = nullptr;
    // 60000 x 60000 RGB pixels would be 10 GB: refused before any is taken.
    EXPECT_EQ(readPngFile(tmp.write("huge.png", announcedPng(60000, 60000)).c_str(), 1, &raw), -1);
    EXPECT_EQ(raw, nullptr);
    // A small picture of the same shape is read, short data and all.
    ASSERT_EQ(readPngFile(tmp.write("small.png", announcedPng(4, 1)).c_str(), 1, &raw), 1);
    EXPECT_EQ(raw->header.width, 4);
    // No BitmapPtr took this bitmap, so it is freed by hand.
    freeBitmap(raw);
}

// What readPngPictureSize reports of announced pictures, and which cap
// readPngFile then refuses them by: a side past the cap is no readable PNG
// to the reader (-7), a bitmap or decoded samples past theirs take no
// memory (-1).
TEST(PngImage, PictureSizesNameTheCapAPictureIsPast)
{
    const struct {
        const char* name;
        uint32_t width, height;
        int colourType, bitDepth;
        int32_t bitsPerPixel;
        // Bitmap rows are padded to multiples of 4 bytes: 4 RGB pixels take 12, 5 grey bytes take
        // 8, and 33 one-bit pixels need 5 bytes and take 8. sampleBytes is nonzero just in the
        // cases with alpha, as width * height * channels: 20000 * 20000 * 2 = 800000000. The 60000
        // x 60000 bitmap needs 10.8 billion bytes, more than 32 bits can hold.
        uint64_t bitmapBytes, sampleBytes;
        int32_t readAnswer;
    } cases[] = {
        {"small RGB", 4, 1, PNG_COLOR_TYPE_RGB, 8, 24, 12, 0, 1},
        {"16-bit grey", 5, 1, PNG_COLOR_TYPE_GRAY, 16, 8, 8, 0, 1},
        {"1-bit grey", 33, 1, PNG_COLOR_TYPE_GRAY, 1, 1, 8, 0, 1},
        {"RGBA", 3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, 24, 12, 12, 1},
        {"one side past the cap", kPngMaxSide + 1, 1, PNG_COLOR_TYPE_GRAY, 8, 8, (kPngMaxSide + 4) / 4 * 4, 0, -7},
        {"the bitmap past the cap", 60000, 60000, PNG_COLOR_TYPE_RGB, 8, 24, 180000ull * 60000, 0, -1},
        {"the samples past the cap", 20000, 20000, PNG_COLOR_TYPE_GRAY_ALPHA, 8, 8, 400000000, 800000000, -1},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = tmp.write("announced.png", announcedPng(c.width, c.height, c.colourType, c.bitDepth));
        PngPictureSize size{};
        // The size query succeeds even for the pictures that readPngFile refuses below, so a
        // caller can learn how large a refused picture is.
        ASSERT_EQ(readPngPictureSize(path.c_str(), &size), 1);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(size.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(size.bitmapBytes, c.bitmapBytes);
        EXPECT_EQ(size.sampleBytes, c.sampleBytes);
        // Starts as null in each round, so a refused case cannot pass the previous round's freed
        // bitmap to freeBitmap.
        Bitmap* raw = nullptr;
        EXPECT_EQ(readPngFile(path.c_str(), kRowOrderTopDown, &raw), c.readAnswer);
        freeBitmap(raw);
    }
    PngPictureSize size{};
    // The codes tell the causes apart: -7 for content that is no readable PNG, -14 for a file that
    // cannot be opened, -13 for a null argument.
    EXPECT_EQ(readPngPictureSize(tmp.write("text.png", "this is not a picture at all").c_str(), &size), -7);
    EXPECT_EQ(readPngPictureSize(tmp.file("missing.png").c_str(), &size), -14);
    EXPECT_EQ(readPngPictureSize(nullptr, &size), -13);
}

TEST(PngImage, Failures)
{
    TempDir tmp;
    // Starts as a non-null junk pointer, so the null check below proves that a failed read clears
    // the output.
    Bitmap* raw = reinterpret_cast<Bitmap*>(1);
    EXPECT_EQ(readPngFile(tmp.file("missing.png").c_str(), kRowOrderTopDown, &raw), -14);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(readPngFile(tmp.write("text.png", "this is not a picture at all").c_str(), 1, &raw), -7);
    EXPECT_EQ(readPngFile(tmp.write("empty.png", "").c_str(), 1, &raw), -7);
    std::string whole = vn::test::readFile(kData + "shapes-png16m.png");
    // Keeps the cut at 100 inside the file and makes half the size at least 100.
    ASSERT_GT(whole.size(), 200u);
    // 8 bytes hold just the signature, and 33 add the complete IHDR chunk of 25 bytes. The two
    // later cuts lose what follows further on.
    for (size_t cut : {size_t(8), size_t(33), size_t(100), whole.size() / 2})
        EXPECT_EQ(readPngFile(tmp.write("cut.png", whole.substr(0, cut)).c_str(), 1, &raw), -7) << cut;
    std::string damaged = whole;
    // Byte 20 is the first byte of the height, so the header still parses but no longer matches
    // its CRC.
    damaged[20] = char(damaged[20] ^ 0x55);
    EXPECT_EQ(readPngFile(tmp.write("damaged.png", damaged).c_str(), 1, &raw), -7) << "a header CRC error";
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(readPngFile(nullptr, 1, &raw), -13);
    EXPECT_EQ(readPngFile(tmp.file("x").c_str(), 1, nullptr), -13);

    BitmapPtr picture = patterned(8, kRowOrderTopDown);
    EXPECT_EQ(writePngFile(tmp.file("no/such/folder.png").c_str(), picture.get()), -14);
    EXPECT_EQ(writePngFile(nullptr, picture.get()), -13);
    EXPECT_EQ(writePngFile(tmp.file("x.png").c_str(), nullptr), -13);
    // The null bitmap is refused without leaving an empty file behind.
    EXPECT_FALSE(vn::test::fileExists(tmp.file("x.png")));
}

}  // namespace
