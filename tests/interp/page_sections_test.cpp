// Which files lay out their pages so that one page can run on its own, and
// the byte ranges that run it: hand-made documents that break one rule each,
// and files of groff, dvips and Ghostscript's PostScript writer.
#include "interp/page_sections.h"
#include "support/filter_library.h"
#include "support/ghostscript_conversions.h"
#include "support/gzip_file.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vn::test {
namespace {

// Builds small PostScript documents out of string pieces, writes them to a temporary directory and
// checks what findPageSections answers for one page of each. A return of 1 comes with byte ranges
// that are compared with offsets searched out of the same text; 0 means the page cannot be run on
// its own. The first test fixes the exact ranges, the second breaks the layout one way at a time,
// and the third repeats the range checks on output of real programs, taking the page count from
// the bytes themselves.
const char kHeader[] = "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n";
const char kProlog[] = "%%BeginProlog\n/p { showpage } def\n%%EndProlog\n";
const char kSetup[] = "%%BeginSetup\n/Times-Roman findfont 12 scalefont setfont\n%%EndSetup\n";
const char kTrailer[] = "%%Trailer\n%%EOF\n";

// The ordinal serves as both page label and page number. The default body ends in p, which kProlog
// defines, so such a page draws only when the prolog has run before it.
std::string page(int32_t ordinal, const std::string& body = "72 72 moveto (x) show p\n")
{
    return "%%Page: " + std::to_string(ordinal) + " " + std::to_string(ordinal) + "\n" + body;
}

std::string threePages() { return page(1) + page(2) + page(3); }

// Text that is not found gives npos cut to 32 bits, 4294967295, so a mistyped marker shows up as a
// failed range comparison and not as an error here.
uint32_t at(const std::string& text, const std::string& what, size_t from = 0)
{
    return uint32_t(text.find(what, from));
}

// Copies only the first count entries into pairs, which have the equality that EXPECT_EQ needs.
std::vector<std::pair<uint32_t, uint32_t>> rangesOf(const PageSections& sections)
{
    std::vector<std::pair<uint32_t, uint32_t>> list;
    for (int32_t i = 0; i < sections.count; ++i)
        list.push_back({sections.ranges[i].begin, sections.ranges[i].end});
    return list;
}

TEST(PageSections, ALaidOutDocumentGivesThePrologThePageAndTheTrailer)
{
    TempDir work;
    const std::string text = kHeader + std::string(kProlog) + kSetup + threePages() + kTrailer;
    const std::string path = work.write("three.ps", text);
    const uint32_t first = at(text, "%%Page: 1"), second = at(text, "%%Page: 2"), third = at(text, "%%Page: 3");
    const uint32_t trailer = at(text, "%%Trailer"), size = uint32_t(text.size());
    struct Case {
        int32_t page;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };
    // Ranges that touch are joined. Page 1 follows the setup directly, so it shares the range from
    // 0 to the second page; page 3 runs straight into the trailer, so one range goes from its
    // start to the end of the file. Only page 2 has gaps on both sides and needs three ranges.
    const Case cases[] = {
        {1, {{0, second}, {trailer, size}}},
        {2, {{0, first}, {second, third}, {trailer, size}}},
        {3, {{0, first}, {third, size}}},
    };
    for (const Case& c : cases) {
        PageSections sections;
        ASSERT_EQ(findPageSections(path.c_str(), c.page, 3, &sections), 1) << c.page;
        EXPECT_EQ(rangesOf(sections), c.ranges) << c.page;
    }
    PageSections sections;
    EXPECT_EQ(findPageSections(path.c_str(), 4, 3, &sections), 0) << "a page beyond the count";
    EXPECT_EQ(findPageSections(path.c_str(), 0, 3, &sections), 0);
    EXPECT_EQ(findPageSections(path.c_str(), 1, 2, &sections), 0) << "the count the caller was told differs";
    // A file that cannot be read has its own error code, distinct from the 0 for a readable file
    // without usable sections.
    EXPECT_EQ(findPageSections(work.file("missing.ps").c_str(), 1, 3, &sections), kErrorReadFailed);
}

TEST(PageSections, DocumentsThatDoNotLayOutTheirPages)
{
    const std::string prolog = kProlog + std::string(kSetup);
    struct Case {
        const char* name;
        std::string text;
    };
    // Page 2 of 3 is requested for each of these, so the request itself is in range and the 0 has
    // to come from the document. The length 21 in the last case counts 8 signature bytes, 12 of
    // the page line and the literal's closing NUL.
    const Case cases[] = {
        {"no DSC header", "%!PS\n%%Pages: 3\n%%EndComments\n" + prolog + threePages() + kTrailer},
        {"an EPS header", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%Pages: 3\n%%EndComments\n" + prolog +
                              threePages() + kTrailer},
        {"a prolog without its end", kHeader + std::string("%%BeginProlog\n/p { showpage } def\n") + kSetup +
                                         threePages() + kTrailer},
        {"fewer pages than the count", kHeader + prolog + page(1) + page(2) + kTrailer},
        {"a count in the trailer that differs", kHeader + prolog + threePages() + "%%Trailer\n%%Pages: 4\n%%EOF\n"},
        {"ordinals out of order", kHeader + prolog + page(1) + page(3) + page(2) + kTrailer},
        {"a special page order", "%!PS-Adobe-3.0\n%%Pages: 3\n%%PageOrder: Special\n%%EndComments\n" + prolog +
                                     threePages() + kTrailer},
        {"a resource left open in a page",
         kHeader + prolog + page(1) + page(2, "%%BeginResource: procset x\n/q 1 def\np\n") + page(3) + kTrailer},
        {"a page after the trailer", kHeader + prolog + page(1) + page(2) + "%%Trailer\n" + page(3)},
        {"binary rubbish", std::string("\x89PNG\r\n\x1a\n%%Page: 1 1\n", 21)},
    };
    TempDir work;
    for (const Case& c : cases) {
        const std::string path = work.write("case.ps", c.text);
        PageSections sections;
        EXPECT_EQ(findPageSections(path.c_str(), 2, 3, &sections), 0) << c.name;
        // A refusal must also leave no ranges behind for a caller to use.
        EXPECT_EQ(sections.count, 0) << c.name;
    }
    // An embedded document's own pages are no pages of the file.
    const std::string embedded = kHeader + prolog + page(1) +
                                 page(2, "%%BeginDocument: inner.eps\n%!PS-Adobe-3.0\n%%Page: 1 1\n%%EndDocument\np\n") +
                                 page(3) + kTrailer;
    const std::string path = work.write("embedded.ps", embedded);
    PageSections sections;
    ASSERT_EQ(findPageSections(path.c_str(), 3, 3, &sections), 1);
    // Range 0 is everything before page 1, so page 3's own range is number 1. Counting the inner
    // page line would give four pages, with ordinals 1, 2, 1, 3.
    EXPECT_EQ(sections.ranges[1].begin, at(embedded, "%%Page: 3"));
}

// Every page's section of real files starts at its "%%Page:" line and ends
// where the next one starts.
TEST(PageSections, FilesOfGroffDvipsAndGhostscriptAreLaidOut)
{
    TempDir work;
    std::vector<std::pair<std::string, std::string>> files = {
        {"groff", readFile(std::string(VN_TEST_DATA_DIR) + "/dsc/groff-man-gzip.ps")},
        {"dvips", gunzipped("/usr/share/doc/camlidl/camlidl-1.04.doc.ps.gz")},
    };
    // Two pages are drawn because the loop below insists on at least two per file.
    const std::string shapes = work.write("shapes.ps", "%!\n0 0 100 100 rectfill showpage\n"
                                                       "<< /PageSize [595 842] >> setpagedevice\n"
                                                       "50 50 100 100 rectfill showpage\n");
    const std::string pdf = work.file("shapes.pdf"), ps = work.file("ps2write.ps");
    ASSERT_EQ(convertWithGhostscript("pdfwrite", shapes, pdf), 0);
    ASSERT_EQ(convertWithGhostscript("ps2write", pdf, ps), 0);
    files.push_back({"ps2write", readFile(ps)});
    for (const auto& file : files) {
        SCOPED_TRACE(file.first);
        const std::string& bytes = file.second;
        ASSERT_FALSE(bytes.empty());
        const std::string path = work.write("real.ps", bytes);
        std::vector<uint32_t> pageStarts;
        // The leading newline restricts matches to line starts, and p + 1 steps over it to the
        // first percent sign. The colon keeps "%%Pages:" from matching.
        for (size_t p = bytes.find("\n%%Page:"); p != std::string::npos; p = bytes.find("\n%%Page:", p + 1))
            pageStarts.push_back(uint32_t(p + 1));
        const int32_t count = int32_t(pageStarts.size());
        ASSERT_GE(count, 2);
        for (int32_t n = 1; n <= count; ++n) {
            PageSections sections;
            ASSERT_EQ(findPageSections(path.c_str(), n, count, &sections), 1) << "page " << n;
            // Even the first and last pages, which join a neighbour, leave two ranges: page 1 with
            // the trailer, or the prolog with the last page.
            ASSERT_GE(sections.count, 2);
            EXPECT_EQ(sections.ranges[0].begin, 0u);
            // Page 1 lies inside the range that starts at 0, so its own start cannot be checked
            // separately.
            const ByteRange& own = sections.ranges[n == 1 ? 0 : 1];
            if (n > 1) {
                EXPECT_EQ(own.begin, pageStarts[size_t(n - 1)]) << "page " << n;
            }
            // pageStarts counts from 0, so index n is the page after page n: for page 1 of 3 the
            // end is pageStarts[1].
            const size_t end = n < count ? pageStarts[size_t(n)] : bytes.size();
            EXPECT_EQ(own.end, end) << "page " << n << "; the last page runs on to the end";
        }
    }
}

}  // namespace
}  // namespace vn::test
