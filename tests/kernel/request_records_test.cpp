// Request records and the caller context that hosts build for a filter.
#include "kernel_fixtures.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

using namespace vnk;
using vn::test::TempDir;

// Checks the records that a host hands to a filter: what the create functions fill in, what they
// copy, and how the free functions treat them. Some tests clear pointer or handle fields before
// freeing, so release has to work on a record changed since its creation. This helper asks for a
// descriptor's flags, which fails once it is closed; the info test uses it to see that the file
// was really released. The context tests fill a CallerContext and depend on the thread state word
// and TMPDIR at the moment of the call.
bool handleIsOpen(int32_t handle) { return fcntl(handle, F_GETFD) != -1; }

// The value of a field of a packed record, which may not be aligned for a
// reference to bind to.
template <typename Field>
Field copy(Field field)
{
    return field;
}

TEST(RequestRecords, InfoRequestOpensTheFile)
{
    TempDir tmp;
    std::string path = tmp.write("page.ps", "%!PS-Adobe-3.0\n");
    // Just the address matters: the record must carry the pointer through unchanged.
    int threadRecord = 0;
    InfoRequest* request = createInfoRequest(path.c_str(), 2, 300, 150, 8, &threadRecord);
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request->fileName, path.c_str());
    EXPECT_NE(request->fileName, path.c_str()) << "a copy of the name";
    EXPECT_EQ(request->threadValue, &threadRecord);
    EXPECT_EQ(request->xResolution, 300);
    EXPECT_EQ(request->yResolution, 150);
    EXPECT_EQ(request->bitsPerPixel, 8);
    EXPECT_EQ(request->flags, 0u);
    EXPECT_EQ(request->password[0], '\0');
    ASSERT_NE(request->pageSelection, nullptr);
    EXPECT_EQ(request->pageSelection->pageNumber, 2);
    ASSERT_NE(request->fileInfo, nullptr);
    EXPECT_EQ(request->fileInfo->detectFlags, 0u);
    EXPECT_EQ(request->fileInfo->formatCode, 0);

    // Saved now because the field is overwritten before the request is freed.
    int32_t handle = request->file;
    ASSERT_GE(handle, 0);
    // Four bytes are read; the fifth stays 0 and ends the string for the comparison.
    char start[5] = {};
    EXPECT_EQ(kernelRead(handle, start, 4, 0), 4);
    EXPECT_STREQ(start, "%!PS");
    EXPECT_EQ(kernelWrite(handle, "x", 1, 0), -1) << "opened read-only";
    // With the name and handle fields cleared, freeInfoRequest must still close the file it
    // opened, so it cannot rely on the field in the record.
    request->fileName = nullptr;
    request->file = -1;
    freeInfoRequest(request);
    EXPECT_FALSE(handleIsOpen(handle)) << "the request's own handle is closed";
}

TEST(RequestRecords, InfoRequestForAMissingFile)
{
    // A file that cannot be opened does not make the creation fail. The request exists and reports
    // it through a handle of -1, which callers have to check themselves.
    InfoRequest* request = createInfoRequest("/nonexistent/file.pdf", 1, 72, 72, 0, nullptr);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->file, -1);
    EXPECT_EQ(request->threadValue, nullptr);
    freeInfoRequest(request);
    request = createInfoRequest(nullptr, 1, 72, 72, 0, nullptr);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->fileName, nullptr);
    EXPECT_EQ(request->file, -1);
    freeInfoRequest(request);
    freeInfoRequest(nullptr);
}

TEST(RequestRecords, LoadRequestCarriesTheKernelCallbacks)
{
    FileInfo info;
    // Clears padding as well, so the memcmp of the whole struct further down compares defined
    // bytes.
    std::memset(&info, 0, sizeof info);
    info.formatCode = 146;
    info.width = 10;
    info.height = 4;
    info.bitsPerPixel = 24;
    info.rowOrder = 4;
    info.pageNumber = 3;
    test::BitmapPtr bitmap(createPageBitmap(&info));
    LoadRequest* request = createLoadRequest("in.pdf", &info, &bitmap->header, 3, 200, 100, nullptr);
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request->fileName, "in.pdf");
    EXPECT_EQ(request->bitmap, &bitmap->header);
    EXPECT_EQ(request->rowCallback, &rowCallback);
    EXPECT_EQ(request->getResourceDirectory, &getResourceDirectory);
    EXPECT_EQ(request->callbackData, 0u);
    ASSERT_NE(request->fileInfo, nullptr);
    EXPECT_NE(request->fileInfo, &info) << "a copy of the FileInfo";
    EXPECT_EQ(std::memcmp(request->fileInfo, &info, sizeof info), 0);
    EXPECT_EQ(request->pageSelection->pageNumber, 3);
    EXPECT_EQ(request->xResolution, 200);
    EXPECT_EQ(request->yResolution, 100);
    ASSERT_NE(request->loadOptions, nullptr);
    uint32_t word;
    // loadOptions is addressed by bytes, so the word is copied out instead of being read through a
    // cast pointer that might be misaligned.
    std::memcpy(&word, request->loadOptions + kLoadOptionsWordOffset, 4);
    EXPECT_EQ(word, 0u);
    EXPECT_GE(kLoadOptionsSize, kLoadOptionsWordOffset + 4);
    EXPECT_EQ(request->threadValue, nullptr);
    EXPECT_EQ(request->platformFonts, 0);
    EXPECT_EQ(request->flags, 0u);

    uint8_t row[32] = {1, 2, 3};
    // Calls through the record with the record's own arguments, as a filter would, and then looks
    // for the third byte in the first stored row of the bitmap.
    EXPECT_EQ(request->rowCallback(request->fileInfo, request->bitmap, row, 7, 0, 1, request->callbackData), 1);
    EXPECT_EQ(bitmapRow(bitmap.get(), 0)[2], 3);

    // freeLoadRequest has to accept a record in which these pointers have been set to null.
    request->fileName = nullptr;
    request->fileInfo = nullptr;
    request->loadOptions = nullptr;
    freeLoadRequest(request);

    // Even without a FileInfo to copy, the request gets one of its own, with a width of 0, so it
    // can be read without a null check.
    request = createLoadRequest(nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->fileName, nullptr);
    EXPECT_EQ(request->fileInfo->width, 0);
    freeLoadRequest(request);
}

