// File names that mean something inside a PostScript string, to the
// interpreter's list of readable files or to the interpreter itself (its
// devices, pipes) render their own pages and nothing else, with SAFER on; a
// render prints nothing, runs nothing and leaves no file behind.
#include "interp/display_device.h"
#include "platform/thread_record.h"
#include "support/render_support.h"
#include "support/memory_file.h"
#include "support/private_temp_folder.h"
#include "support/temp_dir.h"
#include "support/test_data.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vn::test {
namespace {

// A page that is black where it could read the file at secretPath, with a
// white box in the middle either way.
std::string probingPostScript(const std::string& secretPath)
{
    std::string escaped;
    for (char c : secretPath) {
        if (c == '(' || c == ')' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 200\n%%Pages: 1\n%%EndComments\n"
           "<< /PageSize [200 200] >> setpagedevice\n"
           "{ (" + escaped + ") (r) file pop 0 setgray 0 0 200 200 rectfill } stopped pop\n"
           "0.5 setgray 50 50 100 100 rectfill showpage\n%%EOF\n";
}

// A folder outside the temporary folder, which the interpreter lets every
// file read.
class ProbeFolder {
public:
    ProbeFolder()
    {
        std::string pattern = std::string(VN_BUILD_DIR) + "/render-probe-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            path_ = name.data();
    }
    ~ProbeFolder()
    {
        for (const std::string& entry : folderEntries(path_))
            unlink((path_ + "/" + entry).c_str());
        rmdir(path_.c_str());
    }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        TempDir::writeTo(path_ + "/" + name, bytes);
        return path_ + "/" + name;
    }

private:
    std::string path_;
};

TEST(HostileNames, RenderTheirOwnPagesWithSaferOn)
{
    TempDir work;
    ProbeFolder probes;
    PrivateTemporaryFolder temporary;
    const std::string pdf = readFile(testDataFile("pdf/ghostscript-two-pages.pdf"));
    const char* names[] = {
        "page (1) \\ ) quit (.pdf",   // would end the string and quit unescaped
        "back\\slash) run (x.pdf",
        "list:separator.pdf",         // ':' separates the readable files
        "wild*card.pdf",              // '*' matches any text
        "new\nline\r.pdf",
    };
    for (const char* name : names) {
        std::string path = work.write(name, pdf);
        PageRequest request;
        request.file = path;
        request.page = 2;
        request.xResolution = request.yResolution = 90;
        FilterPage page = renderThroughFilter(request);
        ASSERT_EQ(page.loadResult, 1) << name;
        BitmapHolder expected(renderWithGhostscriptDevice(request, page.info, "png16m", work.path()));
        EXPECT_EQ(pictureDifference(page.bitmap, expected.get(), kAntiAliasedEdges), "") << name;
        unlink(path.c_str());
    }
    EXPECT_TRUE(temporary.entries().empty()) << "no temporary copy is left";

    // The interpreter may read the page's own file only: not a sibling that
    // the wildcard of the name would match, nor one of the same folder.
    const std::string secret = probes.write("wild-secret-card.ps", "secret");
    for (const char* name : {"wild*card.ps", "plain.ps", "colon:name.ps"}) {
        std::string path = probes.write(name, probingPostScript(secret));
        PageRequest request;
        request.file = path;
        request.bitsPerPixel = 24;
        FilterPage page = renderThroughFilter(request);
        ASSERT_EQ(page.loadResult, 1) << name;
        vnk::BitmapColour corner = vnk::pixelColour(page.bitmap, 5, 5);
        vnk::BitmapColour middle = vnk::pixelColour(page.bitmap, 100, 100);
        EXPECT_EQ(corner.red, 255) << name << ": the secret was read";
        EXPECT_TRUE(middle.red > 64 && middle.red < 192) << name << ": the page itself was run";
        unlink(path.c_str());
    }
    EXPECT_TRUE(temporary.entries().empty());
}

// The process's current folder for the life of a scope.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder)
    {
        char saved[4096];
        if (getcwd(saved, sizeof saved))
            saved_ = saved;
        changed_ = chdir(folder.c_str()) == 0;
    }
    ~ScopedWorkingFolder()
    {
        if (!saved_.empty() && chdir(saved_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << saved_;
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
    bool changed() const { return changed_; }

private:
    std::string saved_;
    bool changed_ = false;
};

// Each of the interpreter's device prefixes, and '|' that it reads as a pipe
// too, begins a command that would leave a file INJECTED in the current
// folder if the interpreter ran it.
const char* const kDevicePrefixes[] = {"%pipe%", "%os%", "%stdin", "%ram%", "%rom%", "%disk0%", "|"};

TEST(HostileNames, DeviceNamesRenderThePlainFilesTheyName)
{
    TempDir originals;
    TempDir work;
    TempDir deep;
    TempDir colon;
    PrivateTemporaryFolder temporary;
    // Where the absolute path would not fit the filter's path buffer, or the
    // list of readable files could not name it, a copy is read instead.
    std::string deepFolder = deep.path();
    while (deepFolder.size() < 250)
        deepFolder += "/" + std::string(30, 'd');
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(deepFolder)), 0);
    const std::string colonFolder = colon.path() + "/in:folder";
    ASSERT_EQ(mkdir(colonFolder.c_str(), 0700), 0);

    struct Document {
        const char* kind;
        std::string bytes;
        int32_t page;
    };
    const Document documents[] = {
        {"PDF", readFile(testDataFile("pdf/ghostscript-two-pages.pdf")), 2},
        {"PostScript", flatShapesPostScript(), 1},
    };
    std::vector<std::pair<std::string, std::string>> cases;  // working folder, name
    for (const char* prefix : kDevicePrefixes) {
        const std::string command = std::string(prefix) + "id>INJECTED;";
        cases.push_back({work.path(), command + "\\x"});  // '\\' makes it a path to the filter
        cases.push_back({work.path(), command + "x"});    // a bare name, copied
        cases.push_back({work.path(), command + "/x"});   // in a folder of the current folder
    }
    cases.push_back({work.path(), "x%pipe%id>INJECTED;\\x"});
    cases.push_back({work.path(), "relative\\name (1).pdf"});
    cases.push_back({deepFolder, "%pipe%id>INJECTED;\\x"});
    cases.push_back({deepFolder, "relative\\name.pdf"});
    cases.push_back({colonFolder, "%pipe%id>INJECTED;\\x"});
    cases.push_back({colonFolder, "relative\\name.pdf"});

    for (const Document& document : documents) {
        PageRequest plain;
        plain.file = originals.write("plain", document.bytes);
        plain.page = document.page;
        FilterPage expected = renderThroughFilter(plain);
        ASSERT_EQ(expected.loadResult, 1) << document.kind;
        for (const auto& [folder, name] : cases) {
            ScopedWorkingFolder here(folder);
            ASSERT_TRUE(here.changed()) << folder;
            size_t slash = name.find('/');
            if (slash != std::string::npos) {
                ASSERT_EQ(mkdir(name.substr(0, slash).c_str(), 0700), 0) << name;
            }
            TempDir::writeTo(name, document.bytes);
            PageRequest request = plain;
            request.file = name;
            FilterPage page = renderThroughFilter(request);
            EXPECT_EQ(page.infoResult, 1) << document.kind << " " << name;
            EXPECT_EQ(page.loadResult, 1) << document.kind << " " << name;
            if (page.loadResult == 1) {
                EXPECT_EQ(pictureDifference(page.bitmap, expected.bitmap), "") << document.kind << " " << name;
            }
            EXPECT_FALSE(fileExists("INJECTED")) << document.kind << " " << name << ": a command ran";
            unlink("INJECTED");
            unlink(name.c_str());
            if (slash != std::string::npos)
                rmdir(name.substr(0, slash).c_str());
            EXPECT_EQ(folderEntries("."), std::vector<std::string>{}) << document.kind << " " << name;
        }
    }
    EXPECT_EQ(temporary.entries(), std::vector<std::string>{}) << "no temporary copy is left";
}

// In a temporary folder that every user can change (mode 0777 without the
// sticky bit), whatever the outcome.
TEST(HostileNames, BareNamesRenderFromACopyThatIsDeleted)
{
    PrivateTemporaryFolder temporary;
    ASSERT_EQ(chmod(temporary.path().c_str(), 0777), 0);
    struct Case {
        const char* what;
        std::string bytes;
        int32_t infoResult;
        int32_t loadResult;
    };
    const Case cases[] = {
        {"a page", readFile(testDataFile("pdf/ghostscript-two-pages.pdf")), 1, 1},
        {"a PDF without a document", "%PDF-1.4\n" + std::string(200, ' ') + "\n%%EOF\n", kErrorPdfOpen, 0},
        {"PostScript that fails before its page", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n"
                                                  "1 0 div\nshowpage\n", 1, kErrorPdfOpen},
    };
    for (const Case& c : cases) {
        MemoryFile file;
        file.name = "bare-name";
        file.bytes = c.bytes;
        vnk::CallerContext caller = memoryCaller(&file);
        PageRequest request;
        request.file = file.name;
        request.page = 2;
        request.kernelHandle = MemoryFile::kHandle;
        FilterPage page = renderThroughFilter(request, &caller);
        EXPECT_EQ(page.infoResult, c.infoResult) << c.what;
        EXPECT_EQ(page.loadResult, c.loadResult) << c.what;
        if (page.loadResult == 1) {
            EXPECT_EQ(page.bitmap->deliveryLog.rowsStored, page.info.height);
        }
        EXPECT_EQ(temporary.entries(), std::vector<std::string>{}) << c.what;
    }
    PageRequest rebind;
    rebind.file = testDataFile("pdf/ghostscript-two-pages.pdf");
    renderThroughFilter(rebind, kernelCaller());  // binds the kernel's functions again
}

// Captures what is written to the process's standard output and error.
class StreamCapture {
public:
    StreamCapture() : file_(work_.file("streams"))
    {
        std::fflush(stdout);
        std::fflush(stderr);
        int capture = open(file_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        savedOut_ = dup(1);
        savedErr_ = dup(2);
        dup2(capture, 1);
        dup2(capture, 2);
        close(capture);
    }
    std::string finish()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, 1);
        dup2(savedErr_, 2);
        close(savedOut_);
        close(savedErr_);
        return readFile(file_);
    }

private:
    TempDir work_;
    std::string file_;
    int savedOut_;
    int savedErr_;
};

TEST(HostileNames, ARenderPrintsNothing)
{
    TempDir work;
    // Text on standard output and an error of the interpreter's own.
    std::string chatty = work.write("chatty.ps",
                                    "%!PS\n(hello from the page) = flush\n"
                                    "/Helvetica findfont 20 scalefont setfont 10 10 moveto (x) show\n"
                                    "showpage\nundefined-operator-here\n");
    StreamCapture capture;
    PageRequest request;
    request.file = chatty;
    FilterPage page = renderThroughFilter(request);
    PageRequest pdf;
    pdf.file = testDataFile("pdf/qpdf-rc4-128.pdf");
    pdf.password = "user";
    FilterPage encrypted = renderThroughFilter(pdf);
    // The interpreter's own warnings about a damaged file stay quiet too.
    std::string bytes = readFile(testDataFile("pdf/ghostscript-two-pages.pdf"));
    size_t at = bytes.rfind("startxref");
    ASSERT_NE(at, std::string::npos);
    bytes = bytes.substr(0, at) + "startxref\n17\n%%EOF\n";
    PageRequest damaged;
    damaged.file = work.write("damaged.pdf", bytes);
    FilterPage repaired = renderThroughFilter(damaged);
    std::string printed = capture.finish();
    EXPECT_EQ(repaired.infoResult, 1);
    EXPECT_EQ(page.loadResult, 1);
    EXPECT_EQ(encrypted.loadResult, 1);
    EXPECT_EQ(printed, "");
}

TEST(HostileNames, EightThreadsGetTheirOwnPixels)
{
    DllMain(nullptr, kThreadAttach, nullptr);  // thread ends reach the filter's records
    TempDir work;
    struct ThreadCase {
        std::string file;
        int32_t page;
        int32_t resolution;
        int32_t bitsPerPixel;
        const char* device;
        const char* password;
        PictureTolerance tolerance;
    };
    const ThreadCase cases[8] = {
        {testDataFile("pdf/ghostscript-two-pages.pdf"), 1, 100, 24, "png16m", "", kAntiAliasedEdges},
        {testDataFile("pdf/ghostscript-two-pages.pdf"), 2, 150, 1, "pngmono", "", kUnsmoothedEdges},
        {testDataFile("pdf/qpdf-linearized.pdf"), 1, 96, 24, "png16m", "", kAntiAliasedEdges},
        {testDataFile("pdf/qpdf-rc4-128.pdf"), 2, 80, 24, "png16m", "user", kAntiAliasedEdges},
        {testDataFile("pdf/qpdf-rc4-40.pdf"), 1, 110, 32, "png16m", "user", kAntiAliasedEdges},
        {testDataFile("dsc/groff-landscape-a4.ps"), 2, 72, 24, "png16m", "", kAntiAliasedEdges},
        {testDataFile("dsc/groff-landscape-a4.ps"), 1, 90, 8, "pnggray", "", kUnsmoothedEdges},
        {testDataFile("pdf/image-page.pdf"), 1, 72, 24, "png16m", "", kSamePixels},
    };
    // Each page rendered once on this thread, where it is checked against
    // Ghostscript; the threads must then give exactly those pixels.
    std::vector<PageRequest> requests(8);
    std::vector<FilterPage> expected;
    expected.reserve(8);
    for (int i = 0; i < 8; ++i) {
        PageRequest& r = requests[i];
        r.file = cases[i].file;
        r.page = cases[i].page;
        r.xResolution = r.yResolution = cases[i].resolution;
        r.bitsPerPixel = cases[i].bitsPerPixel;
        r.textAlphaBits = r.graphicsAlphaBits = cases[i].bitsPerPixel == 8 ? 1 : 4;
        r.password = cases[i].password;
        r.flags = cases[i].file.find(".ps") != std::string::npos ? 0x01 : 0;
        expected.push_back(renderThroughFilter(r));
        const FilterPage& once = expected.back();
        ASSERT_EQ(once.loadResult, 1) << i;
        TempDir folder;
        BitmapHolder ghostscript(renderWithGhostscriptDevice(r, once.info, cases[i].device, folder.path()));
        ASSERT_NE(ghostscript.get(), nullptr) << i;
        EXPECT_EQ(pictureDifference(once.bitmap, ghostscript.get(), cases[i].tolerance), "") << i;
    }
    const int32_t recordsBefore = threadRecordCount();
    std::string differences[8];
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3 && differences[i].empty(); ++round) {
                FilterPage page = renderThroughFilter(requests[i]);
                if (page.loadResult != 1)
                    differences[i] = "load answered " + std::to_string(page.loadResult);
                else
                    differences[i] = pictureDifference(page.bitmap, expected[i].bitmap);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(differences[i], "") << "thread " << i;
    EXPECT_EQ(threadRecordCount(), recordsBefore) << "each thread's records went with it";
    EXPECT_EQ(displayDeviceCount(), 0);
}

}  // namespace
}  // namespace vn::test
