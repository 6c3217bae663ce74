// fltInfo on PDF files: sizes and rotation, the page choice, bit depths of
// the raster PDFs this filter wrote, and passwords.
#include "support/filter_library.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vn::test {
namespace {

// Checks what fltInfo reports for PDF files made on the spot: size, depth, page number, flags and
// result code. describe() does each query: it makes a request, sets the password, calls the
// filter, copies the answer out and frees the request, so the tests hold plain values. The depth
// test goes through savedRaster(), which has the filter itself write the file that describe() then
// reads back.
struct Described {
    int32_t result;
    FileInfo info;
    int32_t selectedPage;
    uint32_t flags;
};

Described describe(const std::string& path, int32_t page, int32_t dpi, int32_t bpp = 0, const char* password = "")
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), page, dpi, dpi, bpp, kernelCaller());
    EXPECT_NE(request, nullptr);
    std::strncpy(request->password, password, sizeof request->password - 1);
    // Braced initialisers run from left to right, so fltInfo has filled the request before its
    // fields are copied. Moving result further down in Described would copy them too early.
    Described out{filterLibrary().fltInfo(request), *request->fileInfo, request->pageSelection->pageNumber,
                  request->flags};
    vnk::freeInfoRequest(request);
    return out;
}

struct PageCase {
    const char* name;
    std::string mediaBox;
    std::string pageEntries;
    int32_t dpi, width, height;
};

TEST(FileInfoPdf, SizeRotationAndCropBox)
{
    // Sizes are points times dpi over 72: 612 x 200 / 72 gives 1700. A quarter turn either way
    // swaps the sides, so the 100 x 200 crop box becomes 200 x 100 at 270. A crop box without
    // width is set aside and the media box counts.
    const PageCase cases[] = {
        {"letter at 72", "[0 0 612 792]", "", 72, 612, 792},
        {"letter at 200", "[0 0 612 792]", "", 200, 1700, 2200},
        {"rotated 90", "[0 0 612 792]", "/Rotate 90", 72, 792, 612},
        {"rotated -90", "[0 0 612 792]", "/Rotate -90", 72, 792, 612},
        {"rotated 180", "[0 0 612 792]", "/Rotate 180", 72, 612, 792},
        {"rotated 45 stays", "[0 0 612 792]", "/Rotate 45", 72, 612, 792},
        {"crop box", "[0 0 612 792]", "/CropBox [10 20 110 220]", 72, 100, 200},
        {"crop box rotated", "[0 0 612 792]", "/CropBox [10 20 110 220] /Rotate 270", 72, 200, 100},
        {"zero-width crop box", "[0 0 612 792]", "/CropBox [10 20 10 220]", 72, 612, 792},
        // r(): 0.5 rounds down, more rounds up.
        {"half points", "[0 0 100.5 100.75]", "", 72, 100, 101},
        {"offset box", "[100 100 400 300]", "", 72, 300, 200},
    };
    TempDir tmp;
    for (const PageCase& c : cases) {
        std::string path = tmp.write("page.pdf", buildPagesPdf({c.mediaBox}, c.pageEntries));
        Described out = describe(path, 1, c.dpi);
        ASSERT_EQ(out.result, 1) << c.name;
        EXPECT_EQ(out.info.formatCode, 146) << c.name;
        EXPECT_EQ(out.info.width, c.width) << c.name;
        EXPECT_EQ(out.info.height, c.height) << c.name;
        EXPECT_EQ(out.info.bitsPerPixel, 24) << c.name;
        EXPECT_EQ(out.flags & 1u, 1u) << c.name << ": whole-page mode is set for PDF";
    }
}

TEST(FileInfoPdf, PageChoiceIsClampedToTheDocument)
{
    TempDir tmp;
    std::string path = tmp.write("three.pdf", buildPagesPdf({"[0 0 100 100]", "[0 0 200 200]", "[0 0 300 300]"}));
    // Each page has its own width, so the width proves which page was measured: asking for 7 of 3
    // must give page 3 and 300, asking for 0 or -1 page 1 and 100.
    const struct {
        int32_t asked, chosen, width;
    } cases[] = {{2, 2, 200}, {7, 3, 300}, {0, 1, 100}, {-1, 1, 100}};
    for (const auto& c : cases) {
        Described out = describe(path, c.asked, 72);
        ASSERT_EQ(out.result, 1);
        EXPECT_EQ(out.info.pageCount, 3);
        EXPECT_EQ(out.info.pageNumber, c.chosen) << c.asked;
        EXPECT_EQ(out.selectedPage, c.chosen) << c.asked;
        EXPECT_EQ(out.info.width, c.width) << c.asked;
    }
}

