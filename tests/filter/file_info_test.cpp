// fltInfo on PostScript, EPS and PDF files: sizes, page choice, bit depths,
// and the temporary copy of a file reachable only through the caller's I/O.
#include "support/filter_library.h"
#include "support/memory_file.h"
#include "support/pdf_builder.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace vn::test {
namespace {

// Checks fltInfo's answers for PostScript, EPS and PDF input, from files on disk and from memory.
// For disk files, describe() builds a request, runs the filter and copies the answer out before
// freeing the request; withPadding() makes short texts long enough to be recognised. Two tests
// build their requests by hand instead, because they bind a MemoryFile's functions as the caller
// and set its handle, so that the filter gets the bytes through those functions.
struct InfoOutcome {
    int32_t result;
    FileInfo info;
    int32_t selectedPage;
    uint32_t flags;
};

InfoOutcome describe(const std::string& path, int32_t page, int32_t xDpi, int32_t yDpi, int32_t bpp = 0,
                     uint32_t flags = 0, const char* password = "")
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), page, xDpi, yDpi, bpp, kernelCaller());
    EXPECT_NE(request, nullptr);
    // Flags are set before the call and read back after it, so a test can see whether the call
    // changed them.
    request->flags = flags;
    std::strncpy(request->password, password, sizeof request->password - 1);
    InfoOutcome outcome;
    outcome.result = filterLibrary().fltInfo(request);
    outcome.info = *request->fileInfo;
    outcome.selectedPage = request->pageSelection->pageNumber;
    outcome.flags = request->flags;
    vnk::freeInfoRequest(request);
    return outcome;
}

// Text of 80 bytes or more comes back unchanged. The size is compared before subtracting because
// it is unsigned, and 80 minus a longer length would wrap to a huge count. A 12-byte text gets 68
// newlines, placed at the end so that they follow the header lines.
std::string withPadding(std::string text)
{
    // Recognition needs 64 bytes.
    return text + std::string(text.size() < 80 ? 80 - text.size() : 0, '\n');
}

// dpi, bpp and flags go into the request; the fields after them are what must come back.
struct PsCase {
    const char* name;
    std::string text;
    int32_t dpi;
    int32_t bpp;
    uint32_t flags;
    int32_t formatCode, width, height, pageCount, bitsPerPixel;
    int32_t imageSize;
};

