// fltInfo on PostScript and EPS files that programs no one here wrote made:
// Ghostscript's converters at test time, and files shipped in Debian
// packages. The expected sizes and page counts come from the files' own
// header comments, read here independently.
#include "support/filter_library.h"
#include "support/gzip_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <sstream>

namespace vn::test {
namespace {

// What the header comments say, by the rules a DSC reader applies: the
// first %%BoundingBox counts, %%HiResBoundingBox and %%CropBox replace it,
// "(atend)" defers it; the header ends at %%EndComments or at a line that is
// not a comment.
struct HeaderFacts {
    bool dsc = false;
    bool eps = false;
    bool haveBox = false;
    int box[4] = {0, 0, 0, 0};
    // Zero stands for no usable count, which checkFile turns into an expected single page.
    int pages = 0;
};

// Only a fraction above one half rounds up: 2.5 gives 2 and 2.51 gives 3. Negative values just
// lose their fraction, so -2.7 gives -2.
int roundBoxValue(double v)
{
    double whole = std::trunc(v);
    return int(whole) + (v - whole > 0.5 ? 1 : 0);
}

HeaderFacts readHeader(const std::string& text)
{
    HeaderFacts facts;
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        // getline strips only the line feed, so files with CRLF endings would keep a carriage
        // return here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            facts.dsc = line.rfind("%!PS-Adobe", 0) == 0;
            // The search starts past the 14 characters of "%!PS-Adobe-3.0", where " EPSF-3.0"
            // follows in an EPS file. On a shorter line find returns npos, so the file counts as
            // plain PostScript.
            facts.eps = facts.dsc && line.find("EPSF-", 14) != std::string::npos;
            first = false;
            continue;
        }
        // An empty line or one with a single percent sign also ends the header, and so does any
        // %%Begin comment.
        if (line.rfind("%%EndComments", 0) == 0 || line.rfind("%%", 0) != 0 || line.rfind("%%Begin", 0) == 0)
            break;
        auto readBox = [&](size_t at) {
            double v[4];
            // "(atend)" yields no numbers, so haveBox stays false and a later %%BoundingBox can
            // still count.
            if (std::sscanf(line.c_str() + at, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) == 4) {
                for (int i = 0; i < 4; ++i)
                    facts.box[i] = roundBoxValue(v[i]);
                facts.haveBox = true;
            }
        };
        // Each offset passed to readBox is the length of the keyword with its colon. A box already
        // read, from whichever comment, makes later %%BoundingBox lines ignored. A %%Pages value
        // of "(atend)" converts to 0, which leaves the count open for a later line.
        if (line.rfind("%%BoundingBox:", 0) == 0 && !facts.haveBox)
            readBox(14);
        else if (line.rfind("%%HiResBoundingBox:", 0) == 0)
            facts.haveBox = false, readBox(19);
        else if (line.rfind("%%CropBox:", 0) == 0)
            facts.haveBox = false, readBox(10);
        else if (line.rfind("%%Pages:", 0) == 0 && facts.pages == 0)
            facts.pages = std::atoi(line.c_str() + 8);
    }
    return facts;
}

// At 300 dpi, 595 points become 2479.17 and so 2479 pixels; at 72 dpi whole points stay as they
// are.
int scaled(double points, int dpi) { return roundBoxValue(points * dpi / 72.0); }

