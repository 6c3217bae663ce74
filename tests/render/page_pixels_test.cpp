// Pages rendered by the filter against the same page, resolution, depth and
// anti-aliasing rendered by Ghostscript as a separate process with a PNG
// device: the same pixels where the two rasterisations agree, elsewhere
// within the measured tolerance of render_support.h, which still refuses the
// page upside down or moved by a row or a column.
#include "support/render_support.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

// Renders one page twice from the same request, through the filter and through a Ghostscript
// device, and compares the two pictures under the tolerance its table row names. The test first
// writes its generated inputs into a temporary directory, then hands each row to the helper, which
// also passes that directory to the Ghostscript run. The filter goes first, because its page info
// is an input to the Ghostscript render. A last step moves the filter's picture about and expects
// the same tolerance to refuse it.
struct PixelCase {
    const char* name;
    std::string file;
    // Counted from 1: the two-page file is asked for pages 1 and 2.
    int32_t page;
    int32_t resolution;
    int32_t bitsPerPixel;
    int32_t alphaBits;
    uint32_t flags;
    // Empty for files that need none; both encrypted files are opened with "user".
    const char* password;
    // Goes with the depth: pngmono for 1 bit, pnggray for 8, png16m for 4, 16, 24 and 32. A 4-bit
    // page is therefore held against a full-colour picture, so its colours must be ones the
    // palette has exactly.
    const char* device;
    // Does not follow alphaBits alone: 1-bit rows that ask for 4 still take kUnsmoothedEdges or
    // kHalftoneCells.
    PictureTolerance tolerance;
};

// A failed ASSERT returns from this function only, so the caller's loop goes on to the next case.
void expectGhostscriptsPixels(const PixelCase& c, const std::string& work)
{
    const PageRequest request =
        pageRequest(c.file, c.page, c.resolution, c.bitsPerPixel, c.alphaBits, c.flags, c.password);
    FilterPage page = renderThroughFilter(request);
    // Both results are fatal checks because the lines below read the page's info and bitmap.
    ASSERT_EQ(page.infoResult, 1) << c.name;
    ASSERT_EQ(page.loadResult, 1) << c.name;
    EXPECT_EQ(page.info.bitsPerPixel, c.bitsPerPixel) << c.name;
    EXPECT_EQ(page.bitmap->deliveryLog.rowsStored, page.info.height) << c.name << ": every row once";
    // The row count alone would miss one row stored twice and another left out, as the total would
    // still equal the height.
    EXPECT_EQ(page.bitmap->deliveryLog.rowsOutOfSequence, 0) << c.name << ": bottom row first, then upwards";
    BitmapHolder expected(renderWithGhostscriptDevice(request, page.info, c.device, work));
    ASSERT_NE(expected.get(), nullptr) << c.name;
    // An empty string means the pictures agree; otherwise the text describes the difference and
    // shows up in the failure message.
    EXPECT_EQ(pictureDifference(page.bitmap, expected.get(), c.tolerance), "") << c.name;
    // The tolerance still sees a misplaced page (where moving it changes it).
    for (Movement movement : kMovements) {
        BitmapHolder moved(movedPicture(page.bitmap, movement));
        ASSERT_NE(moved.get(), nullptr);
        // Compared without a tolerance: a movement that leaves the picture as it was, such as
        // turning a symmetrical page over, could never be refused, so it is skipped.
        if (pictureDifference(moved.get(), page.bitmap).empty())
            continue;
        EXPECT_NE(pictureDifference(moved.get(), expected.get(), c.tolerance), "")
            << c.name << ": the page " << movementName(movement) << " passes";
    }
}

