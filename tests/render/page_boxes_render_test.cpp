// Pages whose boxes are written as PDF allows them, rendered by the filter:
// the size fltInfo reports is the picture the interpreter draws, with the
// pixels of the same page written plainly and of Ghostscript's own devices.
// A raster past 32 bits is refused before the interpreter sizes its device.
#include "support/pdf_builder.h"
#include "support/peer_pictures.h"
#include "support/render_support.h"
#include "support/temp_dir.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

PageRequest flatPage(const std::string& file, int32_t dpi, int32_t bitsPerPixel = 24)
{
    PageRequest request;
    request.file = file;
    request.xResolution = request.yResolution = dpi;
    request.bitsPerPixel = bitsPerPixel;
    request.textAlphaBits = request.graphicsAlphaBits = 1;
    return request;
}

std::string sizeOf(const FilterPage& page)
{
    return std::to_string(page.info.width) + " x " + std::to_string(page.info.height);
}

TEST(PageBoxesRender, AReversedMediaBoxGivesThePixelsOfTheSamePageWithNormalCorners)
{
    TempDir work;
    const std::string normal = work.write("normal.pdf", buildBoxesPdf("/MediaBox [0 0 612 792]"));
    for (const char* reversed : {"/MediaBox [612 792 0 0]", "/MediaBox [612 0 0 792]", "/MediaBox [0 792 612 0]"}) {
        SCOPED_TRACE(reversed);
        const std::string file = work.write("reversed.pdf", buildBoxesPdf(reversed));
        for (int32_t dpi : {72, 150}) {
            for (int32_t bits : {1, 24}) {
                SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(bits) + " bits");
                FilterPage expected = renderThroughFilter(flatPage(normal, dpi, bits));
                FilterPage page = renderThroughFilter(flatPage(file, dpi, bits));
                ASSERT_EQ(page.infoResult, kSuccess);
                ASSERT_EQ(page.loadResult, kSuccess);
                ASSERT_EQ(expected.loadResult, kSuccess);
                EXPECT_EQ(sizeOf(page), sizeOf(expected));
                EXPECT_EQ(page.bitmap->deliveryLog.rowsStored, page.info.height);
                EXPECT_EQ(pictureDifference(page.bitmap, expected.bitmap), "");
            }
        }
    }
}

struct BoxRender {
    const char* name;
    std::string pageEntries;
    std::string pagesEntries;
    int32_t dpi;
    int32_t width, height;
};