TEST(RequestRecords, SaveAndDeleteRequests)
{
    test::BitmapPtr bitmap(createBitmap(3, 3, 8, kRowOrderBottomUp, 0, 0));
    CallerContext caller;
    initCallerContext(&caller);
    SaveRequest* save = createSaveRequest("out.pdf", &bitmap->header, 8, 146, &caller);
    ASSERT_NE(save, nullptr);
    EXPECT_STREQ(save->fileName, "out.pdf");
    EXPECT_EQ(save->bitmap, &bitmap->header);
    EXPECT_EQ(save->bitsPerPixel, 8u);
    EXPECT_EQ(save->formatCode, 146u);
    EXPECT_EQ(copy(save->prepareBitmap), &prepareBitmap);
    EXPECT_EQ(copy(save->getRows), &getRows);
    EXPECT_EQ(copy(save->releaseBitmap), &releaseBitmap);
    EXPECT_EQ(copy(save->saveToFile), &vnk::saveToFile);
    EXPECT_EQ(copy(save->saveToMemory), &vnk::saveToMemory);
    // The record keeps the context as an integer, so the expected address is converted the same
    // way.
    EXPECT_EQ(copy(save->threadValue), ThreadWord(reinterpret_cast<uintptr_t>(&caller)));
    ASSERT_NE(save->options, nullptr);
    EXPECT_EQ(save->options->pageNumber, -1);
    EXPECT_EQ(save->options->flags, 0u);
    EXPECT_EQ(save->userPassword[0], '\0');
    EXPECT_EQ(save->strongKey, 0u);
    save->options = nullptr;
    freeSaveRequest(save);

    DeleteRequest* erase = createDeleteRequest("out.pdf", 2, nullptr);
    ASSERT_NE(erase, nullptr);
    EXPECT_STREQ(erase->fileName, "out.pdf");
    EXPECT_EQ(erase->pageNumber, 2);
    EXPECT_EQ(copy(erase->threadValue), 0u);
    freeDeleteRequest(erase);
    freeSaveRequest(nullptr);
    freeDeleteRequest(nullptr);
}

TEST(CallerContext, HoldsTheKernelDefaults)
{
    // Set before initCallerContext, which takes the word over into the context.
    setKernelThreadState(0x5150);
    CallerContext context;
    // Fills the context with a nonzero pattern first, so a field that initCallerContext left alone
    // would show 0xCC instead of passing for 0.
    std::memset(&context, 0xCC, sizeof context);
    initCallerContext(&context);
    EXPECT_EQ(context.open, &kernelOpen);
    EXPECT_EQ(context.read, &kernelRead);
    EXPECT_EQ(context.write, &kernelWrite);
    EXPECT_EQ(context.seek, &kernelSeek);
    EXPECT_EQ(context.close, &kernelClose);
    EXPECT_EQ(context.openData, 0u);
    EXPECT_EQ(context.closeData, 0u);
    EXPECT_EQ(context.settingA, 7);
    EXPECT_EQ(context.settingB, 150);
    EXPECT_EQ(context.settingC, 150);
    EXPECT_EQ(context.settingD, 1);
    EXPECT_EQ(context.furtherSettings[0], 0x7FFFFFFF);
    EXPECT_EQ(context.furtherSettings[3], -100);
    EXPECT_EQ(context.furtherSettings[4], 1);
    EXPECT_EQ(context.kernelThreadState, 0x5150u) << "the calling thread's state";
    std::string folder = context.temporaryDirectory;
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&context);
    // Checks these 48 bytes through a byte pointer; one still holding the 0xCC pattern would fail.
    for (size_t i = 340; i < 388; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    setKernelThreadState(0);
}

TEST(CallerContext, TemporaryDirectoryFollowsTmpdir)
{
    vn::test::ScopedEnvironment tmpdir("TMPDIR", "/var/tmp");
    CallerContext context;
    initCallerContext(&context);
    // The closing slash is added when TMPDIR lacks one and, as the next case shows, not doubled
    // when it is there.
    EXPECT_STREQ(context.temporaryDirectory, "/var/tmp/");
    tmpdir.set("/scratch/");
    // TMPDIR is read again on each call, so the same context can be refilled after a change.
    initCallerContext(&context);
    EXPECT_STREQ(context.temporaryDirectory, "/scratch/");
    // A path of 400 characters is replaced as a whole by /tmp/, not shortened, since a shortened
    // path would name another folder.
    tmpdir.set(std::string(400, 'd').c_str());
    initCallerContext(&context);
    EXPECT_STREQ(context.temporaryDirectory, "/tmp/") << "too long for the field";
    tmpdir.set(nullptr);
    initCallerContext(&context);
    EXPECT_STREQ(context.temporaryDirectory, "/tmp/");
}

}  // namespace
