// The problems raised through the error hook, the replies to them, and the
// texts of the diagnostics hook.
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace vn::test {
namespace {

// The tests feed documents with known problems, choose the reply in s.log and check what the scan
// does next and which texts reach the hooks. The Problem table is run through five tests, one for
// each way of answering, including having no hook. They use pagesValue as a probe: it becomes 5
// only if the scan got past the problem. The single tests after the table check exact message
// texts, their order and where they are cut.
const std::string kHeader = "%!PS-Adobe-3.0\n";

// The pieces are fed as kHeader, body, after. Where body has left the header, after starts with
// the lines that lead to the trailer, because %%Pages is not taken inside a page or the defaults.
struct ProblemCase {
    const char* name;
    std::string body;     // raises the message once
    int32_t code;
    std::string line;     // the line passed with it
    std::string after;    // sets pagesValue to 5 when it is scanned
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class Problem : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(Problem, GivingUpStopsTheScan)
{
    const ProblemCase& c = GetParam();
    Session s;
    s.log.replies[c.code] = kDscReplyGiveUp;
    EXPECT_EQ(s.feed(kHeader + c.body + c.after), 1);
    // Giving up is final: the lines in after are not scanned, the next feed is refused with 1 as
    // well, and finish returns 0 without raising anything.
    EXPECT_EQ(s->lastId, 1);
    EXPECT_EQ(s->pagesValue, 0);
    ASSERT_EQ(s.log.count(c.code), 1);
    EXPECT_EQ(s.log.messages.back().line, c.line);
    EXPECT_TRUE(s.log.messages.back().hadLine);
    EXPECT_EQ(s.feed("%%Pages: 5\n"), 1);
    EXPECT_EQ(s.finish(), 0);
}

TEST_P(Problem, IgnoringGoesOn)
{
    const ProblemCase& c = GetParam();
    Session s;
    s.log.replies[c.code] = kDscReplyIgnore;
    EXPECT_NE(s.feed(kHeader + c.body + c.after), 1);
    EXPECT_EQ(s->pagesValue, 5);
    EXPECT_EQ(s.log.count(c.code), 1);
}

TEST_P(Problem, WithoutHookLikeIgnoring)
{
    const ProblemCase& c = GetParam();
    std::string text = kHeader + c.body + c.after;
    Session ignoring;
    ignoring.log.replies[c.code] = kDscReplyIgnore;
    ignoring.feed(text);
    ignoring.finish();
    // A Session built with false has no hooks. finish is called on both records so that the
    // problems found there are compared too.
    Session bare(false);
    bare.feed(text);
    bare.finish();
    EXPECT_EQ(compareRecords(*ignoring.get(), *bare.get()), "");
}

TEST_P(Problem, OtherAnswersCountAsIgnoring)
{
    const ProblemCase& c = GetParam();
    std::string text = kHeader + c.body + c.after;
    Session ignoring;
    ignoring.feed(text);
    Session odd;
    // 7 is none of the three replies, and it is given to every message, not just to the one of
    // this case.
    odd.log.defaultReply = DscReply(7);
    odd.feed(text);
    EXPECT_EQ(compareRecords(*ignoring.get(), *odd.get()), "");
}

TEST_P(Problem, AcceptingWhereNoCorrectionIsOffered)
{
    // Only messages 3 and 4 propose a change of their own (tested apart);
    // for the others accepting is ignoring.
    const ProblemCase& c = GetParam();
    if (c.code == kDscMessagePageInTrailer || c.code == kDscMessagePageOrdinal)
        return;
    std::string text = kHeader + c.body + c.after;
    Session ignoring;
    ignoring.log.replies[c.code] = kDscReplyIgnore;
    ignoring.feed(text);
    Session accepting;
    accepting.log.replies[c.code] = kDscReplyAccept;
    accepting.feed(text);
    EXPECT_EQ(compareRecords(*ignoring.get(), *accepting.get()), "");
}

// For a block left open, the text passed is the line that ended the section, then a line end and
// the unclosed pair. In OpenBlockAtTrailer that line is the %%Trailer of after, so the message
// comes up there and not in body. OpenBlockAtPrologEnd closes one font and leaves a second open,
// which must give one message, not two.
const ProblemCase kProblems[] = {
    {"BoxMalformed", "%%BoundingBox: 1 2\n", kDscMessageBboxMalformed, "%%BoundingBox: 1 2\n", "%%Pages: 5\n"},
    {"PageBoxMalformed", "%%Page: 1 1\n%%PageBoundingBox: 1\n", kDscMessageBboxMalformed, "%%PageBoundingBox: 1\n",
     "%%Trailer\n%%Pages: 5\n"},
    {"BareAtend", "%%Orientation: atend\n", kDscMessageAtend, "%%Orientation: atend\n", "%%Pages: 5\n"},
    {"BareAtendInDefaults", "%%BeginDefaults\n%%PageOrientation: atend\n", kDscMessageAtend,
     "%%PageOrientation: atend\n", "%%EndDefaults\n%%Trailer\n%%Pages: 5\n"},
    {"Repeated", "%%PageOrder: Ascend\n%%PageOrder: Ascend\n", kDscMessageDuplicateComment, "%%PageOrder: Ascend\n",
     "%%Pages: 5\n"},
    {"RepeatedPageBox", "%%Page: 1 1\n%%PageBoundingBox: 0 0 1 1\n%%PageBoundingBox: 0 0 1 1\n",
     kDscMessageDuplicateComment, "%%PageBoundingBox: 0 0 1 1\n", "%%Trailer\n%%Pages: 5\n"},
    {"ReplacedInTrailer", "%%Orientation: Portrait\n%%Trailer\n%%Orientation: Landscape\n",
     kDscMessageDuplicateTrailer, "%%Orientation: Landscape\n", "%%Pages: 5\n"},
    {"PageInTrailer", "%%Page: 1 1\n%%Trailer\n%%Page: 2 2\n", kDscMessagePageInTrailer, "%%Page: 2 2\n",
     "%%Pages: 5\n"},
    {"PageOutOfSequence", "%%Page: 1 1\n%%Page: 3 3\n", kDscMessagePageOrdinal, "%%Page: 3 3\n",
     "%%Trailer\n%%Pages: 5\n"},
    {"OpenBlockAtPrologEnd", "%%BeginProlog\n%%BeginFont: F\n%%EndFont\n%%BeginFont: G\n%%EndProlog\n",
     kDscMessageBeginEnd, "%%EndProlog\n\n%%BeginFont: / %%EndFont\n", "%%Trailer\n%%Pages: 5\n"},
    {"OpenBlockAtSetupEnd", "%%BeginSetup\n%%BeginFeature: *Duplex\n%%EndSetup\n", kDscMessageBeginEnd,
     "%%EndSetup\n\n%%BeginFeature: / %%EndFeature\n", "%%Trailer\n%%Pages: 5\n"},
    {"OpenBlockAtTrailer", "%%Page: 1 1\n%%BeginResource: r\n", kDscMessageBeginEnd,
     "%%Trailer\n\n%%BeginResource: / %%EndResource\n", "%%Trailer\n%%Pages: 5\n"},
    {"PagesMissing", "%%Pages:\n", kDscMessageValueMissing, "%%Pages:\n", "%%Pages: 5\n"},
};

INSTANTIATE_TEST_SUITE_P(Messages, Problem, ::testing::ValuesIn(kProblems),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Messages, HookSeesTheRecordAndItsClasses)
{
    struct Seen {
        DscScanner* scanner = nullptr;
        const int32_t* classes = nullptr;
    } seen;
    DscScanner* scanner = static_cast<DscScanner*>(std::calloc(1, sizeof(DscScanner)));
    // The hook is a plain function pointer, so the lambda cannot capture and reaches seen only
    // through callerData. Both are set before dscCreate, which keeps them. The record is zeroed,
    // so the remaining hooks are null.
    scanner->callerData = &seen;
    scanner->error = [](void* data, DscScanner* s, int32_t, const char*, uint32_t) {
        Seen* seen = static_cast<Seen*>(data);
        seen->scanner = s;
        seen->classes = s->messageClass;
        return kDscReplyIgnore;
    };
    ScannerPtr owner(dscCreate(scanner));
    ASSERT_EQ(owner.get(), scanner);
    std::string text = kHeader + "%%Pages:\n";
    dscFeed(scanner, text.data(), uint32_t(text.size()));
    EXPECT_EQ(seen.scanner, scanner);
    ASSERT_EQ(seen.classes, kDscMessageClass);
    const int32_t expected[16] = {1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 0, 0, 1, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(seen.classes[i], expected[i]) << i;
}

TEST(Messages, EveryOpenKindInOrder)
{
    Session s;
    s.feed(kHeader +
           "%%BeginProlog\n%%BeginProcSet: p\n%%BeginResource: r\n%%BeginFeature: f\n%%BeginFont: F\n%%EndProlog\n");
    // Each kind gets its own message. They arrive as Font, Feature, Resource, ProcSet, the reverse
    // of the order in which the blocks are opened here.
    ASSERT_EQ(s.log.count(kDscMessageBeginEnd), 4);
    const char* words[] = {"Font", "Feature", "Resource", "ProcSet"};
    for (int i = 0; i < 4; ++i) {
        std::string word = words[i];
        EXPECT_EQ(s.log.messages[i].line, "%%EndProlog\n\n%%Begin" + word + ": / %%End" + word + "\n");
    }
    // The counters are not reset: the next section end reports them again.
    s.feed("%%Page: 1 1\n");
    EXPECT_EQ(s.log.count(kDscMessageBeginEnd), 8);
}

TEST(Messages, OpenBlockTextCutsTheLine)
{
    Session s;
    std::string longLine = "%%EndProlog" + std::string(400, 'x') + "\n";
    s.feed(kHeader + "%%BeginProlog\n%%BeginFont: F\n" + longLine);
    ASSERT_EQ(s.log.count(kDscMessageBeginEnd), 1);
    // The line has 11 + 400 + 1 = 412 characters, and its first 254 are passed on. Its own line
    // end is cut off, so one "\n" stands before the pair instead of two. The extra characters do
    // not stop it from being taken as %%EndProlog.
    EXPECT_EQ(s.log.messages[0].line, longLine.substr(0, 254) + "\n%%BeginFont: / %%EndFont\n");
}

TEST(Messages, PageInTrailerAccepted)
{
    std::string text = kHeader + "%%Page: 1 1\n%%Trailer\n%%Page: 2 2\n%%Page: 3 2\n";
    Session s;
    s.log.replies[kDscMessagePageInTrailer] = kDscReplyAccept;
    s.feed(text);
    EXPECT_EQ(s->section, kDscSectionPage);
    // Page "2 2" brings the scan back to the pages but is dropped, so the next line, labelled 3
    // with ordinal 2, becomes the second page. The first page runs up to it and thus includes the
    // trailer line and the dropped one.
    ASSERT_EQ(s->pageCount, 2u);
    EXPECT_EQ(s->pages[0].end, text.find("%%Page: 3"));
    EXPECT_STREQ(s->pages[1].label, "3");
}

TEST(Messages, PageInTrailerWithoutPages)
{
    Session s;
    s.feed(kHeader + "%%Trailer\n%%Page: 1 1\n");
    // With no page before the trailer there is nothing to go back to, so no question is asked. The
    // line is reported as unknown, yet lastId still names it.
    EXPECT_EQ(s.log.count(kDscMessagePageInTrailer), 0);
    EXPECT_EQ(s->lastId, kDscIdPage);
    EXPECT_EQ(unknownReports(s.log), std::vector<std::string>{"Trailer|3|%%Page: 1 1\n"});
}

TEST(Messages, RepeatAcceptedKeepsTheFirstValue)
{
    Session s;
    s.log.defaultReply = kDscReplyAccept;
    s.feed(kHeader + "%%Pages: 2\n%%Pages: 3\n%%BoundingBox: 1 1 1 1\n%%BoundingBox: 2 2 2 2\n");
    // Accepting a repeat does not mean taking the new value: the second count and box are dropped.
    EXPECT_EQ(s->pagesValue, 2);
    EXPECT_EQ(s->bbox->llx, 1);
    EXPECT_EQ(s.log.count(kDscMessageDuplicateComment), 2);
}

TEST(Messages, UnknownLineReport)
{
    Session s;
    std::string longLine = "%%Odd" + std::string(300, 'y') + "\n";
    s.feed(kHeader + "%%Odd: 1\n" + longLine + "%%BeginPreview\n%%Strange\n");
    ASSERT_EQ(s.log.debugTexts.size(), 6u);
    EXPECT_EQ(s.log.debugTexts[0], "Unknown in Comments section at line 2:\n  ");
    EXPECT_EQ(s.log.debugTexts[1], "%%Odd: 1\n");
    EXPECT_EQ(s.log.debugTexts[2], "Unknown in Comments section at line 3:\n  ");
    EXPECT_EQ(s.log.debugTexts[3], longLine.substr(0, 254));
    EXPECT_EQ(s.log.debugTexts[4], "Unknown in Preview section at line 5:\n  ");
    EXPECT_EQ(s.log.debugTexts[5], "%%Strange\n");
}

TEST(Messages, SectionWordsOfReports)
{
    Session s;
    s.feed(kHeader +
           "%%BeginDefaults\n%%X\n%%EndDefaults\n%%BeginProlog\n%%X\n%%EndProlog\n%%BeginSetup\n%%X\n%%EndSetup\n"
           "%%Page: 1 1\n%%X\n%%Trailer\n%%X\n");
    std::vector<std::string> sections;
    for (const std::string& report : unknownReports(s.log))
        sections.push_back(report.substr(0, report.find('|')));
    EXPECT_EQ(sections, (std::vector<std::string>{"Defaults", "Prolog", "Setup", "Page", "Trailer"}));
}

TEST(Messages, QuietWithoutHooks)
{
    // Nothing is printed anywhere: the hooks are the only way out.
    Session s(false);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // An unknown line, a malformed box and page ordinals out of order come up while feeding, and
    // finish adds two pages without a %%Pages line.
    s.feed(kHeader + "%%Odd\n%%BoundingBox: x\n%%Page: 1 3\n%%Page: 2 2\n");
    s.finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vn::test
