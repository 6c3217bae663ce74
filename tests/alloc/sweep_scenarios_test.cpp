// Every allocation of an export call failing in turn: info on modern,
// object-stream, encrypted and PostScript files, saves of every coding,
// updates and deletions, renders. Each run must answer what the run without
// a failure answered, or fail cleanly (-1, the files as they were, no block
// left behind), and never crash in the filter, the kernel or the codecs.
#include "alloc/allocation_sweep.h"
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "support/test_data.h"
#include "vnpdf/codecs.h"
#include "vnpdf/pdf_facts.h"
#include "vnpdf/records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace vn::test {
namespace {

// One scenario swept: its figures printed, each fault a failure.
void expectSweep(const SweepScenario& scenario, uint32_t spread)
{
    ASSERT_TRUE(allocationsInterposed()) << "the failing allocator is not the program's";
    SweepFigures figures = runSweep(scenario, spread);
    if (figures.skipped)
        return;
    std::string text = describeFigures(figures);
    // The whole list in a full sweep, where it is what the run is for.
    std::printf("%s", fullSweep() ? text.c_str() : text.substr(0, text.find('\n') + 1).c_str());
    EXPECT_TRUE(figures.baselineProblem.empty()) << text;
    EXPECT_GT(figures.calls, 0u) << text;
    EXPECT_TRUE(figures.faults.empty()) << text;
}

std::string describeInfo(const FileInfo& info)
{
    char text[256];
    std::snprintf(text, sizeof text, "format %d, %d x %d, %d bpp, image %d, rows %d, page %d of %d, %d x %d dpi",
                  info.formatCode, info.width, info.height, info.bitsPerPixel, info.imageSize, info.rowOrder,
                  info.pageNumber, info.pageCount, info.xResolution, info.yResolution);
    return text;
}

std::string describeFacts(const PdfFactsRequest& facts)
{
    char text[256];
    std::snprintf(text, sizeof text, "PDF %d.%d, %d pages, xref form %d, encrypted %d (V %d R %d, %d bits, method %d)",
                  facts.versionMajor, facts.versionMinor, facts.pageCount, facts.xrefForm, facts.encrypted,
                  facts.encryptionVersion, facts.encryptionRevision, facts.keyBits, facts.cryptMethod);
    return text;
}

PdfFactsFunction pdfFacts()
{
    return reinterpret_cast<PdfFactsFunction>(findFilterExport(&filterLibrary(), "fltPdfFacts"));
}

// One page's place and size as fltInfo reports them, unarmed: for the files
// a run leaves. (Not its depth: a file left longer than its stored length by
// an update that failed part way no longer counts as this filter's own, and
// its pages are then described at 24 bits.)
std::string pageText(const std::string& path, int32_t page, const std::string& password, int32_t* count)
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), page, 72, 72, 0, kernelCaller());
    if (!request)
        return "no request";
    std::snprintf(request->password, sizeof request->password, "%s", password.c_str());
    int32_t result = filterLibrary().fltInfo(request);
    const FileInfo& info = *request->fileInfo;
    char text[128];
    if (result == 1)
        std::snprintf(text, sizeof text, "page %d of %d: %d x %d", info.pageNumber, info.pageCount, info.width,
                      info.height);
    else
        std::snprintf(text, sizeof text, "page %d: fltInfo %d", page, result);
    *count = result == 1 ? info.pageCount : 0;
    vnk::freeInfoRequest(request);
    return text;
}

// Every page of a PDF through this reader: what an update must keep when it
// fails. With $VN_ALLOCATION_SWEEP=full, qpdf's page count as well.
std::string pagesOf(const std::string& path, const std::string& password = "")
{
    if (!fileExists(path))
        return "absent";
    int32_t count = 0;
    std::string text = pageText(path, 1, password, &count);
    for (int32_t page = 2, more; page <= count; ++page)
        text += "; " + pageText(path, page, password, &more);
    // qpdf's page count, which it finds through the damage a failed update
    // left behind (until such an update is cut back, its warnings).
    if (fullSweep() && havePeer("qpdf")) {
        std::string count;
        std::string command = "qpdf --show-npages " +
                              (password.empty() ? "" : "--password=" + shellQuoted(password) + " ") + shellQuoted(path) +
                              " 2>/dev/null";
        int status = runCommand(command, &count);
        text += "; qpdf: " + (status == 0 || status == 3 ? count.substr(0, count.find('\n')) + " pages" : "fails");
    }
    return text;
}

// ---------------------------------------------------------------------------
// fltInfo and fltPdfFacts

struct InfoCase {
    const char* name;
    std::string file;
    int32_t page;
    const char* password;
    bool pdf;
};

struct InfoRun {
    InfoRequest* request = nullptr;
    PdfFactsRequest facts = {};
};

