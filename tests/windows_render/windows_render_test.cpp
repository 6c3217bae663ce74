// The pages of the Windows build, rendered through vnpdf.dll with the
// interpreter library cross-built as VNPSI32.DLL, against the same pages
// rendered by the Linux build with libgs.so.10: the same request (page,
// resolution, depth, anti-aliasing, options, password) must give the same
// pixels, within the tolerance the Linux build's own render tests allow that
// page against Ghostscript's PNG devices.
//
// The two halves run in two builds. In the Linux build,
// VN_WINDOWS_RENDER_REFERENCE names a folder into which the reference case
// makes the input files (with the peers, which do not start under wine), the
// pages as the Linux build renders them and a list of the cases. In the
// Windows build the same variable names that folder, and the cases there
// render each listed page again and compare. scripts/test-windows-render.sh
// runs both; without the variable every case is skipped.
#include "support/filter_library.h"
#include "support/private_temp_folder.h"
#include "support/render_support.h"
#include "support/temp_dir.h"
#include "vnpdf/filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace vn::test {
namespace {

const char kReferenceVariable[] = "VN_WINDOWS_RENDER_REFERENCE";
const char kCaseList[] = "cases.txt";

// One listed page: the request, and the tolerance that the Linux build's
// render tests give the page against Ghostscript's own devices.
struct ReferenceCase {
    std::string name;
    std::string file;  // in the reference folder
    int32_t page = 1;
    int32_t resolution = 72;
    int32_t bitsPerPixel = 24;
    int32_t alphaBits = 4;
    uint32_t flags = 0;
    std::string password;
    std::string tolerance;  // a name of toleranceNamed
};

std::string referenceFolder()
{
    const char* folder = std::getenv(kReferenceVariable);
    return folder && *folder ? folder : "";
}

std::string inFolder(const std::string& folder, const std::string& name) { return folder + "/" + name; }

PageRequest requestFor(const ReferenceCase& c, const std::string& folder)
{
    return pageRequest(inFolder(folder, c.file), c.page, c.resolution, c.bitsPerPixel, c.alphaBits, c.flags,
                       c.password);
}

// fltInfo and fltLoad on the calling thread: in the Windows build those of
// vnpdf.dll as the kernel loads it, with the loader calling its DllMain; in
// the Linux build those of the filter linked into the program.
FilterPage renderThroughLibrary(const PageRequest& page)
{
#ifdef _WIN32
    return renderThroughLoadedFilter(filterLibrary(), page);
#else
    return renderThroughFilter(page);
#endif
}

// A rendered page as stored in the reference folder: its size and depth,
// its colour table and its rows in stored order, byte for byte.
const char kPageMagic[] = "vnpdf page 1\n";

#ifndef _WIN32
bool writePage(const std::string& path, const vnk::Bitmap* bitmap)
{
    std::ofstream out(path, std::ios::binary);
    const KernelBitmap& h = bitmap->header;
    const int32_t fields[] = {h.width, h.height, h.bitsPerPixel, h.bytesPerLine, h.rowOrder, bitmap->colourCount};
    out.write(kPageMagic, sizeof kPageMagic - 1);
    out.write(reinterpret_cast<const char*>(fields), sizeof fields);
    out.write(reinterpret_cast<const char*>(bitmap->colours), sizeof bitmap->colours);
    out.write(reinterpret_cast<const char*>(bitmap->pixels), std::streamsize(h.bytesPerLine) * h.height);
    return bool(out);
}

#endif

// The stored page, or null when the file is not one. The caller frees it.
vnk::Bitmap* readPage(const std::string& path)
{
    std::string bytes = readFile(path);
    const size_t head = sizeof kPageMagic - 1;
    int32_t fields[6];
    if (bytes.size() < head + sizeof fields || bytes.compare(0, head, kPageMagic) != 0)
        return nullptr;
    std::memcpy(fields, bytes.data() + head, sizeof fields);
    vnk::Bitmap* bitmap = vnk::createBitmap(fields[0], fields[1], fields[2], fields[4], 72, 72);
    if (!bitmap)
        return nullptr;
    const size_t colours = head + sizeof fields;
    const size_t pixels = colours + sizeof bitmap->colours;
    if (bitmap->header.bytesPerLine != fields[3] ||
        bytes.size() != pixels + size_t(fields[3]) * size_t(fields[1])) {
        vnk::freeBitmap(bitmap);
        return nullptr;
    }
    std::memcpy(bitmap->colours, bytes.data() + colours, sizeof bitmap->colours);
    bitmap->colourCount = fields[5];
    std::memcpy(bitmap->pixels, bytes.data() + pixels, bytes.size() - pixels);
    return bitmap;
}

std::string pageFile(size_t index) { return "page-" + std::to_string(index) + ".bin"; }

// The case list: one case a line, its fields separated by tabs.
std::vector<ReferenceCase> readCases(const std::string& folder)
{
    std::vector<ReferenceCase> cases;
    std::istringstream lines(readFile(inFolder(folder, kCaseList)));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t'))
            fields.push_back(field);
        if (fields.size() == 8)
            fields.push_back("");  // an empty password ends the line
        if (fields.size() != 9)
            continue;
        ReferenceCase c;
        c.name = fields[0];
        c.file = fields[1];
        c.page = std::atoi(fields[2].c_str());
        c.resolution = std::atoi(fields[3].c_str());
        c.bitsPerPixel = std::atoi(fields[4].c_str());
        c.alphaBits = std::atoi(fields[5].c_str());
        c.flags = uint32_t(std::strtoul(fields[6].c_str(), nullptr, 0));
        c.tolerance = fields[7];
        c.password = fields[8];
        cases.push_back(c);
    }
    return cases;
}