TEST(PageBoxesRender, TheVisibleBoxIsWhatGhostscriptDrawsOfIt)
{
    const std::string letter = "/MediaBox [0 0 612 792] ";
    const BoxRender cases[] = {
        {"reversed crop box", letter + "/CropBox [350 450 50 50]", "", 72, 300, 400},
        {"crop box larger than the media box", "/MediaBox [0 0 300 400] /CropBox [-100 -100 1000 1000]", "", 100,
         417, 556},
        {"crop box partly outside", letter + "/CropBox [500 600 800 900]", "", 144, 224, 384},
        {"negative origins", "/MediaBox [-100 -200 500 600] /CropBox [-150 -150 250 250]", "", 72, 350, 400},
        {"reversed crop box inside a reversed media box", "/MediaBox [500 600 -100 -200] /CropBox [250 250 -50 -150]",
         "", 72, 300, 400},
        {"rotated 90, reversed media box", "/MediaBox [612 792 0 0] /Rotate 90", "", 72, 792, 612},
        {"inherited reversed boxes", "", "/MediaBox [612 792 0 0] /CropBox [400 500 100 100]", 72, 300, 400},
        // The interpreter's first device is the page's visible part: sized by
        // the media box it would be 120,000 pixels square.
        {"a small crop box of a 14,400-point page", "/MediaBox [0 0 14400 14400] /CropBox [0 0 100 100]", "", 600,
         833, 833},
    };
    TempDir work;
    for (const BoxRender& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request = flatPage(work.write("boxes.pdf", buildBoxesPdf(c.pageEntries, c.pagesEntries)), c.dpi);
        FilterPage page = renderThroughFilter(request);
        ASSERT_EQ(page.infoResult, kSuccess);
        ASSERT_EQ(page.loadResult, kSuccess);
        EXPECT_EQ(sizeOf(page), std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(page.bitmap->deliveryLog.rowsStored, page.info.height);
        BitmapHolder expected(renderWithGhostscriptDevice(request, page.info, "png16m", work.path()));
        ASSERT_NE(expected.get(), nullptr);
        EXPECT_EQ(expected->header.width, page.info.width) << "Ghostscript's picture is as large";
        EXPECT_EQ(expected->header.height, page.info.height) << "Ghostscript's picture is as large";
        EXPECT_EQ(pictureDifference(page.bitmap, expected.get()), "");
    }
}

struct CutCase {
    const char* name;
    std::string reversed;  // a box written the other way round, the crop box reaching past the media box
    std::string inOrder;   // the same boxes written lower left corner first
    int32_t dpi;
    int32_t width, height;
};

TEST(PageBoxesRender, AReversedCropBoxPastThePageIsCutFromTheMediaBox)
{
    // Ghostscript draws the whole crop box of such a page, off the page where
    // it reaches past the media box (400 x 850 for the first case), so the
    // filter has it draw the media box and hands over the visible part.
    const std::string cropPast = "/MediaBox [0 0 612 792] /CropBox [353 900 13 50]";
    const std::string cropPastInOrder = "/MediaBox [0 0 612 792] /CropBox [13 50 353 900]";
    const std::string mediaReversed = "/MediaBox [612 792 0 0] /CropBox [-50 100 300 500]";
    const std::string mediaInOrder = "/MediaBox [0 0 612 792] /CropBox [-50 100 300 500]";
    const CutCase cases[] = {
        {"crop box reversed, past the top and left", cropPast, cropPastInOrder, 72, 340, 742},
        {"the same at 144 dpi", cropPast, cropPastInOrder, 144, 680, 1484},
        {"media box reversed, the crop box past its left", mediaReversed, mediaInOrder, 72, 300, 400},
        {"negative origins", "/MediaBox [-100 -200 500 600] /CropBox [250 250 -150 -150]",
         "/MediaBox [-100 -200 500 600] /CropBox [-150 -150 250 250]", 72, 350, 400},
        {"rotated 90", cropPast + " /Rotate 90", cropPastInOrder + " /Rotate 90", 72, 742, 340},
        {"rotated 180", mediaReversed + " /Rotate 180", mediaInOrder + " /Rotate 180", 72, 300, 400},
        {"rotated 270", cropPast + " /Rotate 270", cropPastInOrder + " /Rotate 270", 72, 742, 340},
    };
    TempDir work;
    for (const CutCase& c : cases) {
        const std::string reversed = work.write("reversed.pdf", buildBoxesPdf(c.reversed));
        const std::string inOrder = work.write("in-order.pdf", buildBoxesPdf(c.inOrder));
        // The cut starts inside a byte of 1- and 4-bit rows.
        for (int32_t bits : {1, 4, 24}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits");
            FilterPage page = renderThroughFilter(flatPage(reversed, c.dpi, bits));
            FilterPage expected = renderThroughFilter(flatPage(inOrder, c.dpi, bits));
            ASSERT_EQ(page.infoResult, kSuccess);
            ASSERT_EQ(page.loadResult, kSuccess);
            ASSERT_EQ(expected.loadResult, kSuccess);
            EXPECT_EQ(sizeOf(page), std::to_string(c.width) + " x " + std::to_string(c.height));
            EXPECT_EQ(page.bitmap->deliveryLog.rowsStored, page.info.height);
            EXPECT_EQ(pictureDifference(page.bitmap, expected.bitmap), "");
            if (bits == 24) {
                BitmapHolder mutool(renderWithMutool(reversed, c.dpi, work.path()));
                EXPECT_EQ(pictureDifference(page.bitmap, mutool.get()), "") << "mutool's picture";
            }
        }
    }
}

TEST(PageBoxesRender, ACropBoxBesideThePageIsSetAside)
{
    // The interpreter draws the media box, still clipped to the crop box: a
    // blank letter page, as Ghostscript draws it without its crop box switch,
    // instead of an 88 x 8 remnant.
    TempDir work;
    const std::string file =
        work.write("beside.pdf", buildBoxesPdf("/MediaBox [0 0 612 792] /CropBox [700 800 900 1000]"));
    FilterPage page = renderThroughFilter(flatPage(file, 72));
    ASSERT_EQ(page.infoResult, kSuccess);
    ASSERT_EQ(page.loadResult, kSuccess);
    EXPECT_EQ(sizeOf(page), "612 x 792");
    EXPECT_EQ(page.bitmap->deliveryLog.rowsStored, 792);
    BitmapHolder expected(renderWithGhostscript(file, 72, work.path()));
    ASSERT_NE(expected.get(), nullptr);
    EXPECT_EQ(pictureDifference(page.bitmap, expected.get()), "");
}

TEST(PageBoxesRender, PagesWithoutAreaOrPast32BitsAreRefusedBeforeTheInterpreterRuns)
{
    TempDir work;
    const struct {
        const char* name;
        std::string file;
        int32_t dpi;
        int32_t bitsPerPixel;
    } cases[] = {
        {"media box without area", buildBoxesPdf("/MediaBox [0 0 612 0]"), 72, 24},
        // 120,000 pixels square: 43.2 GB at 24 bits, 1.8 GB at 1 bit.
        {"14,400 points at 600 dpi, 24 bits", buildBoxesPdf("/MediaBox [0 0 14400 14400]"), 600, 24},
        {"14,400 points at 600 dpi, 32 bits", buildBoxesPdf("/MediaBox [14400 14400 0 0]"), 600, 32},
        {"the crop box past 2^31 pixels", buildBoxesPdf("/MediaBox [0 0 20000000 10] /CropBox [0 0 20000000 5]"),
         10000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As a kernel that did not ask fltInfo, or kept an older answer.
        const std::string path = work.write("refused.pdf", c.file);
        FileInfo info{};
        info.formatCode = 146;
        info.width = info.height = 10;
        info.bitsPerPixel = c.bitsPerPixel;
        info.pageNumber = info.pageCount = 1;
        BitmapHolder bitmap(vnk::createBitmap(10, 10, c.bitsPerPixel, vnk::kRowOrderBottomUp, c.dpi, c.dpi));
        ASSERT_NE(bitmap.get(), nullptr);
        LoadRequest* request = vnk::createLoadRequest(path.c_str(), &info, &bitmap->header, 1, c.dpi, c.dpi,
                                                      kernelCaller());
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(fltLoad(request), kErrorInvalidRequest);
        vnk::freeLoadRequest(request);
        EXPECT_EQ(bitmap->deliveryLog.rowsStored, 0) << "nothing was delivered";
    }
}

}  // namespace
}  // namespace vn::test
