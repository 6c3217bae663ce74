// 8- and 4-bit renders of colour pages: the kernel gets the page rendered in
// 24-bit colour and reduced to the palette it was told, so each 16 x 16
// square keeps the colour of the 24-bit render reduced to that palette here
// (by plain Floyd-Steinberg diffusion over the nearest colours, top row
// first), and at 8 bits, whose palette spans every colour, the colour of the
// 24-bit render itself. The pages are Ghostscript's: a PDF it wrote and the
// PostScript it was written from.
#include "interp/display_device.h"
#include "support/render_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vn::test {
namespace {

// Flat patches (among them the blue-grey that the interpreter's own 8-bit
// palette output turned white), smooth shadings, a colour image and
// coloured text.
const char kColourPage[] =
    "%!PS\n"
    "0.659 0.690 0.753 setrgbcolor 36 640 160 110 rectfill\n"
    "0.8 0.47 0.24 setrgbcolor 216 640 160 110 rectfill\n"
    "0.2 0.6 0.3 setrgbcolor 396 640 160 110 rectfill\n"
    "0.5 setgray 36 520 160 100 rectfill 0.1 0.3 0.6 0.1 setcmykcolor 216 520 160 100 rectfill\n"
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [396 0 556 0] /Function << /FunctionType 2 /Domain [0 1]"
    " /C0 [1 0.9 0.2] /C1 [0.1 0.2 0.8] /N 1 >> /Extend [true true] >> 396 520 160 100 rectclip shfill initclip\n"
    "gsave 296 330 translate << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 150]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.7 0.1 0.4] /N 1 >> >> shfill grestore\n"
    "gsave 36 60 translate 200 120 scale 64 32 8 [64 0 0 32 0 0] {\n"
    "  /y where { pop } { /y 0 def } ifelse 192 string 0 1 63 { /x exch def dup x 3 mul x 4 mul put"
    " dup x 3 mul 1 add y 8 mul put dup x 3 mul 2 add 255 x 4 mul sub put } for /y y 1 add def } false 3 colorimage"
    " grestore\n"
    "0.6 0 0.2 setrgbcolor /Helvetica-Bold findfont 28 scalefont setfont 300 120 moveto (Colour text) show\n"
    "showpage\n";

struct Mean {
    double channel[3];
};

// The mean colour of each whole 16 x 16 square, from the top left.
std::vector<Mean> squareMeans(const vnk::Bitmap* bitmap)
{
    constexpr int32_t kSide = 16;
    const int32_t columns = bitmap->header.width / kSide, rows = bitmap->header.height / kSide;
    std::vector<Mean> means(size_t(columns) * size_t(rows), Mean{{0, 0, 0}});
    for (int32_t y = 0; y < rows * kSide; ++y) {
        const int32_t stored = vnk::storedRowFromTop(&bitmap->header, y);
        for (int32_t x = 0; x < columns * kSide; ++x) {
            vnk::BitmapColour c = vnk::pixelColour(bitmap, x, stored);
            Mean& m = means[size_t(y / kSide) * size_t(columns) + size_t(x / kSide)];
            m.channel[0] += c.red / 256.0;
            m.channel[1] += c.green / 256.0;
            m.channel[2] += c.blue / 256.0;
        }
    }
    return means;
}

// The largest difference of one channel's square mean, and how many
// squares differ by more than `over`.
struct MeanDistance {
    double largest = 0;
    int32_t over = 0;
};

MeanDistance meanDistance(const std::vector<Mean>& a, const std::vector<Mean>& b, double over)
{
    MeanDistance d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            double e = std::fabs(a[i].channel[c] - b[i].channel[c]);
            d.largest = std::max(d.largest, e);
            if (e > over) {
                ++d.over;
                break;
            }
        }
    }
    return d;
}