SweepScenario infoScenario(const InfoCase& c, std::shared_ptr<InfoRun> run)
{
    SweepScenario scenario;
    scenario.name = std::string("info, ") + c.name;
    scenario.prepare = [c, run] {
        run->request = vnk::createInfoRequest(c.file.c_str(), c.page, 72, 72, 0, kernelCaller());
        std::snprintf(run->request->password, sizeof run->request->password, "%s", c.password);
        run->facts = {};
        run->facts.fileName = run->request->fileName;
        std::snprintf(run->facts.password, sizeof run->facts.password, "%s", c.password);
    };
    scenario.call = [c, run] {
        int32_t result = filterLibrary().fltInfo(run->request);
        if (result == 1 && c.pdf)
            result = pdfFacts()(&run->facts);
        return result;
    };
    scenario.answer = [c, run] {
        return describeInfo(*run->request->fileInfo) + (c.pdf ? "; " + describeFacts(run->facts) : "");
    };
    scenario.lastingLibraries = {"libcrypto"};
    scenario.finish = [run] {
        vnk::freeInfoRequest(run->request);
        run->request = nullptr;
    };
    return scenario;
}

TEST(AllocationFailure, InfoAnswersItsFieldsOrMinusOne)
{
    const InfoCase cases[] = {
        {"cross-reference stream", testDataFile("pdf/qpdf-linearized-object-streams.pdf"), 2, "", true},
        {"object streams", testDataFile("pdf/qpdf-object-streams.pdf"), 3, "", true},
        {"hybrid", testDataFile("pdf/hybrid-object-stream.pdf"), 2, "", true},
        {"classic, page tree", testDataFile("pdf/ghostscript-two-pages.pdf"), 2, "", true},
        {"RC4 128", testDataFile("pdf/qpdf-rc4-128.pdf"), 2, "user", true},
        {"AES-128 object streams", testDataFile("pdf/qpdf-aes128-object-streams.pdf"), 2, "user", true},
        {"AES-256", testDataFile("pdf/qpdf-aes256-object-streams.pdf"), 1, "user", true},
        {"DOS EPS", testDataFile("file_info/dos-eps-drawing.eps"), 1, "", false},
        {"PostScript", testDataFile("file_info/vim-prolog.ps"), 1, "", false},
    };
    for (const InfoCase& c : cases)
        expectSweep(infoScenario(c, std::make_shared<InfoRun>()), 400);
}

// ---------------------------------------------------------------------------
// fltSave: new files

// A picture whose pixels differ everywhere, at the depth given.
vnk::Bitmap* makePicture(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    vnk::Bitmap* bitmap = vnk::createBitmap(width, height, bitsPerPixel, vnk::kRowOrderBottomUp, 96, 96);
    if (!bitmap)
        return nullptr;
    uint32_t entries = bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            vnk::setPixelValue(bitmap, x, y,
                               entries ? uint32_t(x * 3 + y * 5 + x * y) % entries
                                       : (uint32_t(x * 40 % 256) << 16) | (uint32_t(y * 60 % 256) << 8) |
                                             uint32_t((x + y) * 25 % 256));
    return bitmap;
}

struct SaveCase {
    const char* name;
    int32_t bitsPerPixel;
    int32_t formatCode;
    uint32_t options;
    const char* userPassword;
};

struct SaveRun {
    TempDir folder;
    vnk::Bitmap* bitmap = nullptr;
    SaveRequest* request = nullptr;
    std::string path;
    ~SaveRun() { vnk::freeBitmap(bitmap); }
};

SweepScenario saveScenario(const SaveCase& c, std::shared_ptr<SaveRun> run)
{
    run->path = run->folder.file("saved.pdf");
    run->bitmap = makePicture(37, 23, c.bitsPerPixel);
    SweepScenario scenario;
    scenario.name = std::string("save, ") + c.name;
    scenario.prepare = [c, run] {
        std::remove(run->path.c_str());
        run->request = vnk::createSaveRequest(run->path.c_str(), &run->bitmap->header, c.bitsPerPixel, c.formatCode,
                                              kernelCaller());
        run->request->options->flags = c.options;
        run->request->options->pageNumber = 1;
        if (*c.userPassword) {
            std::snprintf(run->request->userPassword, sizeof run->request->userPassword, "%s", c.userPassword);
            std::snprintf(run->request->ownerPassword, sizeof run->request->ownerPassword, "owner");
            run->request->strongKey = 3;
        }
    };
    scenario.call = [run] { return filterLibrary().fltSave(run->request); };
    // A new file keeps what was written when a save fails part way.
    scenario.answer = [c, run] { return fileDigest(run->path) + "; " + pagesOf(run->path, c.userPassword); };
    scenario.finish = [run] {
        vnk::freeSaveRequest(run->request);
        run->request = nullptr;
    };
    // A codec library that the dynamic loader cannot load for want of memory
    // is a codec library missing; the loader keeps its last error text.
    scenario.errorsWhenFailedIn = {{"ld-linux", -723}, {"libc.so", -723}};
    // libtiff loses its table of fields when growing it for a codec fails
    // (the plain build lists that; the sanitizer build's leak check holds
    // only that one allocation of libtiff's as its own).
    scenario.lastingLibraries = {"ld-linux", "libc.so", "libtiff"};
    return scenario;
}

