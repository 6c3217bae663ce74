// Real files cut short: the PDFs shipped in the packages the install step
// brings, Ghostscript's pdfwrite output of the PostScript manuals they ship,
// and qpdf's object-stream rewrites of all of them, each cut at 99%, 90% and
// 50% of its length and, whole, with its startxref value broken. On every
// copy this reader recovers at least the pages mutool recovers, with the
// same page sizes, and refuses a copy only when mutool recovers nothing
// either. qpdf's counts are shown beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "support/filter_library.h"
#include "support/ghostscript_conversions.h"
#include "support/pdf_fixtures.h"
#include "support/shipped_files.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

using test::shellQuoted;

using test::kShippedPdfs;
using test::kShippedPostScript;

struct PageSize {
    double width;
    double height;
};

std::string baseName(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

// The source files, made in dir; names of those that could not be made go
// to missing.
std::vector<std::string> sources(const test::TempDir& dir, std::vector<std::string>& missing)
{
    std::vector<std::string> made;
    for (const char* path : kShippedPdfs) {
        std::string out = dir.file("pkg-" + baseName(path) + ".pdf");
        std::string copy = std::string(path).rfind(".gz") == std::strlen(path) - 3 ? "zcat " : "cat ";
        if (!test::fileExists(path) || test::runCommand(copy + shellQuoted(path) + " > " + shellQuoted(out)) != 0)
            missing.push_back(path);
        else
            made.push_back(out);
    }
    for (const char* path : kShippedPostScript) {
        std::string ps = dir.file("gs-" + baseName(path) + ".ps");
        std::string out = dir.file("gs-" + baseName(path) + ".pdf");
        if (!test::fileExists(path) || test::runCommand("zcat " + shellQuoted(path) + " > " + shellQuoted(ps)) != 0 ||
            test::convertWithGhostscript("pdfwrite", ps, out) != 0)
            missing.push_back(path);
        else
            made.push_back(out);
    }
    size_t plain = made.size();
    for (size_t i = 0; i < plain; ++i) {
        std::string out = dir.file("objstm-" + made[i].substr(made[i].rfind('/') + 1));
        // qpdf answers 3 when it wrote its output with warnings.
        if (test::runCommand("qpdf --object-streams=generate " + shellQuoted(made[i]) + " " + shellQuoted(out) +
                             " >/dev/null 2>&1; [ $? -le 3 ]") == 0)
            made.push_back(out);
        else
            missing.push_back("qpdf --object-streams=generate of " + made[i]);
    }
    return made;
}

// The whole file with the digits after its last startxref replaced by as
// many ones: an offset of the same length that names no section.
std::string brokenStartxref(std::string bytes)
{
    size_t at = bytes.rfind("startxref");
    if (at == std::string::npos)
        return bytes;
    size_t i = at + 9;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        bytes[i] = '1';
    return bytes;
}

// The pages mutool describes, in order, up to the first it cannot.
std::vector<PageSize> mutoolPages(const std::string& path)
{
    std::string text;
    test::runCommand("mutool pages " + shellQuoted(path) + " 2>/dev/null", &text);
    static const std::regex box("<MediaBox l=\"([-0-9.e]+)\" b=\"([-0-9.e]+)\" r=\"([-0-9.e]+)\" t=\"([-0-9.e]+)\"");
    static const std::regex page("<page pagenum=\"([0-9]+)\">");
    std::vector<PageSize> pages;
    std::smatch match;
    size_t from = 0;
    for (int number = 1;; ++number) {
        std::string rest = text.substr(from);
        if (!std::regex_search(rest, match, page) || std::stoi(match[1]) != number)
            break;
        size_t pageAt = from + size_t(match.position(0)) + size_t(match.length(0));
        size_t end = text.find("</page>", pageAt);
        std::string body = text.substr(pageAt, end == std::string::npos ? std::string::npos : end - pageAt);
        if (!std::regex_search(body, match, box))
            break;
        pages.push_back({std::fabs(std::stod(match[3]) - std::stod(match[1])),
                         std::fabs(std::stod(match[4]) - std::stod(match[2]))});
        if (end == std::string::npos)
            break;
        from = end;
    }
    return pages;
}

int qpdfPageCount(const std::string& path)
{
    std::string text;
    // qpdf answers 3 when it read the file with warnings, 2 when it could not.
    int status = test::runCommand("qpdf --show-npages " + shellQuoted(path) + " 2>/dev/null", &text);
    if ((status != 0 && status != 3) || text.empty())
        return 0;
    return std::atoi(text.c_str());
}

TEST(TruncatedFiles, RecoverEveryPageMutoolRecovers)
{
    if (!test::havePeer("mutool") || !test::havePeer("qpdf") || !test::havePeer("gs"))
        GTEST_SKIP() << "mutool, qpdf or Ghostscript is not installed";
    test::TempDir dir;
    std::vector<std::string> missing;
    std::vector<std::string> files = sources(dir, missing);
    EXPECT_TRUE(missing.empty()) << "not made: " << missing.front();

    struct Cut {
        const char* tag;
        int percent;  // of the length kept; 0 = whole, startxref broken
    };
    const Cut cuts[] = {{"99%", 99}, {"90%", 90}, {"50%", 50}, {"startxref", 0}};
    std::printf("%-40s %-9s %6s %6s %6s\n", "file", "cut", "vnpdf", "qpdf", "mutool");
    int ours = 0;
    int theirs = 0;
    for (const std::string& source : files) {
        std::string bytes = test::readFile(source);
        std::string name = source.substr(source.rfind('/') + 1);
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(name + " cut at " + cut.tag);
            std::string copy = cut.percent ? bytes.substr(0, bytes.size() * size_t(cut.percent) / 100)
                                           : brokenStartxref(bytes);
            std::string path = dir.write("cut.pdf", copy);
            std::vector<PageSize> expected = mutoolPages(path);

            PageQueryResult result = {0, 0, 0, 0, 0, 0, 0, 0};
            int32_t status = queryPdfPage(path.c_str(), &result, 72, 72, 1, nullptr, 0);
            test::OpenedDocument document(path);
            int32_t count = document->ok ? document->pageCount() : 0;
            EXPECT_EQ(status == kSuccess, count > 0);
            if (status != kSuccess) {
                EXPECT_TRUE(expected.empty()) << "refused with " << status << " where mutool reads "
                                              << expected.size() << " pages";
            }
            EXPECT_GE(count, int32_t(expected.size()));
            for (size_t i = 0; i < expected.size() && i < size_t(count); ++i) {
                const double* box = document->page(int32_t(i + 1))->attributes.mediaBox;
                EXPECT_NEAR(std::fabs(box[2] - box[0]), expected[i].width, 1e-3) << "page " << i + 1;
                EXPECT_NEAR(std::fabs(box[3] - box[1]), expected[i].height, 1e-3) << "page " << i + 1;
            }
            std::printf("%-40s %-9s %6d %6d %6d\n", name.c_str(), cut.tag, int(count), qpdfPageCount(path),
                        int(expected.size()));
            ours += count;
            theirs += int(expected.size());
        }
    }
    RecordProperty("vnpdfPages", ours);
    RecordProperty("mutoolPages", theirs);
}

}  // namespace
}  // namespace vn
