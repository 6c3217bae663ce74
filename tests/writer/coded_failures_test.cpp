// The failures of the coded paths: a missing codec library or procedure, JPEG
// output too large twice, short writes, failing callbacks and reads. Each
// answers its code and leaves no temporary file and no preparation behind.
#include "coded_fixtures.h"
#include "support/private_temp_folder.h"

#include "vnpdf/codecs.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::test {
namespace {

struct CodedCase {
    const char* name;
    int32_t formatCode;
    // The depth asked of the save, not that of the picture: the 1-bit and 4-bit rows are saved
    // from an 8-bit picture.
    int32_t bitsPerPixel;
    uint32_t options;
    bool encrypted;
};

// ShortWritesAnswerMinusFiveOnEveryPath runs every row first in full and then with nine write
// budgets, so a new row adds ten saves.
const CodedCase kCodedCases[] = {
    {"raw-ascii85", 146, 8, kSaveAscii85, false},
    {"raw-encrypted", 146, 24, 0, true},
    {"g4-library", 149, 1, 0, false},
    {"g4-library-asciihex-encrypted", 149, 1, kSaveAsciiHex, true},
    {"g3-kernel", 147, 1, kSaveThroughKernel, false},
    {"jpeg-library", 150, 24, 0, false},
    {"jpeg-kernel-ascii85", 151, 8, kSaveThroughKernel | kSaveAscii85, true},
    {"lzw", 179, 4, 0, false},
};

// An encrypted case differs from a plain one only in having a user password; without one the field
// keeps its default.
SaveSettings settingsOf(const CodedCase& c)
{
    SaveSettings settings;
    settings.formatCode = c.formatCode;
    settings.options = c.options;
    if (c.encrypted)
        settings.userPassword = "secret";
    return settings;
}

// Caller I/O functions that pass everything to the kernel's but stop writing
// after a budget of bytes, or fail every read.
uint32_t writeBudget = 0;
// Writes the part of the request that still fits and takes it off the budget. With 100 bytes left,
// a request for 300 writes 100 and leaves 0; the next one answers 0 without reaching the kernel.
// The filter therefore meets both a partial write and writes of nothing.
int32_t VN_STDCALL budgetWrite(int32_t handle, const void* buffer, uint32_t count, ThreadWord data)
{
    uint32_t n = count < writeBudget ? count : writeBudget;
    writeBudget -= n;
    return n ? kernelWrite(handle, buffer, n, data) : 0;
}
int32_t VN_STDCALL failingRead(int32_t, void*, uint32_t, ThreadWord) { return -1; }

// The complete save comes first because its file size is what the budgets are measured against, so
// each budget ends the output at a different stage of the file.
TEST(CodedFailures, ShortWritesAnswerMinusFiveOnEveryPath)
{
    TempDir tmp;
    PrivateTemporaryFolder temporary;
    // Taken before the first save, so that the check at the end holds whatever count earlier tests
    // in the process have left.
    int32_t livePreparations = vnk::kernelCounters().livePreparations;
    for (const CodedCase& c : kCodedCases) {
        SCOPED_TRACE(c.name);
        BitmapHolder picture(makeSmoothPicture(120, 90, c.bitsPerPixel == 24 ? 24 : 8, vnk::kRowOrderTopDown));
        ASSERT_EQ(saveWith(tmp.file("whole.pdf"), picture.get(), c.bitsPerPixel, settingsOf(c)), kSuccess);
        uint32_t size = uint32_t(readFile(tmp.file("whole.pdf")).size());
        // Initialised first and only then given the one replaced function; the other entries stay
        // as initCallerContext set them.
        vnk::CallerContext caller;
        vnk::initCallerContext(&caller);
        caller.write = budgetWrite;
        for (uint32_t tenth = 1; tenth < 10; ++tenth) {
            // Set again for each save, since budgetWrite uses it up. For a whole file of 5000
            // bytes the budgets run from 500 to 4500, so even the largest stays short of the full
            // size.
            writeBudget = size * tenth / 10;
            EXPECT_EQ(saveWith(tmp.file("short.pdf"), picture.get(), c.bitsPerPixel, settingsOf(c), &caller),
                      kErrorShortWrite)
                << writeBudget << " of " << size;
        }
    }
    EXPECT_EQ(temporary.files(), 0);
    EXPECT_EQ(vnk::kernelCounters().livePreparations, livePreparations);
}

// Checks which code comes out when the row callback fails: its own -42, or the read error of a
// text wrap that was reading the rows.
TEST(CodedFailures, GetRowsFailures)
{
    struct Case {
        int32_t formatCode;
        int32_t bitsPerPixel;
        uint32_t options;
        int32_t expected;
    };
    // A text wrap reading rows ends with -7; elsewhere the callback's result
    // comes back unchanged (the fax library reads the rows itself).
    const Case cases[] = {
        {146, 8, kSaveAscii85, kErrorReadFailed}, {146, 1, kSaveAsciiHex, kErrorReadFailed},
        {146, 24, 0, -42},                         {150, 8, 0, -42},
        {149, 1, 0, -42},                          {149, 1, kSaveAscii85, -42},
    };
    TempDir tmp;
    PrivateTemporaryFolder temporary;
    int32_t livePreparations = vnk::kernelCounters().livePreparations;
    for (const Case& c : cases) {
        BitmapHolder picture(makePicture(40, 30, c.bitsPerPixel, vnk::kRowOrderTopDown));
        SaveRequest* request = vnk::createSaveRequest(tmp.file("rows.pdf").c_str(), &picture->header,
                                                      c.bitsPerPixel, c.formatCode, kernelCaller());
        ASSERT_NE(request, nullptr);
        request->options->pageNumber = 1;
        request->options->flags = c.options;
        request->getRows = failingGetRows;
        // Set for every case just before its save; 12 is below the picture's 30 rows, so the
        // failure is meant to come with part of the page already delivered.
        rowsBeforeFailure = 12;
        EXPECT_EQ(filterLibrary().fltSave(request), c.expected) << c.formatCode << " " << c.options;
        vnk::freeSaveRequest(request);
    }
    EXPECT_EQ(temporary.files(), 0);
    EXPECT_EQ(vnk::kernelCounters().livePreparations, livePreparations);
}

int32_t VN_STDCALL refusingSaveToFile(const char*, KernelBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      int32_t, int32_t)
{
    return -31;
}
// Reports success after removing the file it was to fill, so the filter can notice the loss only
// when it turns to the file itself. If the removal fails the answer is -32, which the test does
// not expect, so a wrong name shows up as a different code.
int32_t VN_STDCALL deletingSaveToFile(const char* name, KernelBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      int32_t, int32_t)
{
    return std::remove(name) == 0 ? 1 : -32;
}
// Fails without setting the memory pointer or the size, so the caller has no data to use from it.
int32_t VN_STDCALL refusingSaveToMemory(void**, KernelBitmap*, int32_t, int32_t, int32_t, uint32_t*, int32_t)
{
    return -33;
}

// Replaces one kernel saver at a time while the other stays real. The distinct codes -31 and -33
// show which of the two the filter called and that its answer comes back unchanged.
TEST(CodedFailures, KernelSaversAndMissingCallbacks)
{
    TempDir tmp;
    PrivateTemporaryFolder temporary;
    BitmapHolder picture(makePicture(16, 16, 8, vnk::kRowOrderTopDown));
    struct Case {
        int32_t formatCode;
        int32_t bitsPerPixel;
        SaveToFileCallback saveToFile;
        SaveToMemoryCallback saveToMemory;
        int32_t expected;
    };
    // Formats 147 and 150 take the path through saveToFile, and 179 the one through saveToMemory;
    // the last two rows take away just the callback that their format needs.
    const Case cases[] = {
        {150, 8, refusingSaveToFile, vnk::saveToMemory, -31},
        {147, 1, refusingSaveToFile, vnk::saveToMemory, -31},
        {150, 8, deletingSaveToFile, vnk::saveToMemory, kErrorCreateFailed},
        {179, 8, vnk::saveToFile, refusingSaveToMemory, -33},
        // Without the callback the path needs, the request is refused before
        // the file is touched.
        {150, 8, nullptr, vnk::saveToMemory, kErrorInvalidRequest},
        {179, 8, vnk::saveToFile, nullptr, kErrorInvalidRequest},
    };
    for (const Case& c : cases) {
        std::string path = tmp.file("kernel.pdf");
        // All cases share one path, so a file left by an earlier case must go first; otherwise the
        // check that a refused request creates no file would find the old one.
        std::remove(path.c_str());
        SaveRequest* request = vnk::createSaveRequest(path.c_str(), &picture->header, c.bitsPerPixel,
                                                      c.formatCode, kernelCaller());
        ASSERT_NE(request, nullptr);
        request->options->pageNumber = 1;
        request->options->flags = kSaveThroughKernel;
        request->saveToFile = c.saveToFile;
        request->saveToMemory = c.saveToMemory;
        EXPECT_EQ(filterLibrary().fltSave(request), c.expected) << c.formatCode;
        vnk::freeSaveRequest(request);
        if (c.expected == kErrorInvalidRequest) {
            EXPECT_FALSE(fileExists(path));
        }
        EXPECT_EQ(temporary.files(), 0) << c.formatCode;
    }
}

// What the kernel saver found at the name it was handed: a new empty file
// of the owner's in a folder that only the owner can change, made in the
// temporary folder.
struct SaverView {
    // The folder that must be the direct parent of the private folder; the test fills it in after
    // resetting the view for each case.
    std::string temporaryFolder;
    int calls = 0;
    // Raised, like emptyFiles, only when all its conditions hold, so a call that fails a check
    // leaves the counter behind calls.
    int privateFolders = 0;
    int emptyFiles = 0;
};
SaverView saverView;

// Records what it finds and then hands over to the real saver, so the save goes on as usual and
// the later steps are tested too.
int32_t VN_STDCALL inspectingSaveToFile(const char* name, KernelBitmap* bitmap, int32_t formatNumber, int32_t zero,
                                        int32_t quality, int32_t isFax, int32_t a, int32_t b, int32_t c)
{
    ++saverView.calls;
    std::string file = name;
    // Cuts the last part off the name twice: /t/abc/page gives the folder /t/abc and the parent
    // /t.
    std::string folder = file.substr(0, file.rfind('/'));
    std::string parent = folder.substr(0, folder.rfind('/'));
    struct stat folderStatus, fileStatus;
    // lstat does not follow links, so a symbolic link to a folder does not count as one. The mask
    // 07777 takes in the set-id and sticky bits as well, so the mode must be exactly 0700: 0750
    // and 01700 both fail.
    if (lstat(folder.c_str(), &folderStatus) == 0 && S_ISDIR(folderStatus.st_mode) &&
        (folderStatus.st_mode & 07777) == 0700 && folderStatus.st_uid == getuid() &&
        parent == saverView.temporaryFolder)
        ++saverView.privateFolders;
    // Checked before the real saver runs, because the file is empty only until then. The mask 077
    // rejects any right for group or others: 0600 passes, 0640 does not.
    if (lstat(name, &fileStatus) == 0 && S_ISREG(fileStatus.st_mode) && fileStatus.st_size == 0 &&
        (fileStatus.st_mode & 077) == 0)
        ++saverView.emptyFiles;
    return vnk::saveToFile(name, bitmap, formatNumber, zero, quality, isFax, a, b, c);
}

// The kernel saver's temporary file lies in a private folder of its own, and
// neither is left behind, whether the save succeeds, the read back fails or
// the temporary folder is missing.
TEST(CodedFailures, TheKernelSaverWritesIntoAPrivateFolder)
{
    TempDir tmp;
    PrivateTemporaryFolder temporary;
    vnk::CallerContext failingReads;
    vnk::initCallerContext(&failingReads);
    failingReads.read = failingRead;
    struct Case {
        const char* name;
        int32_t formatCode;
        int32_t bitsPerPixel;
        bool unreadable;        // every read of the caller's functions fails
        bool missingFolder;     // $TMPDIR names no folder
        int32_t expected;
        // Also the expected value of privateFolders and emptyFiles, so each call must have passed
        // both checks. It is 0 without a temporary folder: the save must fail before the saver is
        // called.
        int saverCalls;
    };
    const Case cases[] = {
        {"fax", 149, 1, false, false, kSuccess, 1},
        {"jpeg", 151, 24, false, false, kSuccess, 1},
        {"read back fails", 147, 1, true, false, kErrorReadFailed, 1},
        {"no temporary folder", 150, 8, false, true, kErrorCreateFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapHolder picture(makePicture(24, 16, c.bitsPerPixel, vnk::kRowOrderTopDown));
        // A name inside the private temporary folder that is never created, so TMPDIR points
        // nowhere while the rest of the setup stays the same.
        std::string missing = temporary.path() + "/missing";
        if (c.missingFolder)
            setenv("TMPDIR", missing.c_str(), 1);
        // Clears the counters of the previous case, which would otherwise add up and break the
        // comparison with saverCalls.
        saverView = SaverView();
        saverView.temporaryFolder = temporary.path();
        SaveRequest* request = vnk::createSaveRequest(tmp.file("private.pdf").c_str(), &picture->header,
                                                      c.bitsPerPixel, c.formatCode,
                                                      c.unreadable ? &failingReads : kernelCaller());
        ASSERT_NE(request, nullptr);
        request->options->pageNumber = 1;
        request->options->flags = kSaveThroughKernel;
        request->saveToFile = inspectingSaveToFile;
        EXPECT_EQ(filterLibrary().fltSave(request), c.expected);
        vnk::freeSaveRequest(request);
        // Put back after every case, changed or not, so that the next one finds the temporary
        // folder again.
        setenv("TMPDIR", temporary.path().c_str(), 1);
        EXPECT_EQ(saverView.calls, c.saverCalls);
        EXPECT_EQ(saverView.privateFolders, c.saverCalls);
        EXPECT_EQ(saverView.emptyFiles, c.saverCalls);
        EXPECT_EQ(temporary.files(), 0);
    }
}

// The same small picture is saved twice, first through the codec library and then through the
// kernel's saver, so only the path can account for the different results.
TEST(CodedFailures, JpegOutputTooLargeTwice)
{
    TempDir tmp;
    PrivateTemporaryFolder temporary;
    int32_t livePreparations = vnk::kernelCounters().livePreparations;
    // 8 x 8 grey pixels give 64 bytes of room, then 128: less than the JPEG
    // headers alone.
    BitmapHolder picture(makeSmoothPicture(8, 8, 8, vnk::kRowOrderTopDown));
    SaveSettings settings;
    settings.formatCode = 150;
    EXPECT_EQ(saveWith(tmp.file("small.pdf"), picture.get(), 8, settings), kErrorInvalidRequest);
    // The kernel's saver has no such limit.
    settings.options = kSaveThroughKernel;
    EXPECT_EQ(saveWith(tmp.file("small.pdf"), picture.get(), 8, settings), kSuccess);
    EXPECT_EQ(temporary.files(), 0);
    EXPECT_EQ(vnk::kernelCounters().livePreparations, livePreparations);
}

// One caller whose every read fails serves both saves. The second succeeds with it, which shows
// that the plain path does not depend on a read.
TEST(CodedFailures, ReadingBackTheFaxDataFails)
{
    TempDir tmp;
    BitmapHolder picture(makePicture(40, 30, 1, vnk::kRowOrderTopDown));
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    caller.read = failingRead;
    SaveSettings settings;
    settings.formatCode = 149;
    settings.options = kSaveAscii85;
    EXPECT_EQ(saveWith(tmp.file("fax.pdf"), picture.get(), 1, settings, &caller), kErrorReadFailed);
    settings.options = 0;
    EXPECT_EQ(saveWith(tmp.file("fax.pdf"), picture.get(), 1, settings, &caller), kSuccess)
        << "without a wrap or encryption nothing is read back";
}

// A copy of the filter in a folder of its own finds no codec library beside
// it, or libraries without the procedure it looks for.
TEST(CodedFailures, MissingCodecLibraryOrProcedure)
{
    TempDir folder;
    std::string built = VN_FILTER_LIBRARY;
    // The folder part of the built filter's path, where the two codec libraries are taken from for
    // the second round.
    std::string builtFolder = built.substr(0, built.rfind('/'));
    ASSERT_EQ(runCommand("cp " + shellQuoted(built) + " " + shellQuoted(folder.file("libvnpdf.so"))), 0);
    TempDir tmp;
    PrivateTemporaryFolder temporary;
    BitmapHolder mono(makePicture(24, 16, 1, vnk::kRowOrderTopDown));
    BitmapHolder colour(makeSmoothPicture(48, 32, 24, vnk::kRowOrderTopDown));
    // The order matters: the first round needs the folder with the filter alone, and the libraries
    // copied in the second round stay there.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "libraries without the procedure" : "no libraries");
        if (swapped) {
            // Each library is stored under the other's name, so a file with the expected name is
            // there but holds the other library's procedures.
            ASSERT_EQ(runCommand("cp " + shellQuoted(builtFolder + "/libvncmp.so") + " " +
                                 shellQuoted(folder.file("libvnfax.so")) + " && cp " +
                                 shellQuoted(builtFolder + "/libvnfax.so") + " " +
                                 shellQuoted(folder.file("libvncmp.so"))),
                      0);
        }
        vnk::FilterLibrary copy{};
        ASSERT_EQ(vnk::loadFilterLibrary(folder.file("libvnpdf.so").c_str(), &copy), 1) << copy.errorText;
        // Uses the loaded copy by reference, so it may be called only between the load and the
        // unload of the same round.
        auto save = [&](vnk::Bitmap* bitmap, int32_t bpp, int32_t format, uint32_t options) {
            SaveRequest* request = vnk::createSaveRequest(tmp.file("page.pdf").c_str(), &bitmap->header, bpp, format,
                                                          kernelCaller());
            request->options->pageNumber = 1;
            request->options->flags = options;
            int32_t result = copy.fltSave(request);
            vnk::freeSaveRequest(request);
            return result;
        };
        // Both rounds expect the same code, so a library that is absent and one that lacks its
        // procedure look alike to the caller.
        EXPECT_EQ(save(mono.get(), 1, 149, 0), kErrorCodecMissing);
        EXPECT_EQ(save(mono.get(), 1, 148, kSaveAscii85), kErrorCodecMissing);
        EXPECT_EQ(save(colour.get(), 24, 150, 0), kErrorCodecMissing);
        // The kernel's savers need neither library.
        EXPECT_EQ(save(colour.get(), 24, 150, kSaveThroughKernel), kSuccess);
        EXPECT_EQ(save(mono.get(), 1, 149, kSaveThroughKernel), kSuccess);
        // Format 179 succeeds without the kernel flag too, so its default path uses neither codec
        // library.
        EXPECT_EQ(save(colour.get(), 24, 179, 0), kSuccess);
        // Ends the round's hold on the copy, so that the next round loads the filter anew with the
        // swapped libraries beside it.
        vnk::unloadFilterLibrary(&copy);
    }
    EXPECT_EQ(temporary.files(), 0);
}

}  // namespace
}  // namespace vn::test