TEST(FileInfoPostScript, SizesFromTheBoundingBoxOrLetter)
{
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n";
    // imageSize is the row in bytes, rounded up to a multiple of 4, times the height: 2550 pixels
    // at 24 bits take 7650 bytes, held as 7652, and times 3300 that is 25251600; at 1 bit, 319
    // becomes 320, giving 1056000. Flag 1 asks for the whole page: a box away from the origin then
    // gives letter size, 612 x 792, while one starting at the origin keeps its own size.
    const PsCase cases[] = {
        {"no comments", "%!\nshowpage\n", 300, 0, 0, 222, 2550, 3300, 1, 24, 25251600},
        {"no comments, 1 bit", "%!\nshowpage\n", 300, 1, 0, 222, 2550, 3300, 1, 1, 1056000},
        {"letter at 96 dpi", "%!PS-Adobe-3.0\n%%EndComments\n", 96, 0, 0, 222, 816, 1056, 1, 24, 816 * 3 * 1056},
        {"eps at origin", eps + "%%BoundingBox: 0 0 200 100\n%%EndComments\n", 72, 0, 0, 16, 200, 100, 1, 24,
         600 * 100},
        {"eps off origin", eps + "%%BoundingBox: 100 100 300 200\n%%EndComments\n", 72, 0, 0, 16, 200, 100, 1,
         24, 600 * 100},
        {"eps off origin, whole page", eps + "%%BoundingBox: 100 100 300 200\n%%EndComments\n", 72, 0, 1, 16, 612,
         792, 1, 24, 1836 * 792},
        {"eps at origin, whole page", eps + "%%BoundingBox: 0 0 200 100\n%%EndComments\n", 72, 0, 1, 16, 200, 100,
         1, 24, 600 * 100},
        {"box at 300 dpi", eps + "%%BoundingBox: 0 0 612 792\n", 300, 8, 0, 16, 2550, 3300, 1, 8, 2552 * 3300},
        {"reversed box", eps + "%%BoundingBox: 300 200 100 100\n", 72, 0, 0, 16, 200, 100, 1, 24, 600 * 100},
        // Either pair of opposite corners may come first: this box starts at the origin.
        {"reversed box at origin, whole page", eps + "%%BoundingBox: 400 300 0 0\n", 72, 0, 1, 16, 400, 300, 1, 24,
         1200 * 300},
        {"box left of and below the origin", eps + "%%BoundingBox: 0 0 -200 -100\n", 72, 0, 0, 16, 200, 100, 1, 24,
         600 * 100},
        // A box without area says nothing about the page.
        {"empty box", eps + "%%BoundingBox: 0 0 0 0\n", 72, 0, 0, 16, 612, 792, 1, 24, 1836 * 792},
        {"box of zero width", eps + "%%BoundingBox: 100 100 100 300\n", 72, 0, 0, 16, 612, 792, 1, 24, 1836 * 792},
        {"pages", "%!PS-Adobe-3.0\n%%Pages: 3\n%%BoundingBox: 0 0 10 10\n", 72, 0, 0, 222, 10, 10, 3, 24, 32 * 10},
        {"pages atend", "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n", 72, 0, 0, 222, 612, 792, 1, 24,
         1836 * 792},
        // The box of a file that does not open with the DSC header line is not used.
        {"not dsc", "%!PS\n%%BoundingBox: 0 0 10 10\n", 72, 0, 0, 222, 612, 792, 1, 24, 1836 * 792},
        // An empty line would end the header; two carriage returns keep it going.
        {"cr cr", "%!PS-Adobe-3.0\r\r%%Title: x\r%%BoundingBox: 0 0 40 30\r%%EndComments\r", 72, 0, 0, 222, 40,
         30, 1, 24, 120 * 30},
        {"lf lf", "%!PS-Adobe-3.0\n\n%%Title: x\n%%BoundingBox: 0 0 40 30\n%%EndComments\n", 72, 0, 0, 222, 612,
         792, 1, 24, 1836 * 792},
    };
    TempDir tmp;
    for (const PsCase& c : cases) {
        std::string path = tmp.write("file.ps", withPadding(c.text));
        InfoOutcome out = describe(path, 1, c.dpi, c.dpi, c.bpp, c.flags);
        ASSERT_EQ(out.result, 1) << c.name;
        EXPECT_EQ(out.info.formatCode, c.formatCode) << c.name;
        EXPECT_EQ(out.info.width, c.width) << c.name;
        EXPECT_EQ(out.info.height, c.height) << c.name;
        EXPECT_EQ(out.info.pageCount, c.pageCount) << c.name;
        EXPECT_EQ(out.info.bitsPerPixel, c.bitsPerPixel) << c.name;
        EXPECT_EQ(out.info.imageSize, c.imageSize) << c.name;
        EXPECT_EQ(out.info.rowOrder, 4) << c.name;
        EXPECT_EQ(out.info.xResolution, c.dpi) << c.name;
        EXPECT_EQ(out.flags, c.flags) << c.name << ": PostScript leaves the flags alone";
    }
}

TEST(FileInfoPostScript, DosEpsIsScannedFromItsPostScriptSection)
{
    std::string postscript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 123 45\n%%EndComments\n";
    std::string preview(300, 'x');
    // Gives a number as four bytes, lowest first. The braces build the string from the chars
    // themselves, so zero bytes are kept.
    auto word = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // The header is 4 + 6 x 4 + 2 = 30 bytes. The preview starts at 30 and takes 300, so the first
    // word puts the PostScript at 330; the second is its length.
    std::string file = "\xC5\xD0\xD3\xC6" + word(30 + 300) + word(uint32_t(postscript.size())) + word(0) + word(0) +
                       word(30) + word(300) + "\xFF\xFF" + preview + postscript;
    TempDir tmp;
    InfoOutcome out = describe(tmp.write("dos.eps", file), 1, 72, 72);
    ASSERT_EQ(out.result, 1);
    EXPECT_EQ(out.info.formatCode, 16);
    // The preview holds nothing but x's, so this size must come from the PostScript section.
    EXPECT_EQ(out.info.width, 123);
    EXPECT_EQ(out.info.height, 45);
}