#ifndef _WIN32

// A page of text in the interpreter's own fonts, for the benchmark.
std::string textPagePostScript()
{
    std::string text = "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n/Times-Roman findfont 11 scalefont setfont\n";
    for (int line = 0; line < 60; ++line)
        text += "72 " + std::to_string(740 - line * 11) +
                " moveto (Line " + std::to_string(line + 1) +
                ": the quick brown fox jumps over the lazy dog, 0123456789 times.) show\n";
    return text + "showpage\n%%EOF\n";
}

bool copyInto(const std::string& folder, const std::string& fixture, const std::string& name)
{
    std::string bytes = readFile(std::string(VN_TEST_DATA_DIR) + "/" + fixture);
    if (bytes.empty())
        return false;
    TempDir::writeTo(inFolder(folder, name), bytes);
    return true;
}

// The Linux build's half: the input files, the pages and the case list.
TEST(WindowsRenderReference, TheLinuxBuildsPages)
{
    const std::string folder = referenceFolder();
    if (folder.empty())
        GTEST_SKIP() << kReferenceVariable << " names no folder: the reference is made for the Windows build only";
    TempDir work;
    ASSERT_FALSE(pdfWrite(primaryColoursPostScript(), folder, "primaries").empty());
    ASSERT_FALSE(pdfWrite(flatShapesPostScript(), folder, "shapes").empty());
    TempDir::writeTo(inFolder(folder, "shapes.ps"), flatShapesPostScript());
    TempDir::writeTo(inFolder(folder, "primaries.ps"), primaryColoursPostScript());
    TempDir::writeTo(inFolder(folder, "offset.eps"), offsetBoxEps());
    TempDir::writeTo(inFolder(folder, "text.ps"), textPagePostScript());
    ASSERT_TRUE(copyInto(folder, "pdf/ghostscript-two-pages.pdf", "two-pages.pdf"));
    ASSERT_TRUE(copyInto(folder, "pdf/qpdf-linearized.pdf", "linearized.pdf"));
    ASSERT_TRUE(copyInto(folder, "pdf/qpdf-rc4-128.pdf", "rc4-128.pdf"));
    ASSERT_TRUE(copyInto(folder, "pdf/qpdf-rc4-40.pdf", "rc4-40.pdf"));
    ASSERT_TRUE(copyInto(folder, "pdf/image-page.pdf", "image-page.pdf"));
    ASSERT_TRUE(copyInto(folder, "dsc/groff-landscape-a4.ps", "groff.ps"));
    ASSERT_TRUE(copyInto(folder, "pdf/qpdf-aes128-object-streams.pdf", "aes128.pdf"));
    ASSERT_TRUE(copyInto(folder, "pdf/qpdf-aes256-object-streams.pdf", "aes256.pdf"));
    // A password outside ASCII, which the file was written with precomposed
    // and the request gives decomposed: the interpreter gets the bytes that
    // opened the file, and a wrong spelling would end its process.
    std::string output;
    ASSERT_EQ(runCommand("qpdf --encrypt " + shellQuoted("caf\xC3\xA9") + " owner 256 -- " +
                             shellQuoted(inFolder(folder, "shapes.pdf")) + " " +
                             shellQuoted(inFolder(folder, "aes256-accent.pdf")),
                         &output),
              0)
        << output;
    // And one whose character no Western code page holds (U+03C0).
    ASSERT_EQ(runCommand("qpdf --encrypt " + shellQuoted("\xCF\x80") + " owner 256 -- " +
                             shellQuoted(inFolder(folder, "shapes.pdf")) + " " +
                             shellQuoted(inFolder(folder, "aes256-pi.pdf")),
                         &output),
              0)
        << output;

    // The pages of the Linux build's pixel tests, with their tolerances.
    const std::vector<ReferenceCase> cases = {
        {"flat shapes, 24 bits", "shapes.pdf", 1, 144, 24, 4, 0, "", "same"},
        {"flat shapes, 32 bits", "shapes.pdf", 1, 100, 32, 4, 0, "", "same"},
        {"flat shapes, 16 bits", "shapes.pdf", 1, 144, 16, 1, 0, "", "same"},
        {"flat shapes, 4 bits", "shapes.pdf", 1, 144, 4, 1, 0, "", "same"},
        {"flat shapes, PostScript, 24 bits", "shapes.ps", 1, 100, 24, 4, 0, "", "same"},
        {"pdfwrite, page 2, 100 dpi", "two-pages.pdf", 2, 100, 24, 4, 0, "", "anti-aliased"},
        {"pdfwrite, page 2, 1 bit", "two-pages.pdf", 2, 150, 1, 4, 0, "", "unsmoothed"},
        {"pdfwrite, halftoned grey, 1 bit", "two-pages.pdf", 1, 300, 1, 4, 0, "", "halftone"},
        {"qpdf linearized, 24 bits", "linearized.pdf", 1, 96, 24, 4, 0, "", "anti-aliased"},
        {"qpdf encrypted, user password", "rc4-128.pdf", 2, 120, 24, 2, 0, "user", "anti-aliased"},
        {"qpdf encrypted, 1 bit", "rc4-40.pdf", 1, 72, 1, 1, 0, "user", "unsmoothed"},
        {"qpdf encrypted, 32 bits", "rc4-40.pdf", 1, 110, 32, 4, 0, "user", "anti-aliased"},
        {"image page", "image-page.pdf", 1, 72, 24, 4, 0, "", "same"},
        {"qpdf AES-128, page 2", "aes128.pdf", 2, 100, 24, 4, 0, "user", "anti-aliased"},
        {"qpdf AES-256", "aes256.pdf", 1, 100, 24, 4, 0, "user", "anti-aliased"},
        {"AES-256, a password outside ASCII", "aes256-accent.pdf", 1, 100, 24, 4, 0, "cafe\xCC\x81", "same"},
        {"primaries, 32 bits", "primaries.pdf", 1, 144, 32, 4, 0, "", "anti-aliased"},
        {"primaries, 8 bits", "primaries.pdf", 1, 100, 8, 1, 0, "", "unsmoothed"},
        {"primaries, 4 bits", "primaries.pdf", 1, 144, 4, 1, 0, "", "unsmoothed"},
        {"text, 8 bits, grey", "two-pages.pdf", 2, 100, 8, 1, 0, "", "unsmoothed"},
        {"multi-page PostScript, page 2", "groff.ps", 2, 72, 24, 4, 0x01, "", "anti-aliased"},
        {"multi-page PostScript, page 1, 1 bit", "groff.ps", 1, 100, 1, 4, 0x01, "", "unsmoothed"},
        {"multi-page PostScript, page 2, 8 bits", "groff.ps", 2, 100, 8, 1, 0x01, "", "unsmoothed"},
        {"PostScript, 24 bits", "primaries.ps", 1, 100, 24, 4, 0, "", "anti-aliased"},
        {"PostScript, 32 bits, no CIE colour", "primaries.ps", 1, 100, 32, 4, 0x10, "", "anti-aliased"},
        {"EPS with an offset box", "offset.eps", 1, 150, 24, 4, 0, "", "anti-aliased"},
        {"EPS, whole page", "offset.eps", 1, 72, 24, 4, 0x01, "", "anti-aliased"},
        {"text page, 300 dpi", "text.ps", 1, 300, 24, 4, 0, "", "anti-aliased"},
    };
    std::ostringstream list;
    for (size_t i = 0; i < cases.size(); ++i) {
        const ReferenceCase& c = cases[i];
        FilterPage page = renderThroughLibrary(requestFor(c, folder));
        ASSERT_EQ(page.infoResult, 1) << c.name;
        ASSERT_EQ(page.loadResult, 1) << c.name;
        ASSERT_TRUE(writePage(inFolder(folder, pageFile(i)), page.bitmap)) << c.name;
        list << c.name << '\t' << c.file << '\t' << c.page << '\t' << c.resolution << '\t' << c.bitsPerPixel << '\t'
             << c.alphaBits << '\t' << c.flags << '\t' << c.tolerance << '\t' << c.password << '\n';
    }
    TempDir::writeTo(inFolder(folder, kCaseList), list.str());
    std::vector<ReferenceCase> listed = readCases(folder);
    ASSERT_EQ(listed.size(), cases.size()) << "the list reads back";
    BitmapHolder back(readPage(inFolder(folder, pageFile(0))));
    ASSERT_NE(back.get(), nullptr) << "a stored page reads back";
}

