/*
 * Checks that file reads stay right where the file window has to move and where offsets no longer
 * fit in 32 bits. The first test reads slices placed around multiples of the window size and
 * compares them with the bytes written. The second builds a sparse PDF of over 5 GiB and asks for
 * its page count and size through queryPdfPage.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "pdf/page_query.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/file_window.h"
#include "support/pdf_builder.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

std::string pseudoRandomBytes(size_t count)
{
    std::string bytes(count, '\0');
    // The fixed seed makes every run use the same bytes, and the top byte of the state is taken
    // because the low bits of such a generator repeat quickly.
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    return bytes;
}

// Slices that start just before, on and after the window's edges read the
// file's own bytes, whichever window the last read left behind.
TEST(FileWindow, SlicesReadTheFilesBytesAcrossWindowEdges)
{
    const int64_t w = FileWindow::kWindowSize;
    // Three full windows and 777 bytes more, so that each of the edges at w, 2w and 3w has data on
    // both sides.
    std::string bytes = pseudoRandomBytes(size_t(3 * w + 777));
    test::ByteFile file(bytes);
    FileSliceStream* whole = FileSliceStream::create(file.file());
    ASSERT_NE(whole, nullptr);
    struct Case {
        int64_t start;
        int32_t length;
    };
    // {w - 3, 10} takes 3 bytes before an edge and 7 after it; {2 * w - 1, 2} takes one on each
    // side. The starts jump back and forth, so the window must move both ways.
    const Case cases[] = {
        {w - 3, 10},      {0, 300},         {2 * w - 1, 2},   {w, 256},   {3 * w + 700, -1},
        {w - 200, 70000}, {3 * w - 128, 900}, {5, 1},         {w - 1, 1}, {3 * w + 776, 5},
    };
    for (const Case& c : cases) {
        PdfObject none;
        FileSliceStream* slice = whole->makeSlice(uint32_t(c.start), c.length, none.setNull());
        ASSERT_NE(slice, nullptr);
        slice->rewind();
        std::string got;
        for (int b; (b = slice->readByte()) != -1;)
            got += char(b);
        // A slice may ask for more than the file has: at 3w + 776 only 1 of the 5 bytes is left.
        size_t expectedLength = c.length < 0 ? bytes.size() - size_t(c.start)
                                             : std::min(size_t(c.length), bytes.size() - size_t(c.start));
        EXPECT_EQ(got, bytes.substr(size_t(c.start), expectedLength)) << c.start << " " << c.length;
        slice->destroy();
    }
    whole->seek(-5);
    EXPECT_EQ(whole->position(), uint32_t(bytes.size() - 5));
    EXPECT_EQ(whole->readByte(), uint8_t(bytes[bytes.size() - 5]));
    whole->destroy();
}

// A file past 4 GiB opens: its tail is found through 64-bit positions, and
// the objects its offsets name near its start are read.
TEST(FileWindow, AFileLargerThanFourGibibytesIsDescribed)
{
    test::TempDir dir;
    std::string pdf = test::buildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"});
    // The tail from the last "startxref" is written again at the end of the large file. The offset
    // in it still names the table near the start.
    std::string xref = pdf.substr(pdf.rfind("startxref"));
    std::string path = dir.file("large.pdf");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_LARGEFILE, 0600);
    ASSERT_GE(fd, 0);
    // Cut to 32 bits this size would be about 1 GiB, so a search for the tail from there would
    // land in the hole and find only zeros.
    const off64_t size = (off64_t(5) << 30) + 12345;
    // Extending the file before the tail is written leaves a hole that takes up next to no disk
    // space where sparse files are supported.
    bool written = ::pwrite64(fd, pdf.data(), pdf.size(), 0) == ssize_t(pdf.size()) &&
                   ::ftruncate64(fd, size - off64_t(xref.size())) == 0 &&
                   ::pwrite64(fd, xref.data(), xref.size(), size - off64_t(xref.size())) == ssize_t(xref.size());
    ::close(fd);
    if (!written)
        GTEST_SKIP() << "no sparse file of 5 GiB here";
    PageQueryResult result = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(queryPdfPage(path.c_str(), &result, 72, 72, 1, nullptr, 1), kSuccess);
    EXPECT_EQ(result.pageCount, 1);
    EXPECT_EQ(result.width, 300.0f);
    EXPECT_EQ(result.height, 400.0f);
}

}  // namespace
}  // namespace vn
