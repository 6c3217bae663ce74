// Re-reading a file of this writer: the own-file check, the page list and
// the newest cross-reference section, on files the writer made and on
// hand-made layouts in both line-end forms.
#include "writer_fixtures.h"

#include "platform/io_context.h"
#include "vnpdf/results.h"
#include "writer/own_file.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

// Builds small files in memory, either through savePicture or by hand, writes each to a temporary
// directory and reads it back through an open handle with checkOwnFile, readPageList and
// readPreviousSection. The hand-made ones need correct offsets and lengths in their binary block,
// so each number goes in as four bytes, lowest first: 300 becomes 2C 01 00 00. The fixture holds
// one handle at a time, and each test must open its bytes before calling a reader.
std::string word(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A file with an own header and block whose Pages object lists kids, each
// written "N 0 R ", with line ends eol; its length field is made right.
std::string ownLayout(const std::vector<int>& kids, const std::string& eol, const std::string& tail)
{
    // The count comes from the same list as the references, so the two agree; kids 4 and 11 give
    // "/Count 2" and "/Kids [4 0 R 11 0 R ]", with a space before the bracket.
    std::string pages = "3 0 obj" + eol + "<<" + eol + "/Type /Pages" + eol + "/Count " +
                        std::to_string(kids.size()) + eol + "/Kids [";
    for (int kid : kids)
        pages += std::to_string(kid) + " 0 R ";
    pages += "]" + eol + ">>" + eol + "endobj" + eol;
    std::string body = pages + tail;
    // The body starts at 40: 9 bytes of version line, 14 of marker line, four 4-byte numbers and a
    // line end. The first number is therefore also 40, the offset of object 3, and the last is the
    // whole length, tail included.
    uint32_t size = 40 + uint32_t(body.size());
    return "%PDF-1.2\n%vnpdfraster1\n" + word(40) + word(4) + word(11) + word(size) + "\n" + body;
}

class OwnFile : public ::testing::Test {
protected:
    void SetUp() override { bindThreadContext(kernelCaller()); }
    void TearDown() override
    {
        if (file_ >= 0)
            kernelClose(file_, 0);
    }
    int32_t open(const std::string& bytes)
    {
        // A test may open many files in turn, so the previous handle is closed before own.pdf is
        // written again; TearDown closes the last one.
        if (file_ >= 0)
            kernelClose(file_, 0);
        file_ = kernelOpen(tmp_.write("own.pdf", bytes).c_str(), 0, 0x100, 0);
        return file_;
    }
    TempDir tmp_;
    // Negative means nothing is open; 0 counts as a valid handle.
    int32_t file_ = -1;
};

TEST_F(OwnFile, CheckAcceptsOnlyUnchangedFilesOfOurs)
{
    BitmapHolder picture(makePicture(9, 9, 8, vnk::kRowOrderTopDown));
    ASSERT_EQ(savePicture(tmp_.file("saved.pdf"), picture.get(), 8), 1);
    const std::string saved = readFile(tmp_.file("saved.pdf"));
    std::string otherMarker = saved;
    // Offset 10 is just past the second line's percent sign, and the new marker has the same 12
    // characters, so the stored length still matches and only the marker can cause the refusal.
    otherMarker.replace(10, 12, "abcdefghijkl");
    std::string strongHeader = saved;
    strongHeader.replace(5, 3, "1.4");
    const struct {
        const char* name;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"as written", saved, kSuccess},
        {"the 128-bit header", strongHeader, kSuccess},
        {"one byte more", saved + "\n", kErrorNotOwnFile},
        {"one byte less", saved.substr(0, saved.size() - 1), kErrorNotOwnFile},
        {"another marker", otherMarker, kErrorNotOwnFile},
        {"a foreign pdf", "%PDF-1.2\n%\xE2\xE3\xCF\xD3\n" + saved.substr(23), kErrorNotOwnFile},
        {"too short for the header", saved.substr(0, 20), kErrorReadFailed},
        {"too short for the length", saved.substr(0, 36), kErrorReadFailed},
    };
    // Cutting at 20 ends inside the 23-byte header, and cutting at 36 leaves one byte of the
    // length field at 35, so both are read failures and not mismatches.
    for (const auto& c : cases) {
        ASSERT_GE(open(c.bytes), 0);
        EXPECT_EQ(checkOwnFile(file_), c.result) << c.name;
    }
}