#else  // _WIN32

const PictureTolerance* toleranceNamed(const std::string& name)
{
    if (name == "same")
        return &kSamePixels;
    if (name == "anti-aliased")
        return &kAntiAliasedEdges;
    if (name == "unsmoothed")
        return &kUnsmoothedEdges;
    if (name == "halftone")
        return &kHalftoneCells;
    return nullptr;
}

// The interpreter library's module, while any thread of the process holds it.
bool interpreterLoaded() { return GetModuleHandleA("VNPSI32.DLL") != nullptr; }

// Captures what is written to the process's standard output and error, by
// the C runtime and through the system's standard handles alike.
class StreamCapture {
public:
    StreamCapture() : file_(work_.file("streams"))
    {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOutHandle_ = GetStdHandle(STD_OUTPUT_HANDLE);
        savedErrHandle_ = GetStdHandle(STD_ERROR_HANDLE);
        int capture = _open(file_.c_str(), _O_CREAT | _O_WRONLY | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        savedOut_ = _dup(1);
        savedErr_ = _dup(2);
        _dup2(capture, 1);
        _dup2(capture, 2);
        _close(capture);
        HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(1));
        SetStdHandle(STD_OUTPUT_HANDLE, handle);
        SetStdHandle(STD_ERROR_HANDLE, handle);
    }
    std::string finish()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        SetStdHandle(STD_OUTPUT_HANDLE, savedOutHandle_);
        SetStdHandle(STD_ERROR_HANDLE, savedErrHandle_);
        _dup2(savedOut_, 1);
        _dup2(savedErr_, 2);
        _close(savedOut_);
        _close(savedErr_);
        return readFile(file_);
    }

