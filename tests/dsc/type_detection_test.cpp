// Recognition of the stream type from its first bytes.
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace vn::test {
namespace {

struct FirstLineCase {
    const char* name;
    std::string bytes;
    // What feed returns for the bytes given in one piece.
    int32_t result;
    int32_t isDsc;
    int32_t isEps;
    int32_t isPdf;
    const char* versionLine;  // null: none stored
    // Counted from the start of the stream, so a preamble before the header line is included.
    uint32_t beginComments;
};

// Found by the test library through the argument's type, so it has to stay in the same namespace.
// It prints the name because the bytes can hold control characters.
void PrintTo(const FirstLineCase& c, std::ostream* os) { *os << c.name; }

class FirstLine : public ::testing::TestWithParam<FirstLineCase> {};

TEST_P(FirstLine, IsRecognised)
{
    const FirstLineCase& c = GetParam();
    Session s;
    EXPECT_EQ(s.feed(c.bytes), c.result);
    EXPECT_EQ(s->isDsc, c.isDsc);
    EXPECT_EQ(s->isEps, c.isEps);
    EXPECT_EQ(s->isPdf, c.isPdf);
    // A stored line has no line end, for LF as well as CR LF. The null check is fatal so that the
    // comparison below has a string to read.
    if (c.versionLine) {
        ASSERT_NE(s->versionLine, nullptr);
        EXPECT_STREQ(s->versionLine, c.versionLine);
    } else {
        EXPECT_EQ(s->versionLine, nullptr);
    }
    EXPECT_EQ(s->beginComments, c.beginComments);
    // This holds for the PDF and non-DSC cases too: leaving the type section says only that the
    // type is decided.
    EXPECT_EQ(s->section, kDscSectionComments);
}

// A PDF marker is recognised without a line end, and only the return value differs: 0 instead of
// 100. Blanks before "%!" are left out of the stored line but cost the stream its DSC status.
// "EPSF" is matched in upper case and needs no blank before it. The PJL case begins at 41: 9 bytes
// of escape sequence, 30 of command and 2 of line end.
const FirstLineCase kFirstLines[] = {
    {"Dsc", "%!PS-Adobe-3.0\n", 200, 1, 0, 0, "%!PS-Adobe-3.0", 0},
    {"DscCrLf", "%!PS-Adobe-3.0\r\n", 200, 1, 0, 0, "%!PS-Adobe-3.0", 0},
    {"Eps", "%!PS-Adobe-3.0 EPSF-3.0\n", 200, 1, 1, 0, "%!PS-Adobe-3.0 EPSF-3.0", 0},
    {"EpsAfterBlanks", "%!PS-Adobe-3.0 \t EPSF-3.0\n", 200, 1, 1, 0, "%!PS-Adobe-3.0 \t EPSF-3.0", 0},
    {"EpsRightAfterVersion", "%!PS-Adobe-2.0EPSF-1.2\n", 200, 1, 1, 0, "%!PS-Adobe-2.0EPSF-1.2", 0},
    {"EpsfLowerCase", "%!PS-Adobe-3.0 epsf-3.0\n", 200, 1, 0, 0, "%!PS-Adobe-3.0 epsf-3.0", 0},
    {"Resource", "%!PS-Adobe-3.0 Resource-Font\n", 200, 1, 0, 0, "%!PS-Adobe-3.0 Resource-Font", 0},
    {"PlainPostScript", "%!\n", 1, 0, 0, 0, "%!", 0},
    {"PlainPostScriptWithText", "%!PS\nshowpage\n", 1, 0, 0, 0, "%!PS", 0},
    {"BlanksBeforeHeader", " \t%!PS-Adobe-3.0\n", 1, 0, 0, 0, "%!PS-Adobe-3.0", 0},
    {"NotPostScript", "hello world\n", 1, 0, 0, 0, "hello world", 0},
    {"Pdf", "%PDF-1.4\n", 100, 0, 0, 1, nullptr, 0},
    {"PdfWithoutLineEnd", "%PDF-1.7", 0, 0, 0, 1, nullptr, 0},
    {"CtrlD", "\x04%!PS-Adobe-3.0\n", 200, 1, 0, 0, "%!PS-Adobe-3.0", 1},
    {"PjlPreamble", "\x1b%-12345X@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe-3.0\n", 200, 1, 0, 0,
     "%!PS-Adobe-3.0", 41},
};

// The names become parts of test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Streams, FirstLine, ::testing::ValuesIn(kFirstLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TypeDetection, FlagsOfThePreamble)
{
    Session ctrlD;
    ctrlD.feed("\x04%!PS-Adobe-3.0\n");
    EXPECT_EQ(ctrlD->hadCtrlD, 1);
    EXPECT_EQ(ctrlD->hadPjl, 0);

    Session pjl;
    pjl.feed("\x1b%-12345X@PJL JOB\n%!PS-Adobe-3.0\n");
    EXPECT_EQ(pjl->hadPjl, 1);
    EXPECT_EQ(pjl->hadCtrlD, 0);
    // The flag is set while PJL lines are still being passed and must be cleared once the header
    // is found; hadPjl stays as the lasting record.
    EXPECT_EQ(pjl->skipPjl, 0);
    EXPECT_EQ(pjl->isDsc, 1);
}

// The escape sequence must match in full. With other digits the line is taken as ordinary text,
// and the stream is not DSC.
TEST(TypeDetection, EscapeThatIsNoPjlExit)
{
    Session s;
    EXPECT_EQ(s.feed("\x1b%-99999X\n"), 1);
    EXPECT_EQ(s->hadPjl, 0);
    EXPECT_EQ(s->isDsc, 0);
}

TEST(TypeDetection, EachFeedPassesOnePjlLine)
{
    Session s;
    std::string stream = "\x1b%-12345X@PJL JOB\n@PJL SET A=1\n@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe-3.0\n";
    // All three PJL lines and the header are already in the buffer, but this call passes just the
    // first of them and returns 0.
    EXPECT_EQ(s.feed(stream), 0);
    EXPECT_EQ(s->isDsc, 0);
    EXPECT_EQ(s->skipPjl, 1);
    EXPECT_EQ(s.feed("%%Pages: 2\n"), 0);
    EXPECT_EQ(s->isDsc, 0);
    // The third feed passes the last PJL line, then reads the header line
    // and the line fed with it.
    EXPECT_EQ(s.feed("%%Title: t\n"), 206);
    EXPECT_EQ(s->isDsc, 1);
    EXPECT_EQ(s->skipPjl, 0);
    // This line came with the second feed, which only passed a PJL line. It waited in the buffer
    // behind the header and was not lost.
    EXPECT_EQ(s->pagesValue, 2);
    EXPECT_STREQ(s->title, "t");
    // The header line is the last 15 bytes of the first piece, line end included.
    EXPECT_EQ(s->beginComments, stream.size() - 15);
}

TEST(TypeDetection, PjlLineWithoutEndDoesNotFillTheBuffer)
{
    // A PJL line longer than the buffer: what was passed is dropped, so the
    // line end is found when it comes.
    Session s;
    s.feed("\x1b%-12345X@PJL COMMENT ");
    s.feed(std::string(20000, 'x'));
    // At most one byte may be left unread. The fields are unsigned, so an index past the length
    // would wrap to a huge number and fail here as well.
    EXPECT_LT(s->dataLength - s->dataIndex, 2u);
    EXPECT_EQ(s.feed("\n%!PS-Adobe-3.0\n%%Pages: 4\n"), 203);
    EXPECT_EQ(s->isDsc, 1);
    EXPECT_EQ(s->pagesValue, 4);
    // The terms are the escape sequence, "@PJL COMMENT " with its blank, the filler and the line
    // end: 20023. Bytes dropped from the buffer still count in the offsets.
    EXPECT_EQ(s->beginComments, 9u + 13 + 20000 + 1);
}

TEST(TypeDetection, PjlPreambleInOneLargePieceLosesNothing)
{
    // More input than the buffer holds: the feed goes on past the PJL lines
    // instead of dropping the rest of the piece.
    std::string stream = "\x1b%-12345X@PJL JOB\n@PJL SET A=1\n@PJL ENTER LANGUAGE=POSTSCRIPT\n"
                         "%!PS-Adobe-3.0\n%%Title: big\n";
    // At 29 bytes a line this adds 29000 bytes. The page count stands after them, so it is read
    // only if the end of the piece was reached.
    for (int i = 0; i < 1000; ++i)
        stream += "%%DocumentNeededFonts: Times\n";
    stream += "%%Pages: 3\n%%EndComments\n";
    // Guards the purpose of the test: if the buffer grew past half of the stream, the feed would
    // no longer have to refill it.
    ASSERT_GT(stream.size(), kDscBufferSize * 2);
    Session whole;
    EXPECT_EQ(whole.feed(stream), 1);
    EXPECT_EQ(whole->pagesValue, 3);
    Session bytes;
    bytes.feedChunks(stream, 1);
    // Feeding byte by byte must give the same record as one large piece.
    EXPECT_EQ(compareRecords(*whole.get(), *bytes.get()), "");
}

TEST(TypeDetection, HeaderLineSplitAcrossFeeds)
{
    Session s;
    EXPECT_EQ(s.feed("%!PS-Ado"), 0);
    // Without a line end the type stays open, even after the second piece completes the version
    // text, because "EPSF" or more could still follow.
    EXPECT_EQ(s->section, kDscSectionType);
    EXPECT_EQ(s.feed("be-3.0 EPSF-3.0"), 0);
    EXPECT_EQ(s->isDsc, 0);
    EXPECT_EQ(s.feed("\n"), 200);
    EXPECT_EQ(s->isEps, 1);
}

TEST(TypeDetection, PdfMarkerSplitAcrossFeeds)
{
    Session s;
    // "%P" may still become "%PDF-", so nothing is decided yet.
    EXPECT_EQ(s.feed("%P"), 0);
    EXPECT_EQ(s->isPdf, 0);
    EXPECT_EQ(s.feed("DF-1.5\n"), 100);
    EXPECT_EQ(s->isPdf, 1);
    EXPECT_EQ(s->isDsc, 0);
}

TEST(TypeDetection, OverlongFirstLineIsKeptToOnePoolBlock)
{
    Session s;
    std::string line = "%!PS-Adobe-3.0 " + std::string(5000, 'x');
    // The line has 5015 bytes and no line end, yet it is decided at once. Waiting, as for a short
    // line, has a limit.
    EXPECT_EQ(s.feed(line), 200);
    EXPECT_EQ(s->isDsc, 1);
    ASSERT_NE(s->versionLine, nullptr);
    // The stored text is cut to leave one byte of the block for the terminating zero.
    EXPECT_EQ(std::strlen(s->versionLine), kDscPoolBlockSize - 1);
}

// A stream that is not DSC stays so: the rest of the first feed and later feeds are ignored and
// return 1. Finishing it is still no error.
TEST(TypeDetection, NotDscEndsTheScan)
{
    Session s;
    EXPECT_EQ(s.feed("%!\n%%BoundingBox: 0 0 1 1\n"), 1);
    EXPECT_EQ(s->lastId, 1);
    EXPECT_EQ(s->bbox, nullptr);
    EXPECT_EQ(s.feed("%%Pages: 3\n"), 1);
    EXPECT_EQ(s->pagesValue, 0);
    EXPECT_EQ(s.finish(), 0);
}

// A DOS EPS file: the 30-byte binary header, other parts, the PostScript.
std::string dosEps(uint32_t psBegin, uint32_t psLength, const std::string& between, const std::string& postScript,
                   const std::string& after)
{
    // Four magic bytes, six values of four bytes and two bytes of checksum make the 30. The start
    // and length of the PostScript are written as passed, so a test can give values that do not
    // fit the file.
    std::string header = "\xC5\xD0\xD3\xC6";
    // Lowest byte first whatever the host's byte order: 0x200 becomes 00 02 00 00.
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header += char((v >> (8 * i)) & 0xFF);
    };
    le32(psBegin);
    le32(psLength);
    le32(0);
    le32(0);
    // Taken from the real sizes and not from psBegin, so it stays right when a test passes a false
    // start.
    le32(uint32_t(30 + between.size() + postScript.size()));
    le32(uint32_t(after.size()));
    header += "\xFF\xFF";
    return header + between + postScript + after;
}

TEST(TypeDetection, DosEpsHeaderLeadsToThePostScript)
{
    // A preview before the PostScript part holds comments that must not be
    // read; so does the part after it.
    std::string preview = "%%BoundingBox: 1 1 1 1\n" + std::string(100, '\0') + "\n%%Pages: 7\n";
    std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 20\n";
    std::string tiff = "II*\n%%Pages: 9\n%%Title: tiff\n";
    // The preview has 135 bytes, so the PostScript begins at 165 and, with its 49 bytes, ends at
    // 214.
    uint32_t psBegin = uint32_t(30 + preview.size());
    std::string file = dosEps(psBegin, uint32_t(postScript.size()), preview, postScript, tiff);
    // Pieces of 7 bytes and of 1 byte cut through the binary header and the borders between the
    // parts, which must change nothing.
    for (size_t chunk : {size_t(0), size_t(1024), size_t(7), size_t(1)}) {
        SCOPED_TRACE(chunk);
        Session s;
        s.feedChunks(file, chunk);
        ASSERT_NE(s->epsHeader, nullptr);
        EXPECT_EQ(s->epsHeader->psBegin, psBegin);
        EXPECT_EQ(s->epsHeader->psLength, postScript.size());
        EXPECT_EQ(s->epsHeader->wmfBegin, 0u);
        EXPECT_EQ(s->epsHeader->tiffBegin, psBegin + postScript.size());
        EXPECT_EQ(s->epsHeader->tiffLength, tiff.size());
        EXPECT_EQ(s->epsHeader->checksum, 0xFFFFu);
        EXPECT_EQ(s->epsPsEnd, psBegin + postScript.size());
        EXPECT_EQ(s->isDsc, 1);
        EXPECT_EQ(s->isEps, 1);
        EXPECT_EQ(s->beginComments, psBegin);
        ASSERT_NE(s->bbox, nullptr);
        EXPECT_EQ(s->bbox->urx, 10);
        EXPECT_EQ(s->bbox->ury, 20);
        // Reading the preview would give 7 here, and reading the part after the PostScript would
        // give 9.
        EXPECT_EQ(s->pagesValue, 0);
        EXPECT_EQ(s->title, nullptr);
    }
}

TEST(TypeDetection, DosEpsHeaderWithPostScriptInsideTheHeader)
{
    // A start inside the header would make the skip wrap around; the
    // PostScript is then taken to start right after the header.
    std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 5 5\n%%EndComments\n";
    // A start of 4 lies before the header's end: 4 - 30 in unsigned arithmetic would skip nearly 4
    // GB. The length of 1000 also goes beyond the file.
    std::string file = dosEps(4, 1000, "", postScript, "");
    Session s;
    EXPECT_EQ(s.feed(file), 1);
    EXPECT_EQ(s->skipBytes, 0u);
    EXPECT_EQ(s->isDsc, 1);
    EXPECT_EQ(s->beginComments, 30u);
    ASSERT_NE(s->bbox, nullptr);
    EXPECT_EQ(s->bbox->urx, 5);
}

TEST(TypeDetection, DosEpsEndBeyondTheOffsetRange)
{
    std::string file = dosEps(0xFFFFFF00u, 0x200, "", "%!PS-Adobe-3.0\n", "");
    Session s;
    EXPECT_EQ(s.feed(file), 0);
    // The sum is 0x100000100, which would wrap to 0x100 in 32 bits. It is held at the largest
    // offset instead, and the PostScript is never reached.
    EXPECT_EQ(s->epsPsEnd, 0xFFFFFFFFu);
    EXPECT_EQ(s->isDsc, 0);
    EXPECT_EQ(s.finish(), 0);
}

TEST(TypeDetection, TruncatedDosEpsHeaderWaits)
{
    std::string file = dosEps(30, 10, "", "%!PS-Adobe-3.0\n", "");
    Session s;
    // The first cut falls inside the magic bytes and the second inside the values. The header is
    // stored only once its 30 bytes are there.
    EXPECT_EQ(s.feed(file.substr(0, 2)), 0);
    EXPECT_EQ(s.feed(file.substr(2, 20)), 0);
    EXPECT_EQ(s->epsHeader, nullptr);
    EXPECT_EQ(s.feed(file.substr(22)), 200);
    ASSERT_NE(s->epsHeader, nullptr);
    EXPECT_EQ(s->lineNumber, 0u);
}

TEST(TypeDetection, MagicPrefixThatIsNoHeader)
{
    Session s;
    // Two bytes match the magic, so the session waits. The next ones do not, and the four are then
    // read as ordinary text.
    EXPECT_EQ(s.feed("\xC5\xD0"), 0);
    EXPECT_EQ(s.feed("xy\n"), 1);
    EXPECT_EQ(s->epsHeader, nullptr);
    EXPECT_EQ(s->isDsc, 0);
}

TEST(TypeDetection, OnlyTheFirstBinaryHeaderCounts)
{
    std::string inner = dosEps(30, 20, "", "%!PS-Adobe-3.0\n", "");
    std::string file = dosEps(30, uint32_t(inner.size()), "", inner, "");
    Session s;
    s.feed(file);
    ASSERT_NE(s->epsHeader, nullptr);
    // The inner file has 30 + 15 = 45 bytes. A value of 20 would mean that the nested header had
    // replaced the outer one.
    EXPECT_EQ(s->epsHeader->psLength, inner.size());
    EXPECT_EQ(s->isDsc, 0);
}

}  // namespace
}  // namespace vn::test