TEST_F(OwnFile, PageListReadsTheNewestPagesObject)
{
    std::vector<int> many;
    // Page objects lie seven apart, so the numbers run from 4 to 858 and the list mixes one, two
    // and three digits.
    for (int i = 0; i < 123; ++i)
        many.push_back(4 + 7 * i);
    for (const std::vector<int>& kids : {std::vector<int>{4}, std::vector<int>{4, 11, 18, 25, 32, 39, 46, 53, 60, 67},
                                         many}) {
        for (const char* eol : {"\n", "\r"}) {
            ASSERT_GE(open(ownLayout(kids, eol, "")), 0);
            GrowArray list(sizeof(int32_t), 20);
            int32_t count = 0;
            ASSERT_EQ(readPageList(file_, &list, &count), kSuccess);
            EXPECT_EQ(count, int32_t(kids.size()));
            // Stops the test on a wrong count, before the loop indexes the list by the expected
            // size.
            ASSERT_EQ(list.count, kids.size());
            for (size_t i = 0; i < kids.size(); ++i)
                EXPECT_EQ(*static_cast<int32_t*>(list.at(uint32_t(i))), kids[i]) << i;
        }
    }
}

TEST_F(OwnFile, PageListOfASavedFile)
{
    BitmapHolder picture(makePicture(9, 9, 1, vnk::kRowOrderTopDown));
    ASSERT_EQ(savePicture(tmp_.file("saved.pdf"), picture.get(), 1), 1);
    ASSERT_GE(open(readFile(tmp_.file("saved.pdf"))), 0);
    GrowArray list(sizeof(int32_t), 20);
    int32_t count = 0;
    ASSERT_EQ(readPageList(file_, &list, &count), kSuccess);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(*static_cast<int32_t*>(list.at(0)), 4);
}

TEST_F(OwnFile, PreviousSectionComesFromTheLast20Bytes)
{
    // With 4292 the last 20 bytes begin inside the keyword, at "tartxref", so the number must be
    // found without the whole word. The third row puts several line ends before the number, and
    // the last has no digit in that window.
    const struct {
        std::string tail;
        int32_t result, startxref;
    } cases[] = {
        {"trailer\n<<\n>>\nstartxref\n4292\n%%EOF\n", kSuccess, 4292},
        {">>\rstartxref\r123456\r%%EOF\r", kSuccess, 123456},
        {"startxref\r\r\r77\r%%EOF\r", kSuccess, 77},
        {"xxxxxxxxxxxxxxxxxxxxxxxxx%%EOF\n", kErrorReadFailed, 0},
    };
    for (const auto& c : cases) {
        ASSERT_GE(open(ownLayout({4}, "\n", c.tail)), 0);
        // Starts at 0 for each row, so the failing row also checks that no offset is reported.
        int32_t startxref = 0;
        EXPECT_EQ(readPreviousSection(file_, &startxref), c.result) << c.tail;
        EXPECT_EQ(startxref, c.startxref) << c.tail;
    }
    BitmapHolder picture(makePicture(9, 9, 24, vnk::kRowOrderTopDown));
    ASSERT_EQ(savePicture(tmp_.file("saved.pdf"), picture.get(), 24), 1);
    std::string saved = readFile(tmp_.file("saved.pdf"));
    ASSERT_GE(open(saved), 0);
    int32_t startxref = 0;
    ASSERT_EQ(readPreviousSection(file_, &startxref), kSuccess);
    // The number read is an offset from the start of the file, so it must land exactly on the
    // section's keyword.
    EXPECT_EQ(saved.substr(size_t(startxref), 5), "xref\n");
}

}  // namespace
}  // namespace vn::test
