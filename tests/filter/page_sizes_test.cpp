// Page sizes as fltInfo reports them. PDF page boxes as PDF allows them:
// corners in either order, the crop box cut to the media box, boxes
// inherited through the page tree; each case beside mutool's and
// Ghostscript's own picture of the same file. Sizes that the 32-bit fields
// cannot hold are refused instead of wrapped.
#include "support/filter_library.h"
#include "support/pdf_builder.h"
#include "support/peer_pictures.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace vn::test {
namespace {

struct Described {
    int32_t result;
    FileInfo info;
};

Described describe(const std::string& path, int32_t dpi, int32_t bpp = 0, uint32_t flags = 0)
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, dpi, dpi, bpp, kernelCaller());
    EXPECT_NE(request, nullptr);
    request->flags = flags;
    Described out{filterLibrary().fltInfo(request), *request->fileInfo};
    vnk::freeInfoRequest(request);
    return out;
}

struct Size {
    int32_t width = 0, height = 0;
};

std::string describe(const Size& size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

Size bitmapSize(vnk::Bitmap* bitmap)
{
    Size size;
    if (bitmap)
        size = {bitmap->header.width, bitmap->header.height};
    vnk::freeBitmap(bitmap);
    return size;
}

// Ghostscript's own picture of page 1, as the render job asks for it: the
// crop box, or (when the job sets the crop box aside) the media box.
Size ghostscriptSize(const std::string& pdf, int dpi, bool useCropBox, const std::string& work)
{
    std::string png = work + "/gs-size.png";
    std::remove(png.c_str());
    PeerDrawing drawing;
    drawing.resolution = dpi;
    drawing.useCropBox = useCropBox;
    return bitmapSize(drawWithGhostscript(pdf, png, drawing));
}

// The media box that "mutool pages" lists for page 1, at the resolution.
Size mutoolMediaBox(const std::string& pdf, int dpi)
{
    std::string listing;
    if (runCommand("mutool pages " + shellQuoted(pdf) + " 1", &listing) != 0)
        return Size();
    size_t at = listing.find("<MediaBox ");
    double l, b, r, t;
    if (at == std::string::npos ||
        std::sscanf(listing.c_str() + at, "<MediaBox l=\"%lf\" b=\"%lf\" r=\"%lf\" t=\"%lf\"", &l, &b, &r, &t) != 4)
        return Size();
    return Size{int32_t(std::lround((r - l) * dpi / 72)), int32_t(std::lround((t - b) * dpi / 72))};
}

enum class Shown {
    // The crop box cut to the media box: mutool's picture, and Ghostscript's
    // with its crop box switch.
    visibleBox,
    // The same, where Ghostscript draws the whole crop box (a box written the
    // other way round, the crop box past the media box): mutool's picture;
    // the render job has Ghostscript draw the media box, as mutool lists it,
    // and cuts the visible part from it.
    visibleBoxCutFromMedia,
    // The crop box keeps nothing and is set aside: the media box as mutool
    // lists it, and Ghostscript's picture without its crop box switch.
    mediaBox,
};

struct BoxCase {
    const char* name;
    std::string pageEntries;
    std::string pagesEntries;
    int32_t dpi;
    int32_t width, height;  // as fltInfo reports them, after rotation
    Shown shown;
};

TEST(PageSizes, BoxesInAnyCornerOrderAndTheCropBoxCutToTheMediaBox)
{
    ASSERT_TRUE(havePeer("mutool") && havePeer("gs"));
    const std::string letter = "/MediaBox [0 0 612 792] ";
    const BoxCase cases[] = {
        {"letter", letter, "", 72, 612, 792, Shown::visibleBox},
        {"reversed media box", "/MediaBox [612 792 0 0]", "", 72, 612, 792, Shown::visibleBox},
        {"media box reversed in x only", "/MediaBox [612 0 0 792]", "", 144, 1224, 1584, Shown::visibleBox},
        {"reversed crop box", letter + "/CropBox [350 450 50 50]", "", 72, 300, 400, Shown::visibleBox},
        {"reversed crop box, 144 dpi", letter + "/CropBox [350 450 50 50]", "", 144, 600, 800, Shown::visibleBox},
        {"crop box larger than the media box", "/MediaBox [0 0 300 400] /CropBox [-100 -100 1000 1000]", "", 72,
         300, 400, Shown::visibleBox},
        {"crop box partly outside", letter + "/CropBox [500 600 800 900]", "", 72, 112, 192, Shown::visibleBox},
        {"crop box with a negative origin", letter + "/CropBox [-50 -50 250 350]", "", 72, 250, 350,
         Shown::visibleBox},
        {"both boxes with negative origins", "/MediaBox [-100 -200 500 600] /CropBox [-50 -150 250 250]", "", 72,
         300, 400, Shown::visibleBox},
        {"rotated 90, reversed media box", "/MediaBox [612 792 0 0] /Rotate 90", "", 72, 792, 612,
         Shown::visibleBox},
        {"rotated 270, reversed crop box", letter + "/CropBox [350 450 50 50] /Rotate 270", "", 72, 400, 300,
         Shown::visibleBox},
        // Fractions above one half, where every reader's rounding agrees.
        {"real-number corners", "/MediaBox [0.25 0.5 595.95 842.3] /CropBox [300.9 400.8 10.2 20.1]", "", 72, 291,
         381, Shown::visibleBox},
        {"inherited reversed boxes", "", "/MediaBox [612 792 0 0] /CropBox [400 500 100 100]", 72, 300, 400,
         Shown::visibleBox},
        {"reversed crop box past the media box", letter + "/CropBox [353 900 13 50]", "", 72, 340, 742,
         Shown::visibleBoxCutFromMedia},
        {"reversed media box, crop box past it", "/MediaBox [612 792 0 0] /CropBox [-50 100 300 500]", "", 72, 300,
         400, Shown::visibleBoxCutFromMedia},
        {"inherited media box, own crop box", "/CropBox [1000 1000 300 400]", "/MediaBox [612 792 0 0]", 72, 312,
         392, Shown::visibleBox},
        {"own media box over an inherited one", "/MediaBox [0 0 200 100]", "/MediaBox [0 0 612 792]", 72, 200,
         100, Shown::visibleBox},
        // A crop box without area: mutool and Ghostscript both show the media box.
        {"crop box of zero width", letter + "/CropBox [100 100 100 300]", "", 72, 612, 792, Shown::visibleBox},
        // A crop box beside the page: mutool and Ghostscript show an 88 x 8
        // remnant of the reversed intersection; set aside, the media box stands.
        {"crop box beside the media box", letter + "/CropBox [700 800 900 1000]", "", 72, 612, 792,
         Shown::mediaBox},
        // Sharing only an edge: Ghostscript refuses the page with its crop box
        // switch, mutool draws 1 x 1 pixels.
        {"crop box meeting the media box at an edge", letter + "/CropBox [612 0 700 792]", "", 72, 612, 792,
         Shown::mediaBox},
    };
    TempDir tmp;
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = tmp.write("boxes.pdf", buildBoxesPdf(c.pageEntries, c.pagesEntries));
        Described out = describe(path, c.dpi);
        ASSERT_EQ(out.result, kSuccess);
        const Size reported{out.info.width, out.info.height};
        EXPECT_EQ(describe(reported), describe(Size{c.width, c.height}));
        EXPECT_EQ(out.info.imageSize, ((c.width * 24 + 31) / 8 & ~3) * c.height);
        switch (c.shown) {
        case Shown::visibleBox:
            EXPECT_EQ(describe(bitmapSize(renderWithMutool(path, c.dpi, tmp.path()))), describe(reported))
                << "mutool's picture";
            EXPECT_EQ(describe(ghostscriptSize(path, c.dpi, true, tmp.path())), describe(reported))
                << "Ghostscript's picture of the crop box";
            break;
        case Shown::visibleBoxCutFromMedia:
            EXPECT_EQ(describe(bitmapSize(renderWithMutool(path, c.dpi, tmp.path()))), describe(reported))
                << "mutool's picture";
            EXPECT_EQ(describe(ghostscriptSize(path, c.dpi, false, tmp.path())), describe(mutoolMediaBox(path, c.dpi)))
                << "Ghostscript's picture of the media box";
            break;
        case Shown::mediaBox:
            EXPECT_EQ(describe(mutoolMediaBox(path, c.dpi)), describe(reported)) << "mutool's media box";
            EXPECT_EQ(describe(ghostscriptSize(path, c.dpi, false, tmp.path())), describe(reported))
                << "Ghostscript's picture of the media box";
            break;
        }
    }
}