TEST(PagePixels, MatchGhostscriptsOwnDevices)
{
    TempDir work;
    std::string primaries = pdfWrite(primaryColoursPostScript(), work.path(), "primaries");
    ASSERT_FALSE(primaries.empty());
    std::string shapesPs = flatShapesPostScript();
    std::string shapes = pdfWrite(shapesPs, work.path(), "shapes");
    ASSERT_FALSE(shapes.empty());
    // The variable changes from PostScript text to the path of the written file, so pdfWrite above
    // has to take the text first.
    shapesPs = work.write("shapes.ps", shapesPs);
    std::string eps = work.write("offset.eps", offsetBoxEps());
    std::string primariesPs = work.write("primaries.ps", primaryColoursPostScript());
    const std::string twoPages = testDataFile("pdf/ghostscript-two-pages.pdf");
    const std::string groff = testDataFile("dsc/groff-landscape-a4.ps");
    // Colours that the 4-bit palette holds exactly; the 8-bit palette does
    // not hold them all (its pages are PalettePages' subject).
    const PixelCase cases[] = {
        {"flat shapes, 24 bits", shapes, 1, 144, 24, 4, 0, "", "png16m", kSamePixels},
        {"flat shapes, 32 bits", shapes, 1, 100, 32, 4, 0, "", "png16m", kSamePixels},
        {"flat shapes, 16 bits", shapes, 1, 144, 16, 1, 0, "", "png16m", kSamePixels},
        {"flat shapes, 4 bits", shapes, 1, 144, 4, 1, 0, "", "png16m", kSamePixels},
        {"flat shapes, PostScript, 24 bits", shapesPs, 1, 100, 24, 4, 0, "", "png16m", kSamePixels},
        {"pdfwrite, page 2, 100 dpi", twoPages, 2, 100, 24, 4, 0, "", "png16m", kAntiAliasedEdges},
        {"pdfwrite, page 2, 1 bit", twoPages, 2, 150, 1, 4, 0, "", "pngmono", kUnsmoothedEdges},
        {"pdfwrite, halftoned grey, 1 bit", twoPages, 1, 300, 1, 4, 0, "", "pngmono", kHalftoneCells},
        {"pdfwrite, halftoned grey, 1 bit, 100 dpi", twoPages, 1, 100, 1, 4, 0, "", "pngmono", kHalftoneCells},
        {"qpdf linearized, 24 bits", testDataFile("pdf/qpdf-linearized.pdf"), 1, 96, 24, 4, 0, "", "png16m",
         kAntiAliasedEdges},
        {"qpdf encrypted, user password", testDataFile("pdf/qpdf-rc4-128.pdf"), 2, 120, 24, 2, 0, "user", "png16m",
         kAntiAliasedEdges},
        {"qpdf encrypted, 1 bit", testDataFile("pdf/qpdf-rc4-40.pdf"), 1, 72, 1, 1, 0, "user", "pngmono",
         kUnsmoothedEdges},
        {"primaries, 32 bits", primaries, 1, 144, 32, 4, 0, "", "png16m", kAntiAliasedEdges},
        {"primaries, 16 bits", primaries, 1, 144, 16, 1, 0, "", "png16m", kUnsmoothedEdges},
        {"primaries, 4 bits", primaries, 1, 144, 4, 1, 0, "", "png16m", kUnsmoothedEdges},
        {"text, 8 bits, grey", twoPages, 2, 100, 8, 1, 0, "", "pnggray", kUnsmoothedEdges},
        {"multi-page PostScript, page 2", groff, 2, 72, 24, 4, 0x01, "", "png16m", kAntiAliasedEdges},
        {"multi-page PostScript, page 1, 1 bit", groff, 1, 100, 1, 4, 0x01, "", "pngmono", kUnsmoothedEdges},
        {"multi-page PostScript, page 2, 8 bits", groff, 2, 100, 8, 1, 0x01, "", "pnggray", kUnsmoothedEdges},
        {"PostScript, 24 bits", primariesPs, 1, 100, 24, 4, 0, "", "png16m", kAntiAliasedEdges},
        {"PostScript, 32 bits, no CIE colour", primariesPs, 1, 100, 32, 4, 0x10, "", "png16m", kAntiAliasedEdges},
        {"EPS with an offset box", eps, 1, 150, 24, 4, 0, "", "png16m", kAntiAliasedEdges},
        {"EPS, whole page", eps, 1, 72, 24, 4, 0x01, "", "png16m", kAntiAliasedEdges},
    };
    for (const PixelCase& c : cases)
        expectGhostscriptsPixels(c, work.path());
}

}  // namespace
}  // namespace vn::test