private:
    TempDir work_;
    std::string file_;
    HANDLE savedOutHandle_;
    HANDLE savedErrHandle_;
    int savedOut_;
    int savedErr_;
};

class WindowsRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = referenceFolder();
        if (folder_.empty())
            GTEST_SKIP() << kReferenceVariable << " names no reference folder (scripts/test-windows-render.sh)";
        cases_ = readCases(folder_);
        ASSERT_FALSE(cases_.empty()) << "the reference folder lists its cases";
    }

    // Empty when the page is the Linux build's page of the case, within the
    // case's tolerance; *exact tells whether it is byte for byte.
    std::string againstReference(size_t index, const FilterPage& page, bool* exact = nullptr) const
    {
        const ReferenceCase& c = cases_[index];
        if (page.infoResult != 1 || page.loadResult != 1)
            return "info " + std::to_string(page.infoResult) + ", load " + std::to_string(page.loadResult);
        BitmapHolder expected(readPage(inFolder(folder_, pageFile(index))));
        if (!expected.get())
            return "no stored page";
        const PictureTolerance* tolerance = toleranceNamed(c.tolerance);
        if (!tolerance)
            return "no tolerance " + c.tolerance;
        const KernelBitmap& a = page.bitmap->header;
        const KernelBitmap& b = expected->header;
        bool same = a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
                    a.bytesPerLine == b.bytesPerLine && a.rowOrder == b.rowOrder &&
                    page.bitmap->colourCount == expected->colourCount &&
                    std::memcmp(page.bitmap->colours, expected->colours, sizeof expected->colours) == 0 &&
                    std::memcmp(page.bitmap->pixels, expected->pixels, size_t(b.bytesPerLine) * size_t(b.height)) == 0;
        if (exact)
            *exact = same;
        return same ? std::string() : pictureDifference(page.bitmap, expected.get(), *tolerance);
    }

    std::string folder_;
    std::vector<ReferenceCase> cases_;
};