TEST(FileInfoPostScript, PageChoiceIsClamped)
{
    const struct {
        int32_t asked, chosen, selection;
    } cases[] = {{2, 2, 2}, {7, 3, 3}, {0, 1, 1}, {-4, 1, 1}, {3, 3, 3}};
    TempDir tmp;
    // The three pages are only declared in the header; none follows. The clamp thus works from the
    // declared count.
    std::string path = tmp.write("three.ps", withPadding("%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n"));
    for (const auto& c : cases) {
        InfoOutcome out = describe(path, c.asked, 72, 72);
        ASSERT_EQ(out.result, 1);
        EXPECT_EQ(out.info.pageNumber, c.chosen) << c.asked;
        EXPECT_EQ(out.selectedPage, c.selection) << c.asked;
    }
}

TEST(FileInfo, MissingFileAndRefusedFormats)
{
    TempDir tmp;
    EXPECT_EQ(describe(tmp.file("absent.pdf"), 1, 72, 72).result, kErrorOpenFailed);
    // Padded to 80 bytes, the text is refused for its content and not for being too short.
    EXPECT_EQ(describe(tmp.write("text.txt", withPadding("plain words")), 1, 72, 72).result, kErrorFileRefused);
}

TEST(FileInfo, ThreadsReadThroughTheirOwnFunctions)
{
    // Two threads describe a file of the same bare name at once; each bound
    // its own functions, so each must see its own bytes.
    auto worker = [](int width, int height, int* wrong) {
        // File and caller are locals of the worker, so the threads have the name, the handle value
        // and the filter library in common, but not the bytes.
        MemoryFile file{"in-memory", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(width) + " " +
                        std::to_string(height) + "\n%%EndComments\n" + std::string(40, '%')};
        vnk::CallerContext caller = memoryCaller(&file);
        for (int i = 0; i < 40; ++i) {
            InfoRequest* request = vnk::createInfoRequest("in-memory", 1, 72, 72, 0, &caller);
            request->file = MemoryFile::kHandle;
            int32_t result = filterLibrary().fltInfo(request);
            *wrong += result != 1 || request->fileInfo->width != width || request->fileInfo->height != height;
            // The handle was put in by hand, so it is taken out again before the request is freed.
            request->file = -1;
            vnk::freeInfoRequest(request);
        }
    };
    // Each thread writes only its own counter, and both are read after the joins, so they need no
    // lock. The sizes differ, so bytes taken from the other thread's file would count as wrong.
    int wrongA = 0, wrongB = 0;
    std::thread a(worker, 300, 200, &wrongA), b(worker, 120, 90, &wrongB);
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST(FileInfo, BareNameIsReadThroughATemporaryCopy)
{
    TempDir tmp;
    // Points temporary files at a directory that starts empty, so that the listing below shows any
    // copy left behind.
    ScopedEnvironment tmpdir("TMPDIR", tmp.path().c_str());
    // PostScript and PDF are both tried, and both describe 300 x 200 so that one set of checks
    // fits.
    for (const std::string& bytes : {withPadding("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 200\n%%EndComments\n"),
                                     buildPagesPdf({"[0 0 300 200]"})}) {
        MemoryFile file{"in-memory", bytes};
        vnk::CallerContext caller = memoryCaller(&file);
        InfoRequest* request = vnk::createInfoRequest("in-memory", 1, 72, 72, 0, &caller);
        ASSERT_NE(request, nullptr);
        request->file = MemoryFile::kHandle;  // the kernel's handle of the same file
        EXPECT_EQ(filterLibrary().fltInfo(request), 1);
        EXPECT_EQ(request->fileInfo->width, 300);
        EXPECT_EQ(request->fileInfo->height, 200);
        request->file = -1;
        vnk::freeInfoRequest(request);
        std::string listing;
        // The -A switch lists hidden files too but leaves out the two dot entries, so an empty
        // directory gives empty output.
        runCommand("ls -A " + shellQuoted(tmp.path()), &listing);
        EXPECT_EQ(listing, "") << "the temporary copy is deleted";
    }
}

}  // namespace
}  // namespace vn::test
