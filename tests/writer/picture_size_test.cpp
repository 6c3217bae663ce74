// Raw pictures whose stored rows would carry the file past what its 32-bit
// offsets and lengths hold are refused with -13 before anything is written:
// no new file, an old one unchanged, whatever the wrap and encryption.
#include "coded_fixtures.h"

#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::test {
namespace {

struct OversizedCase {
    const char* name;
    int32_t height;         // of a 1-bit picture 65,536 pixels wide, stored at 24 bits
    uint32_t wrap;
    const char* userPassword;
};

// 196,608 bytes a row: 11,000 rows are 2.16 GB; 6,200 rows are 1.22 GB but
// twice that as ASCIIHex; 9,200 rows are 1.81 GB but a quarter more as
// ASCII85.
const OversizedCase kOversized[] = {
    {"raw", 11000, 0, ""},
    {"raw-encrypted", 11000, 0, "secret"},
    {"asciihex", 6200, kSaveAsciiHex, ""},
    {"ascii85-encrypted", 9200, kSaveAscii85, "secret"},
};

// count bytes of the file at offset.
std::string filePart(const std::string& path, off_t offset, size_t count)
{
    std::string bytes(count, '\0');
    int file = open(path.c_str(), O_RDONLY);
    ssize_t got = file < 0 ? -1 : pread(file, &bytes[0], count, offset);
    if (file >= 0)
        close(file);
    bytes.resize(got < 0 ? 0 : size_t(got));
    return bytes;
}

off_t fileSize(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

int32_t saveOversized(const std::string& path, vnk::Bitmap* picture, const OversizedCase& c, int32_t pageNumber)
{
    SaveRequest* request = vnk::createSaveRequest(path.c_str(), &picture->header, 24, 146, kernelCaller());
    if (!request)
        return -1;
    request->options->flags = c.wrap;
    request->options->pageNumber = pageNumber;
    std::strcpy(request->userPassword, c.userPassword);
    int32_t result = filterLibrary().fltSave(request);
    vnk::freeSaveRequest(request);
    return result;
}

TEST(PictureSize, RowsPastTheFileLimitAreRefusedBeforeAnythingIsWritten)
{
    TempDir tmp;
    BitmapHolder small(makePicture(30, 20, 24, vnk::kRowOrderTopDown));
    const std::string oldPath = tmp.file("old.pdf");
    ASSERT_EQ(savePicture(oldPath, small.get(), 24), kSuccess);
    const std::string old = readFile(oldPath);
    int32_t livePreparations = vnk::kernelCounters().livePreparations;
    for (const OversizedCase& c : kOversized) {
        SCOPED_TRACE(c.name);
        // The kernel holds the 1-bit picture in 8,192 bytes a row.
        BitmapHolder picture(vnk::createBitmap(65536, c.height, 1, vnk::kRowOrderTopDown, 0, 0));
        ASSERT_NE(picture.get(), nullptr);
        const std::string newPath = tmp.file("new.pdf");
        EXPECT_EQ(saveOversized(newPath, picture.get(), c, 1), kErrorInvalidRequest);
        EXPECT_FALSE(fileExists(newPath));
        // Written anew, or a page appended.
        for (int32_t pageNumber : {1, -1}) {
            EXPECT_EQ(saveOversized(oldPath, picture.get(), c, pageNumber), kErrorInvalidRequest) << pageNumber;
            EXPECT_TRUE(readFile(oldPath) == old) << pageNumber;
        }
    }
    EXPECT_EQ(vnk::kernelCounters().livePreparations, livePreparations) << "every preparation is released";
}

// An update counts what the file holds already: a picture of 1.2 GB joins
// no file of 1 GB. The file is an own file stretched by a hole, so its size
// costs no disk.
TEST(PictureSize, AnUpdateCountsTheFileItJoins)
{
    TempDir tmp;
    BitmapHolder small(makePicture(30, 20, 24, vnk::kRowOrderTopDown));
    const std::string path = tmp.file("large.pdf");
    ASSERT_EQ(savePicture(path, small.get(), 24), kSuccess);
    const off_t stretched = off_t(1) << 30;
    int file = open(path.c_str(), O_RDWR);
    ASSERT_GE(file, 0);
    ASSERT_EQ(ftruncate(file, stretched), 0);
    const uint8_t length[4] = {0, 0, 0, 0x40};  // fileLength at offset 35: the new size
    ASSERT_EQ(pwrite(file, length, sizeof length, 35), ssize_t(sizeof length));
    close(file);
    const size_t edge = 64 * 1024;
    const std::string head = filePart(path, 0, edge), tail = filePart(path, stretched - off_t(edge), edge);

    BitmapHolder picture(vnk::createBitmap(65536, 6200, 1, vnk::kRowOrderTopDown, 0, 0));
    ASSERT_NE(picture.get(), nullptr);
    const OversizedCase append = {"append", 6200, 0, ""};
    EXPECT_EQ(saveOversized(path, picture.get(), append, -1), kErrorInvalidRequest);
    EXPECT_EQ(fileSize(path), stretched);
    EXPECT_TRUE(filePart(path, 0, edge) == head);
    EXPECT_TRUE(filePart(path, stretched - off_t(edge), edge) == tail);
}

}  // namespace
}  // namespace vn::test