// Runs the work on a thread of its own, whose end reaches the filter's
// DllMain, which ends that thread's interpreter.
template <typename Work>
void onOwnThread(Work work)
{
    std::thread thread(work);
    thread.join();
}

TEST_F(WindowsRender, PagesAreTheLinuxBuildsPages)
{
    PrivateTemporaryFolder temporary;
    ASSERT_FALSE(interpreterLoaded());
    std::vector<std::string> differences(cases_.size());
    std::vector<char> exact(cases_.size(), 0);
    StreamCapture capture;
    onOwnThread([&] {
        for (size_t i = 0; i < cases_.size(); ++i) {
            FilterPage page = renderThroughLibrary(requestFor(cases_[i], folder_));
            bool same = false;
            differences[i] = againstReference(i, page, &same);
            exact[i] = same;
        }
    });
    const std::string printed = capture.finish();
    int exactPages = 0;
    for (size_t i = 0; i < cases_.size(); ++i) {
        EXPECT_EQ(differences[i], "") << cases_[i].name << " (tolerance " << cases_[i].tolerance << ")";
        exactPages += exact[i];
        if (!exact[i] && differences[i].empty())
            std::printf("within its tolerance, not byte for byte: %s\n", cases_[i].name.c_str());
    }
    std::printf("%d of %zu pages byte for byte the Linux build's\n", exactPages, cases_.size());
    EXPECT_EQ(printed, "") << "nothing printed";
    EXPECT_EQ(temporary.entries(), std::vector<std::string>{}) << "no temporary file left";
    EXPECT_FALSE(interpreterLoaded()) << "the thread's end unloaded its interpreter library";
}

// The index of the named case, or the count when there is none.
size_t caseNamed(const std::vector<ReferenceCase>& cases, const std::string& name)
{
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].name == name)
            return i;
    return cases.size();
}

