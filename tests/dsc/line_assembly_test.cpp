// Line assembly: line ends, lines split across feeds, forced lines, and the
// embedded data that is kept away from the section handlers. Lines are
// watched through the unknown-line reports of the header.
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vn::test {
namespace {

const std::string kHeader = "%!PS-Adobe-3.0\n";

using Reports = std::vector<std::string>;

TEST(LineAssembly, LineEnds)
{
    Session s;
    s.feed(kHeader + "%%A\r%%B\r\n%%C\n%%D\r\r%%E\n");
    // The CR after "%%D" makes a blank line, which ends the header; the
    // line after it opens the prolog.
    EXPECT_EQ(unknownReports(s.log), (Reports{"Comments|2|%%A\r", "Comments|3|%%B\r\n", "Comments|4|%%C\n",
                                              "Comments|5|%%D\r", "Prolog|7|%%E\n"}));
    EXPECT_EQ(s->section, kDscSectionProlog);
    EXPECT_EQ(s->endComments, kHeader.size() + 4 + 5 + 4 + 4);
}

TEST(LineAssembly, CrLfSplitAcrossFeedsIsOneLineEnd)
{
    std::string stream = kHeader + "%%A\r\n%%B\r\n%%Pages: 2\r\n";
    Session whole;
    whole.feed(stream);

    Session split;
    split.feed(kHeader + "%%A\r");
    split.feed("\n%%B\r");
    split.feed("\n%%Pages: 2\r");
    split.feed("\n");
    EXPECT_EQ(unknownReports(split.log), (Reports{"Comments|2|%%A\r", "Comments|3|%%B\r"}));
    EXPECT_EQ(split->section, kDscSectionComments);
    EXPECT_EQ(split->pagesValue, 2);
    EXPECT_EQ(split->lineNumber, 4u);
    // The end of the header's last line counts the LF that came later.
    EXPECT_EQ(split->endComments, stream.size());
    whole.finish();
    split.finish();
    EXPECT_EQ(compareRecords(*whole.get(), *split.get()), "");
}

TEST(LineAssembly, LoneCrEndsALine)
{
    Session s;
    s.feed(kHeader + "%%A\r%%Pages: 3\r");
    EXPECT_EQ(s->pagesValue, 3);
    EXPECT_EQ(s->lastWasCr, 1);
    s.feed("%%Title: t\r");
    EXPECT_STREQ(s->title, "t");
}

TEST(LineAssembly, LineWaitsForItsEnd)
{
    Session s;
    s.feed(kHeader + "%%Pages: 1");
    EXPECT_EQ(s->pagesValue, 0);
    s.feed("2");
    EXPECT_EQ(s->pagesValue, 0);
    EXPECT_EQ(s.feed("\n"), 203);
    EXPECT_EQ(s->pagesValue, 12);
}

TEST(LineAssembly, EndOfInputNeverScansAnUnendedLine)
{
    Session s;
    s.feed(kHeader + "%%Pages: 3");
    EXPECT_EQ(s.feed(""), 0);
    EXPECT_EQ(s->pagesValue, 0);
    EXPECT_EQ(s->endOfInput, 1);
    // Further input after the end is refused.
    EXPECT_EQ(s.feed("\n%%Pages: 4\n"), 0);
    EXPECT_EQ(s->pagesValue, 0);
}

TEST(LineAssembly, CtrlZEndsTheLine)
{
    Session s;
    s.feed(kHeader + "%%A\x1a more\n%%B\x1a tail");
    EXPECT_EQ(unknownReports(s.log), (Reports{"Comments|2|%%A\x1a more\n", "Comments|3|%%B\x1a tail"}));
    EXPECT_EQ(s->lineEnded, 1);
}

TEST(LineAssembly, LongRunBecomesALineWhenTheBufferHalfFills)
{
    std::string run = "%%X" + std::string(4997, 'x');
    Session bytes;
    bytes.feedChunks(kHeader, 0);
    bytes.feedChunks(run, 1);
    // Cut at 4096 pending bytes: the first part is a header line, the rest
    // is a line of its own that opens the prolog; it ended no line, so the
    // line number stays.
    EXPECT_EQ(bytes->endComments, kHeader.size() + 4096);
    EXPECT_EQ(bytes->lineNumber, 2u);
    bytes.feed("\n%%Y\n");
    EXPECT_EQ(bytes->beginProlog, kHeader.size() + 4096);
    EXPECT_EQ(bytes->lineNumber, 3u);
    Reports reports = unknownReports(bytes.log);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Comments|2|%%X" + std::string(251, 'x'));
    EXPECT_EQ(reports[1], "Prolog|3|%%Y\n");

    // With the line end in the buffer, the same bytes are one line.
    Session whole;
    whole.feed(kHeader + run + "\n%%Y\n");
    EXPECT_EQ(whole->endComments, kHeader.size() + run.size() + 1 + 4);
    EXPECT_EQ(whole->beginProlog, 0u);
}

TEST(LineAssembly, LineNumbersCountEndedLines)
{
    Session s;
    EXPECT_EQ(s->lineNumber, 1u);
    s.feed(kHeader + "%%A\n\n");
    EXPECT_EQ(s->lineNumber, 3u);
}

struct HiddenCase {
    const char* name;
    std::string body;  // after the header line
    int32_t pagesValue;
    const char* title;  // expected title, null for none
};

void PrintTo(const HiddenCase& c, std::ostream* os) { *os << c.name; }

class HiddenData : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(HiddenData, IsNeverScanned)
{
    const HiddenCase& c = GetParam();
    std::string stream = kHeader + c.body;
    for (size_t chunk : {size_t(0), size_t(1024), size_t(1)}) {
        SCOPED_TRACE(chunk);
        Session s;
        s.feedChunks(stream, chunk);
        EXPECT_EQ(s->pagesValue, c.pagesValue);
        if (c.title)
            EXPECT_STREQ(s->title ? s->title : "(none)", c.title);
        else
            EXPECT_EQ(s->title, nullptr);
        EXPECT_EQ(s->section, kDscSectionComments);
    }
}

const HiddenCase kHidden[] = {
    {"DataLines", "%%BeginData: 2 Hex Lines\n%%Pages: 5\n%%Title: hidden\n%%Title: seen\n", 0, "seen"},
    {"DataLinesAnyCase", "%%BeginData: 1 ASCII lines\n%%Pages: 5\n%%Title: seen\n", 0, "seen"},
    {"DataLinesCrLf", "%%BeginData: 2 Hex Lines\r\n%%Pages: 5\r\n%%Title: hidden\r\n%%Title: seen\r\n", 0, "seen"},
    {"DataBytes", "%%BeginData: 20 Binary Bytes\n%%Pages: 5\n%%Title:\n%%Title: seen\n", 0, "seen"},
    {"DataBytesByDefault", "%%BeginData: 11 Hex\n%%Pages: 5\n%%Title: seen\n", 0, "seen"},
    {"DataZeroCount", "%%BeginData: 0 Hex Lines\n%%Pages: 5\n", 5, nullptr},
    {"DataNegativeCount", "%%BeginData: -3 Hex Lines\n%%Pages: 5\n", 5, nullptr},
    {"DataNegativeBytes", "%%BeginData: -3\n%%Pages: 5\n", 5, nullptr},
    {"DataEndLineIsSkipped", "%%BeginData: 1 Hex Lines\nABCD\n%%EndData\n%%Title: seen\n", 0, "seen"},
    {"Binary", "%%BeginBinary: 10\n%%Pages: \n%%Title: seen\n%%EndBinary\n", 0, "seen"},
    {"BinaryWithLineEnds", "%%BeginBinary: 12\n\n\n\r\n%%Page:\n%%Title: seen\n", 0, "seen"},
    {"BinaryNegative", "%%BeginBinary: -12\n%%Pages: 5\n", 5, nullptr},
    {"Document",
     "%%BeginDocument: inner.eps\n%%Pages: 9\n%%BoundingBox: 0 0 1 1\n%%EndDocument\n%%Title: seen\n", 0, "seen"},
    {"NestedDocuments",
     "%%BeginDocument: a\n%%BeginDocument: b\n%%Pages: 9\n%%EndDocument\n%%Pages: 8\n%%EndDocument\n%%Pages: 7\n",
     7, nullptr},
    {"EndDocumentWithoutBegin", "%%EndDocument\n%%Pages: 6\n", 6, nullptr},
    {"DocumentHidesEndComments", "%%BeginDocument: a\n%%EndComments\n%%EndDocument\n%%Pages: 6\n", 6, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Streams, HiddenData, ::testing::ValuesIn(kHidden),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineAssembly, DocumentHidesBoundingBox)
{
    Session s;
    s.feed(kHeader + "%%BeginDocument: x\n%%BoundingBox: 0 0 5 5\n%%EndDocument\n");
    EXPECT_EQ(s->bbox, nullptr);
    EXPECT_EQ(s->embeddedDepth, 0);
}

TEST(LineAssembly, BinaryCountRightAfterSplitCrLf)
{
    // The LF of the "%%BeginBinary:" line comes with the data; it is the
    // line's end, not the first data byte.
    std::string stream = kHeader + "%%BeginBinary: 3\r\nabc%%Pages: 2\r\n";
    Session whole;
    whole.feed(stream);
    EXPECT_EQ(whole->pagesValue, 2);
    Session split;
    split.feed(kHeader + "%%BeginBinary: 3\r");
    split.feed("\nabc%%Pages: 2\r\n");
    EXPECT_EQ(split->pagesValue, 2);
    EXPECT_EQ(compareRecords(*whole.get(), *split.get()), "");
}

TEST(LineAssembly, HugeLineCountStaysInRange)
{
    Session s;
    s.feed(kHeader + "%%BeginData: 99999999999 Hex Lines\n%%Pages: 5\n");
    EXPECT_EQ(s->skipLines, 2147483647u);
    EXPECT_EQ(s->pagesValue, 0);
}

TEST(LineAssembly, DataCountBeyondTheExaminedPartIsMissing)
{
    // Only the first 259 characters of the line are split into words.
    Session s;
    s.feed(kHeader + "%%BeginData:" + std::string(250, ' ') + "5 Hex Lines\n%%Pages: 5\n");
    EXPECT_EQ(s.log.count(kDscMessageValueMissing), 1);
    EXPECT_EQ(s->pagesValue, 5);
}

TEST(LineAssembly, MissingDataCountAndGivingUpPausesTheFeed)
{
    Session s;
    s.log.replies[kDscMessageValueMissing] = kDscReplyGiveUp;
    s.feed(kHeader + "%%BeginData:\n%%Pages: 5\n");
    ASSERT_EQ(s.log.count(kDscMessageValueMissing), 1);
    EXPECT_EQ(s.log.messages[0].line, "%%BeginData:\n");
    EXPECT_EQ(s->pagesValue, 0);
    // The line stays consumed; the next feed goes on after it.
    s.feed("%%Title: t\n");
    EXPECT_EQ(s->pagesValue, 5);
    EXPECT_STREQ(s->title, "t");
    EXPECT_EQ(s.log.count(kDscMessageValueMissing), 1);
}

TEST(LineAssembly, MissingDataCountIgnored)
{
    Session s;
    s.feed(kHeader + "%%BeginData: \n%%Pages: 5\n");
    EXPECT_EQ(s.log.count(kDscMessageValueMissing), 1);
    EXPECT_EQ(s->pagesValue, 5);
}

}  // namespace
}  // namespace vn::test