// Has the filter write a 20 x 10 picture as a PDF. The depth is part of the file name, so pictures
// of different depths do not overwrite each other.
std::string savedRaster(const TempDir& tmp, int bpp)
{
    vnk::Bitmap* picture = vnk::createBitmap(20, 10, bpp, vnk::kRowOrderTopDown, 0, 0);
    std::string path = tmp.file("raster-" + std::to_string(bpp) + ".pdf");
    SaveRequest* request = vnk::createSaveRequest(path.c_str(), &picture->header, bpp, 146, kernelCaller());
    request->options->pageNumber = 1;
    // EXPECT rather than ASSERT: gtest's ASSERT returns without a value, which does not compile in
    // a function returning a string, and the cleanup below must still run.
    EXPECT_EQ(filterLibrary().fltSave(request), 1);
    vnk::freeSaveRequest(request);
    vnk::freeBitmap(picture);
    return path;
}

TEST(FileInfoPdf, OwnRasterFilesReportTheirImagesDepth)
{
    TempDir tmp;
    // Depth 2 comes back as 4; the others come back as saved.
    const struct {
        int bpp, reported;
    } cases[] = {{1, 1}, {2, 4}, {4, 4}, {8, 8}, {24, 24}};
    for (const auto& c : cases) {
        std::string path = savedRaster(tmp, c.bpp);
        Described out = describe(path, 1, 72);
        ASSERT_EQ(out.result, 1);
        EXPECT_EQ(out.info.bitsPerPixel, c.reported) << c.bpp;
        EXPECT_EQ(out.info.width, 20);
        EXPECT_EQ(describe(path, 1, 72, 8).info.bitsPerPixel, 8) << "a requested depth wins";
    }
    // One byte more and the file is no longer an unchanged file of ours.
    std::string path = savedRaster(tmp, 1);
    // readFile() has returned the whole content before writeTo() starts on the same path. The
    // added newline leaves the page as it was, yet the reported depth goes from 1 to 24.
    TempDir::writeTo(path, readFile(path) + "\n");
    EXPECT_EQ(describe(path, 1, 72).info.bitsPerPixel, 24);
}

TEST(FileInfoPdf, ForeignFilesAreNotProbed)
{
    // An 8-bit gray image named Im1 in a file that is not one of ours.
    std::string pdf = buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] /Resources << /XObject << /Im1 4 0 R >>"
                                " /ProcSet [/PDF /ImageB] >> >>",
                                "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                "/ColorSpace /DeviceGray /Length 1 >>\nstream\n\x80\nendstream"});
    TempDir tmp;
    std::string path = tmp.write("foreign.pdf", pdf);
    // The answer is 24 although the image has 8 bits, so its depth was not looked up.
    EXPECT_EQ(describe(path, 1, 72).info.bitsPerPixel, 24);
    EXPECT_EQ(describe(path, 1, 72, 8).info.bitsPerPixel, 8);
}

TEST(FileInfoPdf, EncryptedFilesNeedTheirPassword)
{
    TempDir tmp;
    std::string plain = tmp.write("plain.pdf", buildPagesPdf({"[0 0 300 400]"}));
    std::string locked = tmp.file("locked.pdf");
    std::string output;
    // qpdf takes the user password, the owner password and then the key length; it refuses 40-bit
    // keys without the weak-crypto switch. ASSERT, because the rest needs locked.pdf.
    ASSERT_EQ(runCommand("qpdf --allow-weak-crypto --encrypt user owner 40 -- " + shellQuoted(plain) + " " +
                             shellQuoted(locked), &output), 0) << output;
    EXPECT_EQ(describe(locked, 1, 72).result, kErrorPdfOpen);
    EXPECT_EQ(describe(locked, 1, 72, 0, "wrong").result, kErrorPasswordWrong);
    Described opened = describe(locked, 1, 72, 0, "user");
    ASSERT_EQ(opened.result, 1);
    EXPECT_EQ(opened.info.width, 300);
    EXPECT_EQ(opened.info.height, 400);
    // The owner password opens the file as well.
    Described byOwner = describe(locked, 1, 72, 0, "owner");
    ASSERT_EQ(byOwner.result, 1);
    EXPECT_EQ(byOwner.info.width, 300);
}

TEST(FileInfoPdf, UnreadableFilesAreRefused)
{
    TempDir tmp;
    // The header gets the file recognised as PDF and the filler takes it past the 64 bytes
    // recognition needs, so the failure comes from opening the document.
    std::string path = tmp.write("broken.pdf", "%PDF-1.4\n" + std::string(200, 'x') + "\n");
    EXPECT_EQ(describe(path, 1, 72).result, kErrorPdfOpen);
}

}  // namespace
}  // namespace vn::test