TEST(AllocationFailure, SaveWritesTheFileOrFailsWithMinusOne)
{
    const SaveCase cases[] = {
        {"raw 24 bits", 24, kSaveFormatRaw, 0, ""},
        {"raw 4 bits, ASCII85", 4, kSaveFormatRaw, kSaveAscii85, ""},
        {"JPEG 4:2:0", 24, kSaveFormatJpeg420, 0, ""},
        {"JPEG through the kernel", 8, kSaveFormatJpeg444, kSaveThroughKernel, ""},
        {"G4", 1, kSaveFormatFaxG4, 0, ""},
        {"G3 through the kernel", 1, kSaveFormatFaxG3OneD, kSaveThroughKernel, ""},
        {"LZW", 8, kSaveFormatLzw, 0, ""},
        {"RC4 128 encrypted", 24, kSaveFormatRaw, 0, "user"},
    };
    for (const SaveCase& c : cases)
        expectSweep(saveScenario(c, std::make_shared<SaveRun>()), 400);
}

// ---------------------------------------------------------------------------
// fltSave into an existing file, fltDeletePage

enum class Change { append, insert, replace, remove };

struct UpdateCase {
    const char* name;
    Change change;
    int32_t page;
    const char* userPassword;
};

struct UpdateRun {
    TempDir folder;
    vnk::Bitmap* bitmap = nullptr;
    std::string path;
    std::string original;
    SaveRequest* save = nullptr;
    DeleteRequest* deletion = nullptr;
    ~UpdateRun() { vnk::freeBitmap(bitmap); }
};

void protect(SaveRequest* request, const char* userPassword)
{
    if (!*userPassword)
        return;
    std::snprintf(request->userPassword, sizeof request->userPassword, "%s", userPassword);
    std::snprintf(request->ownerPassword, sizeof request->ownerPassword, "owner");
    request->strongKey = 3;
}

// A two-page file of this filter, made unarmed.
std::string twoPageFile(const std::string& path, const char* userPassword)
{
    for (int page = 0; page < 2; ++page) {
        vnk::Bitmap* bitmap = makePicture(11 + page * 5, 7 + page * 3, page ? 8 : 24);
        SaveRequest* request = vnk::createSaveRequest(path.c_str(), &bitmap->header, bitmap->header.bitsPerPixel,
                                                      kSaveFormatRaw, kernelCaller());
        request->options->pageNumber = page ? -1 : 1;
        protect(request, userPassword);
        int32_t result = filterLibrary().fltSave(request);
        vnk::freeSaveRequest(request);
        vnk::freeBitmap(bitmap);
        if (result != 1)
            return "";
    }
    return readFile(path);
}

SweepScenario updateScenario(const UpdateCase& c, std::shared_ptr<UpdateRun> run)
{
    run->path = run->folder.file("updated.pdf");
    run->original = twoPageFile(run->path, c.userPassword);
    run->bitmap = makePicture(19, 13, 24);
    SweepScenario scenario;
    scenario.name = std::string("update, ") + c.name;
    scenario.prepare = [c, run] {
        TempDir::writeTo(run->path, run->original);
        if (c.change == Change::remove) {
            run->deletion = vnk::createDeleteRequest(run->path.c_str(), c.page, kernelCaller());
            return;
        }
        run->save = vnk::createSaveRequest(run->path.c_str(), &run->bitmap->header, 24, kSaveFormatRaw, kernelCaller());
        run->save->options->flags = c.change == Change::insert    ? uint32_t(kSaveInsert)
                                    : c.change == Change::replace ? uint32_t(kSaveReplace)
                                                                  : 0u;
        run->save->options->pageNumber = c.page;
        protect(run->save, c.userPassword);
    };
    scenario.call = [run] {
        return run->deletion ? filterLibrary().fltDeletePage(run->deletion) : filterLibrary().fltSave(run->save);
    };
    scenario.answer = [run] { return fileDigest(run->path); };
    // A failed update adds at most bytes after the old end: what stood
    // before, the file's own block in its header too, stays as it was.
    scenario.files = [c, run] {
        std::string bytes = readFile(run->path);
        bool kept = bytes.compare(0, run->original.size(), run->original) == 0;
        return pagesOf(run->path, c.userPassword) + (kept ? "; earlier bytes kept" : "; earlier bytes changed");
    };
    scenario.lastingLibraries = {"libcrypto"};
    scenario.finish = [run] {
        vnk::freeSaveRequest(run->save);
        vnk::freeDeleteRequest(run->deletion);
        run->save = nullptr;
        run->deletion = nullptr;
    };
    return scenario;
}