// The 24-bit picture reduced to the palette: Floyd-Steinberg diffusion of
// the nearest entries, the page's top row first, errors carried as they
// are.
vnk::Bitmap* reduced(const vnk::Bitmap* picture, const vnk::BitmapColour* palette, int32_t count, int32_t bits)
{
    const int32_t width = picture->header.width, height = picture->header.height;
    vnk::Bitmap* out = vnk::createBitmap(width, height, bits, vnk::kRowOrderBottomUp, 72, 72);
    if (!out)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
        out->colours[i] = palette[i];
    std::vector<double> error(size_t(width + 2) * 3 * 2, 0.0);
    double* current = error.data();
    double* next = error.data() + size_t(width + 2) * 3;
    for (int32_t y = 0; y < height; ++y) {
        std::fill(next, next + size_t(width + 2) * 3, 0.0);
        const int32_t stored = vnk::storedRowFromTop(&picture->header, y);
        for (int32_t x = 0; x < width; ++x) {
            vnk::BitmapColour c = vnk::pixelColour(picture, x, stored);
            double wanted[3] = {c.red + current[(x + 1) * 3], c.green + current[(x + 1) * 3 + 1],
                                c.blue + current[(x + 1) * 3 + 2]};
            int32_t best = 0;
            double bestDistance = 1e18;
            for (int32_t i = 0; i < count; ++i) {
                double dr = std::clamp(wanted[0], 0.0, 255.0) - palette[i].red;
                double dg = std::clamp(wanted[1], 0.0, 255.0) - palette[i].green;
                double db = std::clamp(wanted[2], 0.0, 255.0) - palette[i].blue;
                double distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            const double chosen[3] = {double(palette[best].red), double(palette[best].green),
                                      double(palette[best].blue)};
            for (int k = 0; k < 3; ++k) {
                double e = std::clamp(wanted[k], -64.0, 319.0) - chosen[k];
                current[(x + 2) * 3 + k] += e * 7 / 16;
                next[x * 3 + k] += e * 3 / 16;
                next[(x + 1) * 3 + k] += e * 5 / 16;
                next[(x + 2) * 3 + k] += e / 16;
            }
            vnk::setPixelValue(out, x, vnk::storedRowFromTop(&out->header, y), uint32_t(best));
        }
        std::swap(current, next);
    }
    return out;
}

TEST(PalettePages, EightAndFourBitPagesKeepTheirColours)
{
    TempDir work;
    const std::string ps = work.write("colour.ps", kColourPage);
    const std::string pdf = pdfWrite(kColourPage, work.path(), "colour");
    ASSERT_FALSE(pdf.empty());
    struct Case {
        const char* name;
        std::string file;
        int32_t bits;
        double reducedLimit;    // largest square mean difference from the 24-bit page reduced here
        double pictureLimit;    // ... from the 24-bit page itself; 0: not compared
    };
    // Measured: squares within 3.6 (8 bits) and 5.8 (4 bits) levels of the
    // reduction here, and at 8 bits within 10.5 of the 24-bit page: flat
    // patches within 1.7, the pale middle of the radial shading furthest, as
    // diffusion over a palette of few pale colours lags behind a gradient.
    // The interpreter's own palette output put squares of the patches 102
    // levels off at 8 bits and 128 at 4 bits.
    const Case cases[] = {
        {"PDF, 8 bits", pdf, 8, 6.0, 12.0},
        {"PDF, 4 bits", pdf, 4, 8.0, 0},
        {"PostScript, 8 bits", ps, 8, 6.0, 12.0},
        {"PostScript, 4 bits", ps, 4, 8.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request;
        request.file = c.file;
        request.flags = 0x01;
        request.bitsPerPixel = c.bits;
        // The 24-bit page with the anti-aliasing that the depth gets.
        request.textAlphaBits = request.graphicsAlphaBits = c.bits >= 8 ? 4 : 1;
        FilterPage page = renderThroughFilter(request);
        ASSERT_EQ(page.loadResult, 1);
        ASSERT_EQ(page.bitmap->header.bitsPerPixel, c.bits);
        request.bitsPerPixel = 24;
        FilterPage truth = renderThroughFilter(request);
        ASSERT_EQ(truth.loadResult, 1);

        // The palette the kernel was told, every pixel one of its entries.
        const int32_t count = c.bits == 8 ? 96 : 16;
        const uint32_t format = c.bits == 8 ? kDisplayColoursNative | kDisplayDepth8 : kDisplayColoursNative | kDisplayDepth4;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t r, g, b;
            displayPaletteEntry(format, uint32_t(i), &r, &g, &b);
            const vnk::BitmapColour& entry = page.bitmap->colours[i];
            ASSERT_TRUE(entry.red == r && entry.green == g && entry.blue == b) << "entry " << i;
        }
        int32_t outside = 0;
        for (int32_t y = 0; y < page.info.height; ++y)
            for (int32_t x = 0; x < page.info.width; ++x)
                outside += vnk::pixelValue(page.bitmap, x, y) >= uint32_t(count);
        EXPECT_EQ(outside, 0);

        BitmapHolder expected(reduced(truth.bitmap, page.bitmap->colours, count, c.bits));
        ASSERT_NE(expected.get(), nullptr);
        const std::vector<Mean> got = squareMeans(page.bitmap);
        MeanDistance d = meanDistance(got, squareMeans(expected.get()), c.reducedLimit);
        EXPECT_EQ(d.over, 0) << "largest square mean difference " << d.largest;
        if (c.pictureLimit > 0) {
            MeanDistance p = meanDistance(got, squareMeans(truth.bitmap), c.pictureLimit);
            EXPECT_EQ(p.over, 0) << "largest square mean difference from the 24-bit page " << p.largest;
        }
    }
}

}  // namespace
}  // namespace vn::test
