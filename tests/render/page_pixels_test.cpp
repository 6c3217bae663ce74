// Pages rendered by the filter have exactly the pixels that Ghostscript
// gives for the same page, resolution, depth and anti-aliasing when it runs
// as a separate process with a PNG device.
#include "support/render_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

std::string fixture(const std::string& name) { return std::string(VN_TEST_DATA_DIR) + "/" + name; }

// An EPS whose bounding box does not start at the origin.
const char kOffsetEps[] =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 100 200 300 350\n"
    "%%EndComments\n"
    "0.2 0.4 0.8 setrgbcolor 100 200 200 150 rectfill\n"
    "1 setgray 120 220 moveto 280 330 lineto 10 setlinewidth stroke\n"
    "0 setgray /Times-Roman findfont 30 scalefont setfont 110 300 moveto (EPS box) show\n"
    "showpage\n"
    "%%EOF\n";

struct PixelCase {
    const char* name;
    std::string file;
    int32_t page;
    int32_t resolution;
    int32_t bitsPerPixel;
    int32_t alphaBits;
    uint32_t flags;
    const char* password;
    const char* device;
};

void expectSamePixels(const PixelCase& c, const std::string& work)
{
    PageRequest request;
    request.file = c.file;
    request.page = c.page;
    request.xResolution = request.yResolution = c.resolution;
    request.bitsPerPixel = c.bitsPerPixel;
    request.textAlphaBits = request.graphicsAlphaBits = c.alphaBits;
    request.flags = c.flags;
    request.password = c.password;
    FilterPage page = renderThroughFilter(request);
    ASSERT_EQ(page.infoResult, 1) << c.name;
    ASSERT_EQ(page.loadResult, 1) << c.name;
    EXPECT_EQ(page.info.bitsPerPixel, c.bitsPerPixel) << c.name;
    EXPECT_EQ(page.bitmap->deliveryLog.rowsStored, page.info.height) << c.name << ": every row once";
    BitmapHolder expected(renderWithGhostscriptDevice(request, page.info, c.device, work));
    ASSERT_NE(expected.get(), nullptr) << c.name;
    EXPECT_EQ(pictureDifference(page.bitmap, expected.get()), "") << c.name;
}

TEST(PagePixels, EqualGhostscriptsOwnDevices)
{
    TempDir work;
    std::string primaries = pdfWrite(primaryColoursPostScript(), work.path(), "primaries");
    ASSERT_FALSE(primaries.empty());
    std::string eps = work.write("offset.eps", kOffsetEps);
    std::string primariesPs = work.write("primaries.ps", primaryColoursPostScript());
    const PixelCase cases[] = {
        {"pdfwrite, page 2, 100 dpi", fixture("pdf/ghostscript-two-pages.pdf"), 2, 100, 24, 4, 0, "", "png16m"},
        {"pdfwrite, page 2, 1 bit", fixture("pdf/ghostscript-two-pages.pdf"), 2, 150, 1, 4, 0, "", "pngmono"},
        {"pdfwrite, halftoned grey, 1 bit", fixture("pdf/ghostscript-two-pages.pdf"), 1, 300, 1, 4, 0, "", "pngmono"},
        {"qpdf linearized, 24 bits", fixture("pdf/qpdf-linearized.pdf"), 1, 96, 24, 4, 0, "", "png16m"},
        {"qpdf encrypted, user password", fixture("pdf/qpdf-rc4-128.pdf"), 2, 120, 24, 2, 0, "user", "png16m"},
        {"qpdf encrypted, 1 bit", fixture("pdf/qpdf-rc4-40.pdf"), 1, 72, 1, 1, 0, "user", "pngmono"},
        // Colours every palette holds exactly, without anti-aliasing at 16
        // bits. (The 8-bit palette is reached through the interpreter's
        // colour management and halftoning, which no file device shares; and
        // at some resolutions, 150 dpi among them, the display device picks
        // another halftone screen for 1-bit grey fills than the file devices.)
        {"primaries, 32 bits", primaries, 1, 144, 32, 4, 0, "", "png16m"},
        {"primaries, 16 bits", primaries, 1, 144, 16, 1, 0, "", "png16m"},
        {"primaries, 4 bits", primaries, 1, 144, 4, 1, 0, "", "png16m"},
        {"text, 8 bits, grey", fixture("pdf/ghostscript-two-pages.pdf"), 2, 100, 8, 1, 0, "", "pnggray"},
        {"multi-page PostScript, page 2", fixture("dsc/groff-landscape-a4.ps"), 2, 72, 24, 4, 0x01, "", "png16m"},
        {"multi-page PostScript, page 1, 1 bit", fixture("dsc/groff-landscape-a4.ps"), 1, 100, 1, 4, 0x01, "",
         "pngmono"},
        {"multi-page PostScript, page 2, 8 bits", fixture("dsc/groff-landscape-a4.ps"), 2, 100, 8, 1, 0x01, "",
         "pnggray"},
        {"PostScript, 24 bits", primariesPs, 1, 100, 24, 4, 0, "", "png16m"},
        {"PostScript, 32 bits, no CIE colour", primariesPs, 1, 100, 32, 4, 0x10, "", "png16m"},
        {"EPS with an offset box", eps, 1, 150, 24, 4, 0, "", "png16m"},
        {"EPS, whole page", eps, 1, 72, 24, 4, 0x01, "", "png16m"},
    };
    for (const PixelCase& c : cases)
        expectSamePixels(c, work.path());
}

}  // namespace
}  // namespace vn::test
