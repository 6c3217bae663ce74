/*
 * Runs queryPdfPage from end to end on small PDF files that each test writes to a temporary
 * directory. Most tests build a file from a table of page entries or resources, call the query
 * through a helper that prefills the result, and compare the returned fields. The prefilled values
 * matter because the result is also input: its depth and system font fields say whether those
 * answers are wanted. The remaining tests cover refused input and queries running on several
 * threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pdf/page_query.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

// Three pages; page 2 carries the given entries, page 3 an image setup.
std::string threePages(const std::string& secondPage, const std::string& resources = "<< >>")
{
    // The bodies become objects 1, 2, 3 and so on in this order, which the references rely on: the
    // pages are 3 to 5 and the resources 6. Page 1 has no box of its own and takes 612 by 792 from
    // the page tree node; page 3 overrides it. The three widths and the rotation of page 1 let a
    // test tell which page was answered.
    return test::simplePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] /Resources 6 0 R >>",
        "<< /Type /Page /Rotate 90 >>",
        "<< /Type /Page " + secondPage + " >>",
        "<< /Type /Page /MediaBox [0 0 300 300] >>",
        resources,
    });
}

struct Query {
    int32_t status;
    PageQueryResult result;
};

Query query(const std::string& path, int32_t dpi, int32_t page, int32_t bits = 0, int32_t useCropBox = 1,
            const char* password = nullptr)
{
    Query q;
    // No test expects -99, so a field the query failed to fill shows up in the comparison. The
    // depth field takes the caller's value, where -1 asks for the probe, and the final 0 leaves
    // the system font answer unasked.
    q.result = {-99, -99.0f, -99.0f, bits, -99, -99.0f, -99.0f, 0};
    q.status = queryPdfPage(path.c_str(), &q.result, dpi, dpi, page, password, useCropBox);
    return q;
}

TEST(PageQuery, ClampsThePageNumberAndCountsPages)
{
    test::TempDir dir;
    std::string path = dir.write("three.pdf", threePages("/MediaBox [0 0 100 100]"));
    struct Case {
        int32_t asked;
        float width;
        int32_t rotate;
    };
    // Numbers below 1 answer page 1 and numbers past the end answer the last page, so 99 gives the
    // width 300 of page 3. The count stays 3 whatever was asked.
    const Case cases[] = {{0, 612, 90}, {-5, 612, 90}, {1, 612, 90}, {2, 100, 0}, {3, 300, 0}, {99, 300, 0}};
    for (const Case& c : cases) {
        Query q = query(path, 72, c.asked);
        ASSERT_EQ(q.status, kSuccess) << c.asked;
        EXPECT_EQ(q.result.pageCount, 3);
        EXPECT_EQ(q.result.width, c.width) << c.asked;
        EXPECT_EQ(q.result.rotate, c.rotate) << c.asked;
        EXPECT_EQ(q.result.bitsPerPixel, 0) << "no probe asked";
    }
}

TEST(PageQuery, SizesAndOffsetsFollowTheMediaAndCropBoxes)
{
    struct Case {
        const char* entries;
        int32_t dpi;
        int32_t useCropBox;
        float width, height, xOffset, yOffset;
    };
    // Sizes and offsets are points times dpi / 72, so 612 at 96 dpi is 816. With useCropBox 0 the
    // size comes from the media box while the offset still comes from the crop box. In the case
    // with negative corners the crop box is sorted to -150..250 both ways and cut to the media
    // box, leaving -100..250 by -150..250; that is 350 by 400 points, doubled at 144 dpi to 700 by
    // 800 at -200, -300. Rotate does not swap width and height.
    const Case cases[] = {
        {"", 96, 1, 816, 1056, 0, 0},
        {"/MediaBox [0 0 612 792]", 300, 1, 2550, 3300, 0, 0},
        {"/CropBox [10 20 110 220]", 72, 1, 100, 200, 10, 20},
        {"/CropBox [10 20 110 220]", 72, 0, 612, 792, 10, 20},
        {"/CropBox [10 20 110 220]", 144, 1, 200, 400, 20, 40},
        // A crop box that keeps nothing of the page is set aside.
        {"/CropBox [5 20 5 220]", 72, 1, 612, 792, 0, 0},
        {"/CropBox [5 7 105 7]", 72, 1, 612, 792, 0, 0},
        {"/CropBox [700 800 900 1000]", 72, 1, 612, 792, 0, 0},
        // Corners in any order; the crop box is cut to the media box.
        {"/MediaBox [612 792 0 0]", 72, 1, 612, 792, 0, 0},
        {"/CropBox [110 220 10 20]", 72, 1, 100, 200, 10, 20},
        {"/CropBox [-50 -60 100 900]", 72, 1, 100, 792, 0, 0},
        {"/CropBox [-50 -60 100 900]", 72, 0, 612, 792, 0, 0},
        {"/MediaBox [-100 -200 500 600] /CropBox [250 250 -150 -150]", 144, 1, 700, 800, -200, -300},
        {"/MediaBox [0 0 595.28 841.89]", 72, 1, 595.28f, 841.89f, 0, 0},
        {"/Rotate 270 /MediaBox [0 0 200 100]", 72, 1, 200, 100, 0, 0},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.write("sizes.pdf", threePages(c.entries));
        // Asks for page 2, the one that carries the entries of the case.
        Query q = query(path, c.dpi, 2, 0, c.useCropBox);
        ASSERT_EQ(q.status, kSuccess) << c.entries;
        EXPECT_FLOAT_EQ(q.result.width, c.width) << c.entries;
        EXPECT_FLOAT_EQ(q.result.height, c.height) << c.entries;
        EXPECT_FLOAT_EQ(q.result.xOffset, c.xOffset) << c.entries;
        EXPECT_FLOAT_EQ(q.result.yOffset, c.yOffset) << c.entries;
    }
}

TEST(PageQuery, ProbesTheBitDepthOfImageIm1OrTheOnlyImage)
{
    // Left open after the key on purpose: each case appends its own value, closes the dictionary
    // and adds the stream.
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 1 /BitsPerComponent ";
    struct Case {
        const char* what;
        std::string resources;
        std::vector<std::string> objects;  // from 7 on
        int32_t bits;
    };
    // Im1 is taken by name, and another name only when it is the sole entry. A depth of 8 becomes
    // 24, three components of 8 bits, when ProcSet lists ImageC after its first entry; as the
    // first entry it does not count, and a depth of 1 stays 1 even with it. References are
    // followed at each level. A real number, an LZW stream, a plain dictionary or two candidates
    // leave the -1 in place.
    const std::vector<Case> cases = {
        {"8 bits, ImageC", "<< /XObject << /Im1 7 0 R >> /ProcSet [/PDF /ImageC] >>", {image + "8 >>\nstream\nx\nendstream"}, 24},
        {"8 bits, ImageB", "<< /XObject << /Im1 7 0 R >> /ProcSet [/PDF /ImageB] >>", {image + "8 >>\nstream\nx\nendstream"}, 8},
        {"8 bits, ImageC first", "<< /XObject << /Im1 7 0 R >> /ProcSet [/ImageC /PDF] >>", {image + "8 >>\nstream\nx\nendstream"}, 8},
        {"8 bits, ProcSet by reference", "<< /XObject << /Im1 7 0 R >> /ProcSet 8 0 R >>",
         {image + "8 >>\nstream\nx\nendstream", "[/PDF 9 0 R]", "/ImageC"}, 24},
        {"1 bit", "<< /XObject << /Im1 7 0 R >> /ProcSet [/PDF /ImageC] >>", {image + "1 >>\nstream\nx\nendstream"}, 1},
        {"2 bits by reference", "<< /XObject 8 0 R >>",
         {image + "9 0 R >>\nstream\nx\nendstream", "<< /Im1 7 0 R >>", "2"}, 2},
        {"indirect Length", "<< /XObject << /Im1 7 0 R >> >>",
         {"<< /Length 8 0 R /BitsPerComponent 4 >>\nstream\nx\nendstream", "1"}, 4},
        {"only Im2", "<< /XObject << /Im2 7 0 R >> >>", {image + "8 >>\nstream\nx\nendstream"}, 8},
        {"Im2 and Im3", "<< /XObject << /Im2 7 0 R /Im3 7 0 R >> >>", {image + "8 >>\nstream\nx\nendstream"}, -1},
        {"Im1 a dictionary", "<< /XObject << /Im1 << /BitsPerComponent 8 >> >> >>", {"0"}, -1},
        {"BitsPerComponent real", "<< /XObject << /Im1 7 0 R >> >>", {image + "8.0 >>\nstream\nx\nendstream"}, -1},
        {"LZW image", "<< /XObject << /Im1 7 0 R >> >>",
         {"<< /Length 1 /Filter /LZWDecode /BitsPerComponent 1 >>\nstream\nx\nendstream"}, -1},
        {"no XObject", "<< /ProcSet [/PDF /ImageC] >>", {"0"}, -1},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        // The three "0" bodies fill the numbers 4 to 6, so that the objects of a case start at 7,
        // where its references point.
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Resources " + c.resources + " >>", "0", "0", "0"};
        bodies.insert(bodies.end(), c.objects.begin(), c.objects.end());
        std::string path = dir.write("probe.pdf", test::simplePdf(bodies));
        Query q = query(path, 72, 1, -1);
        // Finding no depth is not an error: the query succeeds and the field keeps its -1.
        ASSERT_EQ(q.status, kSuccess) << c.what;
        EXPECT_EQ(q.result.bitsPerPixel, c.bits) << c.what;

        // Any value other than -1 on entry is left alone.
        q = query(path, 72, 1, 8);
        EXPECT_EQ(q.result.bitsPerPixel, 8) << c.what;
    }
}

TEST(PageQuery, RefusesWhatIsNoUsablePdf)
{
    test::TempDir dir;
    PageQueryResult result;
    EXPECT_EQ(queryPdfPage(nullptr, &result, 72, 72, 1, nullptr, 1), kErrorInvalidRequest);
    // The file named here need not exist: the null result has to be refused as an invalid request
    // before a failed open could answer instead.
    EXPECT_EQ(queryPdfPage("x.pdf", nullptr, 72, 72, 1, nullptr, 1), kErrorInvalidRequest);

    std::string missing = dir.file("missing.pdf");
    EXPECT_EQ(query(missing, 72, 1).status, kErrorPdfOpen);
    // A password must not turn a file that cannot be opened into a wrong password.
    EXPECT_EQ(query(missing, 72, 1, 0, 1, "secret").status, kErrorPdfOpen);
    EXPECT_EQ(query(dir.write("text.pdf", "just some text\n"), 72, 1).status, kErrorPdfOpen);
    // An unencrypted file answers the same with or without a password.
    std::string plain = dir.write("plain.pdf", threePages(""));
    EXPECT_EQ(query(plain, 72, 1, 0, 1, "secret").status, kSuccess);
    // A page tree without pages has no page to describe.
    std::string empty = dir.write("empty.pdf", test::simplePdf({"<< /Pages 2 0 R >>", "<< /Kids [] /Count 0 >>"}));
    // Clamping the page number has nothing to land on here, so the file is refused instead of
    // answering a page count of 0.
    EXPECT_EQ(query(empty, 72, 1).status, kErrorPdfOpen);
    EXPECT_EQ(query(empty, 72, 1, 0, 1, "secret").status, kErrorPdfOpen);
}

// Each thread has its own current table: queries on several threads at once
// resolve their references against their own documents only.
TEST(PageQuery, QueriesOnSeveralThreadsAtOnceStayApart)
{
    test::TempDir dir;
    // Each file has its own page size, behind a reference.
    std::vector<std::string> paths(6);
    // Object 4 holds the page box in every file but with another width, 100 to 105. A reference
    // resolved against the table of another thread's file would still find a box, and the wrong
    // width gives it away.
    for (int i = 0; i < 6; ++i) {
        std::string bytes = test::simplePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /MediaBox 4 0 R >>",
            "[0 0 " + std::to_string(100 + i) + " 50]",
        });
        paths[size_t(i)] = dir.write("thread" + std::to_string(i) + ".pdf", bytes);
    }
    // Atomic because all six threads may add to it at the same time.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        // Takes i by value, since the loop changes it while the threads run. The paths are shared
        // by reference, which holds because the vector has its full size before the first thread
        // starts and is not changed afterwards.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 200; ++round) {
                Query q = query(paths[size_t(i)], 72, 1);
                if (q.status != kSuccess || q.result.width != float(100 + i))
                    ++mismatches;
            }
            // Has to run inside the thread, after its last query, because it speaks for the thread
            // that calls it.
            DllMain(nullptr, kThreadDetach, nullptr);  // what the end of a thread runs
        });
    }
    // The joins come before the count is read, and before the paths the threads still use go out
    // of scope. A thread destroyed without a join would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Whether a page may need a font of the fonts folder: fonts embedded or
// among the interpreter's base fonts do not, any other does, wherever the
// page's resources keep it; where the answer is uncertain, it does.
TEST(PageQuery, SaysWhetherAPageMayNeedSystemFonts)
{
    // The FontFile2 entry is what makes a font embedded. It points at object 9, an empty stream,
    // so the answer cannot depend on the font program being readable.
    const std::string embedded =
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FontDescriptor << /FontFile2 9 0 R >> >>";
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string subset = "<< /Type /Font /Subtype /Type1 /BaseFont /QWERTY+Times-Bold >>";
    const std::string system = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans >>";
    // Becomes object 7 of each file. Its system font sits in the form's own resources, so it is
    // found only by a search that goes into the form, either from the page's XObject entries or
    // from an annotation's appearance.
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0"
                             " /Resources << /Font << /G " + system + " >> >> >>\nstream\n\nendstream";
    struct Case {
        const char* name;
        std::string page;
        int32_t answer;
    };
    // An answer of 1 means the page may need a system font. Object 77 does not exist, which makes
    // that font unreadable and the answer 1; a link without an appearance draws no text and gives
    // 0.
    const Case cases[] = {
        {"no resources", "", 0},
        {"an embedded font", "/Resources << /Font << /F " + embedded + " >> >>", 0},
        {"base fonts, also as subsets", "/Resources << /Font << /F " + helvetica + " /G " + subset + " >> >>", 0},
        {"a system font", "/Resources << /Font << /F " + helvetica + " /G " + system + " >> >>", 1},
        {"a system font in a form", "/Resources << /XObject << /X 7 0 R >> >>", 1},
        {"a system font in a Type 3 font's glyphs",
         "/Resources << /Font << /T << /Type /Font /Subtype /Type3 /Resources << /Font << /G " + system +
             " >> >> >> >> >>",
         1},
        {"a Type 0 font without its program",
         "/Resources << /Font << /F << /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 >>] >> >> >>", 1},
        {"a Type 0 font with its program",
         "/Resources << /Font << /F << /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2"
         " /FontDescriptor << /FontFile2 9 0 R >> >>] >> >> >>",
         0},
        {"a font that cannot be read", "/Resources << /Font << /F 77 0 R >> >>", 1},
        {"a link annotation", "/Annots [<< /Subtype /Link /Rect [0 0 1 1] >>]", 0},
        {"an annotation with its appearance", "/Annots [<< /Subtype /FreeText /AP << /N 7 0 R >> >>]", 1},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        // The empty dictionaries only fill numbers: they put the form at 7 and the font program at
        // 9, where the cases refer to them.
        std::string pdf = dir.write(
            "fonts.pdf",
            test::simplePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + c.page + " >>", "<< >>",
                             "<< >>", "<< >>", form, "<< >>", "<< /Length 0 >>\nstream\n\nendstream"}));
        // The final 1 asks for the system font answer, and the query overwrites it with 0 or 1.
        PageQueryResult result = {0, 0, 0, 0, 0, 0, 0, 1};
        ASSERT_EQ(queryPdfPage(pdf.c_str(), &result, 72, 72, 1, nullptr, 1), kSuccess) << c.name;
        EXPECT_EQ(result.systemFonts, c.answer) << c.name;
        // The value 5 is neither the request nor a possible answer, so finding it again shows that
        // the query left the field alone.
        result.systemFonts = 5;
        ASSERT_EQ(queryPdfPage(pdf.c_str(), &result, 72, 72, 1, nullptr, 1), kSuccess) << c.name;
        EXPECT_EQ(result.systemFonts, 5) << c.name << ": not asked, the value is kept";
    }
}

}  // namespace
}  // namespace vn
