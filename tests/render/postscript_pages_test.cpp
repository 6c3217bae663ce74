// Every page of multi-page PostScript files rendered by the filter, which
// runs only the page's sections or draws only the wanted page, against the
// pages as the interpreter renders them running the whole file with the
// job's own argument vector: what the kernel got when the render job ran
// the whole file for every page and let only the wanted page reach the
// device. The pixels are the same, byte for byte.
#include "support/display_pages.h"
#include "support/ghostscript_conversions.h"
#include "support/render_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vn::test {
namespace {

// The file without the lines that begin with one of the keywords.
std::string without(const std::string& text, const std::vector<std::string>& keywords)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        bool drop = false;
        for (const std::string& keyword : keywords)
            drop = drop || text.compare(at, keyword.size(), keyword) == 0;
        if (!drop)
            out.append(text, at, end - at);
        at = end;
    }
    return out;
}

// A manual page of several pages, as groff sets it, with bold text and
// coloured words and boxes.
std::string groffManual(const TempDir& work)
{
    std::string source = ".TH PAGES 7 2024 vnpdf \"Pages\"\n";
    const char* words[] = {"lorem", "ipsum", "\\fBdolor\\fR", "sit", "\\m[red]amet\\m[]", "consectetur",
                           "\\fIadipiscing\\fR", "elit", "sed", "do"};
    for (int section = 1; section <= 14; ++section) {
        source += ".SH \"SECTION " + std::to_string(section) + "\"\n";
        for (int paragraph = 0; paragraph < 3; ++paragraph) {
            source += ".PP\n";
            for (int w = 0; w < 70 + section * 3 + paragraph * 11; ++w)
                source += std::string(words[(w * 7 + section + paragraph) % 10]) + (w % 12 == 11 ? "\n" : " ");
            source += "\n";
        }
        if (section % 4 == 0)
            source += ".PP\n\\M[blue]\\D'P 1i 0 0 0.5i -1i 0'\\M[]\n";
    }
    work.write("manual.man", source);
    std::string ps = work.file("manual.ps");
    if (runCommand("groff -man -Tps " + work.file("manual.man") + " > " + ps) != 0)
        return std::string();
    return ps;
}

struct FileCase {
    std::string name;
    std::string path;
    int32_t showpages;  // the pages the whole file shows
    int32_t described;  // the pages fltInfo describes
};

void expectEveryPageAsTheWholeRunHasIt(const FileCase& file)
{
    SCOPED_TRACE(file.name);
    constexpr int32_t kResolution = 72;
    PageRequest request;
    request.file = file.path;
    request.xResolution = request.yResolution = kResolution;
    request.flags = 0x01;
    FilterPage first = renderThroughFilter(request);
    ASSERT_EQ(first.infoResult, 1);
    ASSERT_EQ(first.info.pageCount, file.described);
    DisplayPages whole(file.path, postScriptJobArguments(file.path, kResolution, first.info.width, first.info.height));
    ASSERT_TRUE(whole.ok());
    ASSERT_EQ(int32_t(whole.pages().size()), file.showpages);
    for (int32_t n = 1; n <= file.described; ++n) {
        request.page = n;
        FilterPage page = renderThroughFilter(request);
        ASSERT_EQ(page.loadResult, 1) << "page " << n;
        EXPECT_EQ(page.bitmap->deliveryLog.calls, page.info.height) << "page " << n << ": delivered once";
        // A page the file does not show is the device as the run leaves it,
        // which the run leaves holding its last page.
        const vnk::Bitmap* expected = whole.pages()[size_t(std::min(n, file.showpages) - 1)];
        EXPECT_EQ(pictureDifference(page.bitmap, expected), "") << "page " << n;
        if (n > 1 && n <= file.showpages) {
            EXPECT_NE(pictureDifference(page.bitmap, whole.pages()[size_t(n - 2)]), "")
                << "page " << n << " differs from the page before";
        }
    }
}

TEST(PostScriptPages, EveryPageIsThePageOfTheWholeRun)
{
    TempDir work;
    const std::string groff = groffManual(work);
    ASSERT_FALSE(groff.empty()) << "groff makes the manual";
    const std::string manual = readFile(groff);
    int32_t count = 0;
    for (size_t at = manual.find("\n%%Page:"); at != std::string::npos; at = manual.find("\n%%Page:", at + 1))
        ++count;
    ASSERT_GE(count, 5);
    const std::string pdf = work.file("manual.pdf"), ps2write = work.file("ps2write.ps");
    ASSERT_EQ(convertWithGhostscript("pdfwrite", groff, pdf), 0);
    ASSERT_EQ(convertWithGhostscript("ps2write", pdf, ps2write), 0);
    const std::string converted = readFile(ps2write);
    const FileCase files[] = {
        // Pages laid out by their comments: each page's sections run alone.
        {"groff", groff, count, count},
        // Ghostscript's PostScript writer sets the page device on every page.
        {"ps2write", ps2write, count, count},
        // Pages without their comments: the whole file runs, its earlier
        // pages not drawn.
        {"groff without page comments", work.write("bare.ps", without(manual, {"%%Page:"})), count, count},
        {"ps2write without page comments", work.write("bare2.ps", without(converted, {"%%Page:"})), count, count},
        // Two pages more than the file shows: those runs bring no page out
        // and run again as the whole file.
        {"a count two pages too high",
         work.write("high.ps", "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(count + 2) + "\n" +
                                   without(manual, {"%!PS-Adobe", "%%Pages:", "%%Page:"})),
         count, count + 2},
    };
    for (const FileCase& file : files)
        expectEveryPageAsTheWholeRunHasIt(file);
}

}  // namespace
}  // namespace vn::test