TEST_F(WindowsRender, NamesWithParenthesesBackslashesAndSpacesRenderTheirOwnPages)
{
    PrivateTemporaryFolder temporary;
    TempDir work;
    // Folders and a file name that would end the command's string early,
    // quit or run something else were they not escaped; the separators are
    // backslashes, as the system writes them.
    std::string windowsFolder = work.path();
    for (char& c : windowsFolder)
        c = c == '/' ? '\\' : c;
    const std::string outer = windowsFolder + "\\a (b) quit (c";
    const std::string inner = outer + "\\ ) run (x y";
    ASSERT_TRUE(CreateDirectoryA(outer.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    struct NameCase {
        const char* caseName;
        const char* name;
    };
    const NameCase names[] = {
        {"pdfwrite, page 2, 100 dpi", "page (1) ) quit (.pdf"},
        {"multi-page PostScript, page 2", "groff ( page ) 2.ps"},
        {"EPS with an offset box", "an ) eps (.eps"},
        // A name outside ASCII, in the ANSI code page as the system's
        // narrow calls take it (U+00E9 in the Western ones).
        {"pdfwrite, page 2, 100 dpi", "caf\xE9 (\xE9).pdf"},
    };
    constexpr size_t kNames = sizeof names / sizeof names[0];
    std::string differences[kNames];
    std::string paths[kNames];
    StreamCapture capture;
    for (size_t i = 0; i < kNames; ++i) {
        size_t index = caseNamed(cases_, names[i].caseName);
        if (index == cases_.size())
            continue;
        paths[i] = inner + "\\" + names[i].name;
        TempDir::writeTo(paths[i], readFile(inFolder(folder_, cases_[index].file)));
        PageRequest request = requestFor(cases_[index], folder_);
        request.file = paths[i];
        onOwnThread([&] { differences[i] = againstReference(index, renderThroughLibrary(request)); });
    }
    const std::string printed = capture.finish();
    for (size_t i = 0; i < kNames; ++i) {
        ASSERT_FALSE(paths[i].empty()) << names[i].caseName << " is listed";
        EXPECT_TRUE(fileExists(paths[i])) << paths[i] << " was written";
        EXPECT_EQ(differences[i], "") << paths[i];
        EXPECT_TRUE(DeleteFileA(paths[i].c_str())) << paths[i];
    }
    EXPECT_EQ(printed, "");
    RemoveDirectoryA(inner.c_str());
    RemoveDirectoryA(outer.c_str());
    EXPECT_EQ(temporary.entries(), std::vector<std::string>{});
}

// A PostScript string of the text.
std::string postScriptString(const std::string& text)
{
    std::string escaped = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped + ")";
}

// A page that is black where the attempt succeeded, with a grey box in the
// middle either way: the box shows that the page itself ran.
std::string probingPage(const std::string& attempt)
{
    return "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 200\n%%Pages: 1\n%%EndComments\n"
           "<< /PageSize [200 200] >> setpagedevice\n"
           "{ " + attempt + " 0 setgray 0 0 200 200 rectfill } stopped pop\n"
           "0.5 setgray 50 50 100 100 rectfill showpage\n%%EOF\n";
}

TEST_F(WindowsRender, SaferKeepsThePageToItsOwnFile)
{
    PrivateTemporaryFolder temporary;
    TempDir work;
    std::string forward = work.path();
    std::string backward = forward;
    for (char& c : backward)
        c = c == '/' ? '\\' : c;
    const std::string secret = work.write("secret.txt", "secret");
    const std::string keep = work.write("keep.txt", "keep");
    const std::string made = forward + "/made.txt";
    struct Probe {
        const char* what;
        std::string attempt;
    };
    const Probe probes[] = {
        {"reading a file beside the page", postScriptString(secret) + " (r) file pop"},
        {"the same with backslashes", postScriptString(backward + "\\secret.txt") + " (r) file pop"},
        {"opening a pipe", "(%pipe%cmd /c echo x > " + backward + "\\made.txt) (w) file pop"},
        {"writing a file beside the page", postScriptString(made) + " (w) file pop"},
        {"deleting a file", postScriptString(keep) + " deletefile"},
        {"renaming a file", postScriptString(keep) + " " + postScriptString(forward + "/renamed.txt") + " renamefile"},
    };
    // What each probe's page came out as: its result and the colours of a
    // corner and of the middle; checked once the streams are back.
    struct Outcome {
        int32_t load = 0;
        int corner = -1;
        int middle = -1;
        std::string kept;
        bool madeExists = false;
        bool renamedExists = false;
    };
    std::vector<Outcome> outcomes(sizeof probes / sizeof probes[0]);
    StreamCapture capture;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        PageRequest request;
        request.file = work.write("probe.ps", probingPage(probes[i].attempt));
        onOwnThread([&] {
            FilterPage rendered = renderThroughLibrary(request);
            outcomes[i].load = rendered.loadResult;
            if (rendered.loadResult == 1) {
                outcomes[i].corner = vnk::pixelColour(rendered.bitmap, 5, 5).red;
                outcomes[i].middle = vnk::pixelColour(rendered.bitmap, 100, 100).red;
            }
        });
        outcomes[i].kept = readFile(keep);
        outcomes[i].madeExists = fileExists(made);
        outcomes[i].renamedExists = fileExists(forward + "/renamed.txt");
    }
    // A page that prints and ends in an error of its own.
    const std::string chatty = work.write("chatty.ps", "%!PS\n(hello from the page) = flush\n"
                                                       "/Helvetica findfont 20 scalefont setfont 10 10 moveto (x) show\n"
                                                       "showpage\nundefined-operator-here\n");
    PageRequest request;
    request.file = chatty;
    int32_t chattyLoad = 0;
    onOwnThread([&] { chattyLoad = renderThroughLibrary(request).loadResult; });
    const std::string printed = capture.finish();
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const char* what = probes[i].what;
        EXPECT_EQ(outcomes[i].load, 1) << what;
        EXPECT_EQ(outcomes[i].corner, 255) << what << ": it worked";
        EXPECT_TRUE(outcomes[i].middle > 64 && outcomes[i].middle < 192) << what << ": the page itself ran";
        EXPECT_EQ(outcomes[i].kept, "keep") << what;
        EXPECT_FALSE(outcomes[i].madeExists) << what;
        EXPECT_FALSE(outcomes[i].renamedExists) << what;
    }
    EXPECT_EQ(chattyLoad, 1);
    EXPECT_EQ(printed, "") << "nothing printed";
    EXPECT_EQ(temporary.entries(), std::vector<std::string>{});
    EXPECT_FALSE(interpreterLoaded());
}