void checkFile(const std::string& path, const std::string& label)
{
    std::string bytes = readFile(path);
    // Only the first 5 KB are searched, so a header comment beyond them does not affect the
    // expectation.
    HeaderFacts facts = readHeader(bytes.substr(0, 5 * 1024));
    // A failed ASSERT leaves only this function; the calling test goes on to its next file.
    ASSERT_TRUE(facts.dsc) << label << ": " << bytes.substr(0, 40);
    for (int dpi : {72, 300}) {
        InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, dpi, dpi, 0, kernelCaller());
        ASSERT_NE(request, nullptr);
        ASSERT_EQ(filterLibrary().fltInfo(request), 1) << label;
        const FileInfo& info = *request->fileInfo;
        EXPECT_EQ(info.formatCode, facts.eps ? 16 : 222) << label;
        EXPECT_EQ(info.pageCount, facts.pages > 0 ? facts.pages : 1) << label;
        // Without a box the expected page is 612 by 792 at 72 dpi and 2550 by 3300 at 300 dpi.
        int width = int(float(dpi) * 0.010416667f * 816.0f), height = int(float(dpi) * 0.010416667f * 1056.0f);
        if (facts.haveBox) {
            // The corners were rounded to whole points before the subtraction, so the size is
            // rounded twice. The absolute value accepts corners given in reverse order.
            width = scaled(std::abs(facts.box[2] - facts.box[0]), dpi);
            height = scaled(std::abs(facts.box[3] - facts.box[1]), dpi);
        }
        EXPECT_EQ(info.width, width) << label << " at " << dpi;
        EXPECT_EQ(info.height, height) << label << " at " << dpi;
        vnk::freeInfoRequest(request);
    }
}

TEST(RealPostScript, FilesMadeByGhostscriptsConverters)
{
    TempDir tmp;
    std::string sample = std::string(VN_TEST_DATA_DIR) + "/../../samples/sample.ps";
    // The input carries no page count of its own; the loop runs showpage three times.
    std::string threePages = tmp.write("three.ps", "%!\n1 1 3 { /Helvetica findfont 20 scalefont setfont 72 72 moveto "
                                                  "( page) show showpage } for\n");
    const struct {
        const char* name;
        std::string command;
    } conversions[] = {
        {"eps2write.eps", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile=%OUT% " + shellQuoted(sample)},
        {"ps2write.ps", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=%OUT% " + shellQuoted(threePages)},
        {"ps2write-a4.ps", "gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=a4 -sDEVICE=ps2write -sOutputFile=%OUT% " +
                               shellQuoted(threePages)},
        {"ps2eps.eps", "(ps2eps -q -f -O < " + shellQuoted(sample) + " > %OUT% 2>/dev/null)"},
        {"ps2epsi.epsi", "ps2epsi " + shellQuoted(sample) + " %OUT%"},
    };
    int checked = 0;
    for (const auto& c : conversions) {
        std::string out = tmp.file(c.name);
        std::string command = c.command;
        // Each command must contain the placeholder once: only the first is replaced, and replace
        // throws if there is none.
        command.replace(command.find("%OUT%"), 5, shellQuoted(out));
        std::string log;
        if (runCommand(command, &log) != 0 || !fileExists(out)) {
            ADD_FAILURE() << c.name << ": " << log;
            continue;
        }
        checkFile(out, c.name);
        ++checked;
    }
    // This must equal the number of table entries, so change both together.
    EXPECT_EQ(checked, 5);
}

TEST(RealPostScript, FilesShippedInDebianPackages)
{
    TempDir tmp;
    int checked = 0;
    for (const char* packed : {"/usr/share/doc/camlidl/camlidl-1.04.doc.ps.gz", "/usr/share/doc/gri/refcard.ps.gz",
                               "/usr/share/doc/gri/cmdrefcard.ps.gz"}) {
        std::string out = tmp.file("shipped.ps");
        std::string bytes;
        // A package that is not installed is passed over, not counted as a failure.
        if (!readGzipFile(packed, &bytes))
            continue;
        TempDir::writeTo(out, bytes);
        checkFile(out, packed);
        ++checked;
    }
    const std::string vimPrint = "/usr/share/vim/vim90/print";
    if (DIR* dir = opendir(vimPrint.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // The length test keeps the subtraction from wrapping on short names such as "." and
            // "..".
            if (name.size() > 3 && name.substr(name.size() - 3) == ".ps") {
                checkFile(vimPrint + "/" + name, name);
                ++checked;
            }
        }
        closedir(dir);
    }
    if (checked == 0)
        GTEST_SKIP() << "no shipped PostScript files on this machine";
    RecordProperty("files", checked);
}

}  // namespace
}  // namespace vn::test