struct RefusedCase {
    const char* name;
    std::string file;
    int32_t dpi;
    int32_t bpp;
};

TEST(PageSizes, EmptyPagesAndSizesPast32BitsAreRefused)
{
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: ";
    // Recognition needs 64 bytes.
    const std::string padding = "\n%%EndComments\n" + std::string(64, '\n');
    const RefusedCase cases[] = {
        {"media box of zero width", buildBoxesPdf("/MediaBox [0 0 0 792]"), 72, 0},
        {"media box of zero height, reversed", buildBoxesPdf("/MediaBox [612 0 0 0]"), 72, 0},
        {"inherited media box of one point", buildBoxesPdf("", "/MediaBox [100 100 100 100]"), 72, 0},
        {"a page smaller than a pixel", buildBoxesPdf("/MediaBox [0 0 30 30]"), 1, 0},
        // 120,000 pixels square at 24 bits: 43.2 GB, 250,327,040 once wrapped.
        {"14,400 points at 600 dpi", buildBoxesPdf("/MediaBox [0 0 14400 14400]"), 600, 0},
        // A width held saturated at 2^31 - 1 would give a 1-row image that fits.
        {"width past 2^31", buildBoxesPdf("/MediaBox [0 0 20000000 0.01]"), 10000, 1},
        {"height past 2^31", buildBoxesPdf("/MediaBox [0 0 0.01 20000000]"), 10000, 1},
        // 65,536 bytes a row, 32,768 rows: 2^31 bytes.
        {"image size of 2^31 bytes", buildBoxesPdf("/MediaBox [0 0 65536 32768]"), 72, 8},
        {"EPS box past 2^31 bytes", eps + "0 0 14400 14400" + padding, 600, 0},
        {"EPS box written from its upper corner, past 2^31 bytes", eps + "14400 14400 0 0" + padding, 600, 0},
        {"EPS box past 2^31 pixels", eps + "0 0 2000000000 1" + padding, 200, 1},
        {"PostScript letter page past 2^31 pixels", "%!PS-Adobe-3.0\n" + padding, 300000000, 1},
        {"PostScript page at no resolution", "%!PS-Adobe-3.0\n" + padding, 0, 0},
    };
    TempDir tmp;
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Described out = describe(tmp.write("refused", c.file), c.dpi, c.bpp);
        EXPECT_EQ(out.result, kErrorInvalidRequest)
            << out.info.width << " x " << out.info.height << ", " << out.info.imageSize << " bytes";
    }
    // Ghostscript draws no page of an empty media box either.
    std::string empty = tmp.write("empty.pdf", buildBoxesPdf("/MediaBox [0 0 0 792]"));
    EXPECT_EQ(describe(ghostscriptSize(empty, 72, true, tmp.path())), describe(Size()));
}

TEST(PageSizes, TheLargestSizesThatFitAreReportedWhole)
{
    const struct {
        const char* name;
        std::string file;
        int32_t dpi, bpp, width, height, imageSize;
    } cases[] = {
        {"14,400 points at 72 dpi", buildBoxesPdf("/MediaBox [0 0 14400 14400]"), 72, 0, 14400, 14400,
         622080000},
        {"one row less than 2^31 bytes", buildBoxesPdf("/MediaBox [0 0 65536 32767]"), 72, 8, 65536, 32767,
         2147418112},
        // The widest page below 2^31 pixels that the page query's float holds.
        {"a row of 268 MB at 1 bit", buildBoxesPdf("/MediaBox [0 0 2147483520 1]"), 72, 1, 2147483520, 1,
         268435440},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Described out = describe(tmp.write("large.pdf", c.file), c.dpi, c.bpp);
        ASSERT_EQ(out.result, kSuccess);
        EXPECT_EQ(out.info.width, c.width);
        EXPECT_EQ(out.info.height, c.height);
        EXPECT_EQ(out.info.imageSize, c.imageSize);
    }
}

}  // namespace
}  // namespace vn::test
