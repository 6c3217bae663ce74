// A file of this writer after 10,000 updates: every reader still sees its
// pages, this filter's as well, and it still takes updates. Saving 10,000
// times would read the growing chain once per save, so the updates are
// built here, text for text as the writer's replace makes them (the first
// one is checked against the writer's own byte for byte).
#include "coded_fixtures.h"
#include "update_fixtures.h"

#include "vnpdf/results.h"
#include "writer/raster_layout.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace vn::test {
namespace {

std::string format(const char* text, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, text);
    int length = std::vsnprintf(buffer, sizeof buffer, text, arguments);
    va_end(arguments);
    return std::string(buffer, size_t(length));
}

void setBlockValue(std::string& bytes, size_t offset, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[offset + size_t(b)] = char(value >> (8 * b));
}

// The newest section's offset, from the file's last 20 bytes.
int previousSection(const std::string& bytes)
{
    size_t at = bytes.rfind("startxref");
    return at == std::string::npos ? -1 : std::atoi(bytes.c_str() + at + 10);
}

// A 1-bit raw picture, as the writer stores it.
struct StoredPicture {
    int width, height;
    std::string image, palette;
};

// Appends what fltSave appends when it replaces page 1 (object page) of a
// plain file by picture, and sets the file's block as it does.
void appendReplace(std::string& file, int page, const StoredPicture& picture)
{
    const int first = int(blockValue(file, kLastGroupFirstAt)) + kPageGroupSize;
    const int size = int(blockValue(file, kXrefSizeAt)) + kPageGroupSize;
    const int prev = previousSection(file);
    std::map<int, size_t> offsets;
    auto object = [&](int number, const std::string& text) {
        offsets[number] = file.size();
        file += text;
    };
    const std::string contents = format(kContentsData, picture.width, picture.height, 1);
    object(1, kInfoObjectUpdate);
    object(first + kGroupPage, format(kPageObject, first, picture.width, picture.height, 1, first + kGroupImage, "I",
                                      first + kGroupContents));
    object(first + kGroupContents, format(kContentsObjectStart, first + kGroupContents, first + kGroupContentsLength) +
                                       contents + kStreamEnd);
    object(first + kGroupContentsLength, format(kLengthObject, first + kGroupContentsLength, int(contents.size())));
    object(first + kGroupPalette,
           format(kPaletteObjectStart, first + kGroupPalette, first + kGroupPaletteLength, kPaletteFilterNone) +
               picture.palette + kStreamEnd);
    object(first + kGroupPaletteLength,
           format(kLengthObject, first + kGroupPaletteLength, int(picture.palette.size())));
    object(first + kGroupImage,
           format(kImageObjectMono, first + kGroupImage, 1, picture.width, picture.height, 1,
                  first + kGroupImageLength) +
               format(kFilterLine, kFilterOpenPlain, kWrapFilterNone, kCodecFilterRaw, kFilterClosePlain) +
               picture.image + kImageStreamEnd);
    object(first + kGroupImageLength, format(kLengthObject, first + kGroupImageLength, int(picture.image.size())));
    object(page, format(kPageObjectUpdate, page, picture.width, picture.height, 1, first + kGroupImage, "I",
                        first + kGroupContents));

    auto entry = [&](int number) { return format(kXrefEntryUpdate, format("%010zu", offsets[number]).c_str()); };
    const int xref = int(file.size());
    file += format(kXrefUpdateStart, 2) + entry(1) + format(kXrefSubsectionReplaced, page) + entry(page) +
            kXrefFreedEntry + format(kXrefSubsectionReplaceGroup, first);
    for (int number = first; number < first + kPageGroupSize; ++number)
        file += entry(number);
    file += format(kTrailerReplaceStart, size, prev) + format(kTrailerReplaceEnd, xref);
    setBlockValue(file, kLastGroupFirstAt, uint32_t(first));
    setBlockValue(file, kXrefSizeAt, uint32_t(size));
    setBlockValue(file, kFileLengthAt, uint32_t(file.size()));
}

struct Description {
    int32_t result;
    FileInfo info;
};

Description describe(const std::string& path)
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, 72, 72, 0, kernelCaller());
    Description described = {filterLibrary().fltInfo(request), *request->fileInfo};
    vnk::freeInfoRequest(request);
    return described;
}

TEST(UpdateChain, TenThousandUpdatesAreReadByEveryReader)
{
    constexpr int kUpdates = 10000;
    TempDir tmp;
    const std::string path = tmp.file("chain.pdf");
    const PageImage first = pageImage(1);
    const PageImage replaced = pageImage(5);  // 1 bit per pixel
    ASSERT_EQ(replaced.bitsPerPixel, 1);
    ASSERT_EQ(savePage(path, first, Update::append), kSuccess);
    std::string built = readFile(path);
    ASSERT_EQ(savePage(path, replaced, Update::replace, 1), kSuccess);
    const std::string saved = readFile(path);
    const int page = 4;
    const StoredPicture picture = {replaced.width, replaced.height, streamData(saved, 11 + kGroupImage),
                                   streamData(saved, 11 + kGroupPalette)};
    appendReplace(built, page, picture);
    ASSERT_TRUE(built == saved) << "the built update is not the writer's";

    for (int i = 1; i < kUpdates; ++i)
        appendReplace(built, page, picture);
    TempDir::writeTo(path, built);

    // This filter reads the whole chain: the newest page is the last
    // update's, its depth probed from its image.
    Description described = describe(path);
    EXPECT_EQ(described.result, kSuccess);
    EXPECT_EQ(described.info.pageCount, 1);
    EXPECT_EQ(described.info.width, replaced.width);
    EXPECT_EQ(described.info.height, replaced.height);
    EXPECT_EQ(described.info.bitsPerPixel, 1);

    // Updates go on, each reading the chain first, and leave a file that
    // qpdf (its check clean), mutool, Ghostscript and this filter read alike.
    const PageImage appended = pageImage(2);
    ASSERT_EQ(savePage(path, appended, Update::append), kSuccess);
    ASSERT_EQ(savePage(path, pageImage(3), Update::insert, 1), kSuccess);
    ASSERT_EQ(deletePage(path, 1), kSuccess);
    expectPages(path, {replaced, appended}, tmp.path(), "after 10,003 updates");
}

}  // namespace
}  // namespace vn::test