TEST(AllocationFailure, UpdateChangesThePagesOrLeavesThemAsTheyWere)
{
    const UpdateCase cases[] = {
        {"append", Change::append, -1, ""},
        {"insert before page 1", Change::insert, 1, ""},
        {"replace page 2", Change::replace, 2, ""},
        {"delete page 1", Change::remove, 1, ""},
        {"encrypted append", Change::append, -1, "user"},
    };
    for (const UpdateCase& c : cases) {
        auto run = std::make_shared<UpdateRun>();
        SweepScenario scenario = updateScenario(c, run);
        ASSERT_FALSE(run->original.empty()) << c.name;
        expectSweep(scenario, 400);
    }
}

// ---------------------------------------------------------------------------
// fltLoad

struct RenderCase {
    const char* name;
    std::string file;
    int32_t page;
    int32_t resolution;
    AllocationScope scope;
    uint32_t spread;
};

struct RenderRun {
    InfoRequest* info = nullptr;
    vnk::Bitmap* bitmap = nullptr;
    LoadRequest* load = nullptr;
};

SweepScenario renderScenario(const RenderCase& c, std::shared_ptr<RenderRun> run)
{
    SweepScenario scenario;
    scenario.name = std::string("render, ") + c.name;
    scenario.scope = c.scope;
    scenario.prepare = [c, run] {
        run->info = vnk::createInfoRequest(c.file.c_str(), c.page, c.resolution, c.resolution, 0, kernelCaller());
        if (filterLibrary().fltInfo(run->info) != 1)
            return;
        run->bitmap = vnk::createPageBitmap(run->info->fileInfo);
        run->load = vnk::createLoadRequest(c.file.c_str(), run->info->fileInfo, &run->bitmap->header, c.page,
                                           c.resolution, c.resolution, kernelCaller());
        run->load->textAlphaBits = run->load->graphicsAlphaBits = 4;
    };
    scenario.call = [run] { return run->load ? filterLibrary().fltLoad(run->load) : -9999; };
    scenario.answer = [run] {
        // The pixels only: what a row's padding holds is not the page's.
        const vnk::Bitmap& bitmap = *run->bitmap;
        size_t rowBytes = (size_t(bitmap.header.width) * size_t(bitmap.header.bitsPerPixel) + 7) / 8;
        std::string pixels;
        for (int32_t row = 0; row < bitmap.header.height; ++row)
            pixels.append(reinterpret_cast<const char*>(vnk::bitmapRow(&bitmap, row)), rowBytes);
        char text[160];
        std::snprintf(text, sizeof text, "%d x %d, %d bpp, %d rows stored, pixels %016llx", bitmap.header.width,
                      bitmap.header.height, bitmap.header.bitsPerPixel, bitmap.deliveryLog.rowsStored,
                      (unsigned long long)digestOf(pixels));
        return std::string(text);
    };
    scenario.finish = [run] {
        vnk::freeLoadRequest(run->load);
        vnk::freeBitmap(run->bitmap);
        vnk::freeInfoRequest(run->info);
        *run = RenderRun();
    };
    // Delivery that runs out of memory ends as a failed delivery; the
    // interpreter's own failures end its run or its start.
    scenario.errors = {-1, -728, -729};
    scenario.foreignLeaks = c.scope == AllocationScope::everything;
    scenario.foreignLibraries = {"libgs", "libfontconfig", "libfreetype", "libz", "libpng", "libjpeg", "liblcms",
                                "libjbig2", "libopenjp2", "libtiff", "libexpat", "libc.so", "ld-linux", "libidn",
                                "libpaper", "libcups"};
    return scenario;
}

TEST(AllocationFailure, RenderDeliversThePageOrFails)
{
    const RenderCase cases[] = {
        {"PDF, the filter's and kernel's calls", testDataFile("pdf/ghostscript-two-pages.pdf"), 2, 36,
         AllocationScope::project, 200},
        {"EPS, the filter's and kernel's calls", testDataFile("file_info/dos-eps-drawing.eps"), 1, 36,
         AllocationScope::project, 200},
        {"PDF, every call", testDataFile("pdf/ghostscript-two-pages.pdf"), 2, 36, AllocationScope::everything, 40},
        {"EPS, every call", testDataFile("file_info/dos-eps-drawing.eps"), 1, 36, AllocationScope::everything, 40},
    };
    for (const RenderCase& c : cases)
        expectSweep(renderScenario(c, std::make_shared<RenderRun>()), c.spread);
}

}  // namespace
}  // namespace vn::test
