// fltSave's request handling: refused combinations, the mode choice for an
// existing file, page sizes, and failures of writes and callbacks.
#include "writer_fixtures.h"

#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vn::test {
namespace {

struct RefusedCase {
    const char* name;
    int32_t formatCode;
    int32_t bitsPerPixel;
    uint32_t options;
    const char* userPassword;
};

class RefusedSave : public ::testing::TestWithParam<RefusedCase> {};

// Refused requests leave an existing file as it was and create no new one.
TEST_P(RefusedSave, LeavesTheFileUntouched)
{
    const RefusedCase& c = GetParam();
    TempDir tmp;
    BitmapHolder picture(makePicture(5, 5, c.bitsPerPixel == 3 ? 8 : c.bitsPerPixel, vnk::kRowOrderTopDown));
    int32_t livePreparations = vnk::kernelCounters().livePreparations;
    for (bool existing : {false, true}) {
        std::string path = tmp.file(std::string(c.name) + (existing ? "-old.pdf" : "-new.pdf"));
        if (existing)
            tmp.write(path.substr(tmp.path().size() + 1), "old contents");
        SaveRequest* request = vnk::createSaveRequest(path.c_str(), &picture->header, c.bitsPerPixel,
                                                      c.formatCode, kernelCaller());
        ASSERT_NE(request, nullptr);
        request->options->flags = c.options;
        request->options->pageNumber = 1;
        std::strcpy(request->userPassword, c.userPassword);
        EXPECT_EQ(filterLibrary().fltSave(request), kErrorInvalidRequest);
        vnk::freeSaveRequest(request);
        if (existing)
            EXPECT_EQ(readFile(path), "old contents");
        else
            EXPECT_FALSE(fileExists(path));
    }
    EXPECT_EQ(vnk::kernelCounters().livePreparations, livePreparations) << "every preparation is released";
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, RefusedSave,
    ::testing::Values(RefusedCase{"fax-at-8-bits", 147, 8, 0, ""}, RefusedCase{"raw-at-3-bits", 146, 3, 0, ""},
                      RefusedCase{"unknown-format", 999, 8, 0, ""}, RefusedCase{"jpeg-at-4-bits", 150, 4, 0, ""},
                      RefusedCase{"jpeg-at-1-bit", 152, 1, 0, ""}, RefusedCase{"lzw-at-16-bits", 179, 16, 0, ""},
                      RefusedCase{"fax-at-24-bits", 149, 24, 0, "secret"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            ch = ch == '-' ? '_' : ch;
        return name;
    });

TEST(SaveMode, ExistingFileIsReplacedByPageOneAndKeptOtherwise)
{
    TempDir tmp;
    const std::string foreign = "%PDF-1.4\nnot a pdf of ours, long enough for the header\n";
    std::string path = tmp.write("existing.pdf", foreign);
    BitmapHolder picture(makePicture(6, 4, 8, vnk::kRowOrderTopDown));
    // Page -1 and 2 append, which only a file of this writer takes: refused, untouched.
    for (int32_t page : {-1, 2}) {
        EXPECT_EQ(savePicture(path, picture.get(), 8, 146, 0, page), kErrorNotOwnFile) << page;
        EXPECT_EQ(readFile(path), foreign);
    }
    // Page 1 without replace or insert writes a new one-page file over it.
    ASSERT_EQ(savePicture(path, picture.get(), 8, 146, 0, 1), 1);
    std::string bytes = readFile(path);
    EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.2\n");
    EXPECT_EQ(blockValue(bytes, 35), bytes.size());
}

struct PageSizeCase {
    int32_t resolution;
    uint32_t options;
    const char* mediaBox;
};

TEST(PageSize, ComesFromPixelsOrResolution)
{
    const PageSizeCase cases[] = {
        {0, 0x1000000, "/MediaBox [ 0 0 144 288 ]"},   // 150 dots per inch assumed
        {200, 0x1000000, "/MediaBox [ 0 0 108 216 ]"},
        {200, 0, "/MediaBox [ 0 0 300 600 ]"},
        {7, 0x1000000, "/MediaBox [ 0 0 3086 6172 ]"},  // rounded up
    };
    TempDir tmp;
    for (const PageSizeCase& c : cases) {
        BitmapHolder picture(vnk::createBitmap(300, 600, 1, vnk::kRowOrderTopDown, c.resolution, c.resolution));
        ASSERT_EQ(savePicture(tmp.file("size.pdf"), picture.get(), 1, 146, c.options), 1);
        std::string bytes = readFile(tmp.file("size.pdf"));
        EXPECT_NE(bytes.find(c.mediaBox), std::string::npos) << c.mediaBox;
        EXPECT_NE(bytes.find("/Width 300\n/Height 600\n"), std::string::npos);
    }
}

// Caller I/O functions that pass everything to the kernel's but stop
// writing after a budget of bytes.
uint32_t writeBudget = 0;
int32_t VN_STDCALL budgetWrite(int32_t handle, const void* buffer, uint32_t count, ThreadWord data)
{
    uint32_t n = count < writeBudget ? count : writeBudget;
    writeBudget -= n;
    return n ? kernelWrite(handle, buffer, n, data) : 0;
}

TEST(SaveFailures, ShortWriteAnswersMinusFive)
{
    TempDir tmp;
    BitmapHolder picture(makePicture(40, 30, 24, vnk::kRowOrderTopDown));
    ASSERT_EQ(savePicture(tmp.file("whole.pdf"), picture.get(), 24), 1);
    const uint32_t size = uint32_t(readFile(tmp.file("whole.pdf")).size());
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    caller.write = budgetWrite;
    int32_t livePreparations = vnk::kernelCounters().livePreparations;
    // Cut the output inside the header, an object, the image rows, the
    // cross-reference section, the trailer, and at the stored file length.
    for (uint32_t budget : {10u, 100u, size / 2, size - 250, size - 40, size}) {
        writeBudget = budget;
        EXPECT_EQ(savePicture(tmp.file("short.pdf"), picture.get(), 24, 146, 0, 1, &caller), kErrorShortWrite)
            << budget << " of " << size;
        // A cut file keeps its placeholder length, so it is never taken for a whole one.
        EXPECT_NE(blockValue(readFile(tmp.file("short.pdf")), 35), readFile(tmp.file("short.pdf")).size());
    }
    EXPECT_EQ(vnk::kernelCounters().livePreparations, livePreparations);
}

TEST(SaveFailures, PrepareFailureIsAnsweredUnchanged)
{
    TempDir tmp;
    // A bitmap record the kernel did not make: its prepareBitmap refuses it.
    KernelBitmap foreign{};
    foreign.width = 4;
    foreign.height = 4;
    foreign.bitsPerPixel = 8;
    SaveRequest* request = vnk::createSaveRequest(tmp.file("x.pdf").c_str(), &foreign, 8, 146, kernelCaller());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(filterLibrary().fltSave(request), kErrorInvalidRequest);
    vnk::freeSaveRequest(request);
    EXPECT_FALSE(fileExists(tmp.file("x.pdf")));
}

TEST(SaveFailures, GetRowsFailureIsAnsweredUnchanged)
{
    TempDir tmp;
    BitmapHolder picture(makePicture(8, 8, 8, vnk::kRowOrderTopDown));
    SaveRequest* request = vnk::createSaveRequest(tmp.file("rows.pdf").c_str(), &picture->header, 8, 146, kernelCaller());
    ASSERT_NE(request, nullptr);
    request->getRows = failingGetRows;
    rowsBeforeFailure = 3;
    int32_t livePreparations = vnk::kernelCounters().livePreparations;
    EXPECT_EQ(filterLibrary().fltSave(request), -42);
    EXPECT_EQ(vnk::kernelCounters().livePreparations, livePreparations);
    vnk::freeSaveRequest(request);
}

}  // namespace
}  // namespace vn::test