// The interpreter reads its arguments in the ANSI code page: a password with
// a character that code page lacks cannot reach it as the bytes that open
// the file, and the page is refused rather than run with other bytes.
TEST_F(WindowsRender, APasswordTheCodePageCannotCarryIsRefused)
{
    if (GetACP() == CP_UTF8)
        GTEST_SKIP() << "the ANSI code page is UTF-8 here: every password reaches the interpreter";
    PrivateTemporaryFolder temporary;
    PageRequest request;
    request.file = inFolder(folder_, "aes256-pi.pdf");
    request.password = "\xCF\x80";
    int32_t info = 0, load = 0;
    StreamCapture capture;
    onOwnThread([&] {
        FilterPage page = renderThroughLibrary(request);
        info = page.infoResult;
        load = page.loadResult;
    });
    const std::string printed = capture.finish();
    EXPECT_EQ(info, 1) << "the filter's own reader opens the file";
    EXPECT_EQ(load, -728);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(temporary.entries(), std::vector<std::string>{});
}

TEST_F(WindowsRender, EightThreadsGetTheirOwnPixels)
{
    PrivateTemporaryFolder temporary;
    const char* names[8] = {
        "pdfwrite, page 2, 100 dpi",  "pdfwrite, page 2, 1 bit",       "qpdf linearized, 24 bits",
        "qpdf encrypted, user password", "qpdf encrypted, 32 bits",    "multi-page PostScript, page 2",
        "multi-page PostScript, page 2, 8 bits", "image page",
    };
    size_t indexes[8];
    for (int i = 0; i < 8; ++i) {
        indexes[i] = caseNamed(cases_, names[i]);
        ASSERT_LT(indexes[i], cases_.size()) << names[i];
    }
    std::string differences[8];
    int exactRounds[8] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3 && differences[i].empty(); ++round) {
                bool exact = false;
                differences[i] = againstReference(indexes[i], renderThroughLibrary(requestFor(cases_[indexes[i]], folder_)),
                                                  &exact);
                exactRounds[i] += exact;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(differences[i], "") << "thread " << i << ": " << names[i];
        EXPECT_EQ(exactRounds[i], 3) << "thread " << i << ": " << names[i] << " byte for byte";
    }
    EXPECT_FALSE(interpreterLoaded()) << "each thread's end released its hold on the library";
    EXPECT_EQ(temporary.entries(), std::vector<std::string>{});
}

#endif  // _WIN32

}  // namespace
}  // namespace vn::test
