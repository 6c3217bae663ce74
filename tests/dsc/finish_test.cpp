// The fix-ups applied at the end of input: section joins, the page count,
// the EPS checks, the default medium, page labels, and their diagnostics.
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vn::test {
namespace {

// The tests feed short documents to a Session, call finish and compare the record, read through
// s->, with expected values. Section bounds are byte offsets in the whole stream, so the tests
// look them up with text.find. Checks before finish pin down what the scan alone left behind, and
// those after it show the fix-up. Messages are answered from s.log, and three tables run one check
// against different replies.
const std::string kHeader = "%!PS-Adobe-3.0\n";
const std::string kEpsHeader = "%!PS-Adobe-3.0 EPSF-3.0\n";

TEST(Finish, NothingAfterEndComments)
{
    Session s;
    // The %%EndComments line makes feed return 1, and a finish after that leaves the record alone:
    // pagesValue stays 0 although one page was stored. Without that line the next test gets 1.
    EXPECT_EQ(s.feed(kHeader + "%%Page: 1 1\n%%EndComments\n"), 1);
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->pagesValue, 0);
    ASSERT_EQ(s->pageCount, 1u);
    EXPECT_EQ(s->endOfInput, 0);
    EXPECT_EQ(s.log.messages.size(), 0u);
}

TEST(Finish, OnePageWithoutPagesComment)
{
    Session s;
    s.feed(kHeader + "%%Page: 1 1\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->pagesValue, 1);
    EXPECT_EQ(s->endOfInput, 1);
    EXPECT_EQ(s.log.messages.size(), 0u);
}

TEST(Finish, FinishingTwiceChangesNothingMore)
{
    Session s;
    // The empty label gives finish something to fill in, so a second finish has a chance to show a
    // change. compareRecords returns an empty text when the records agree.
    s.feed(kHeader + "%%Page: () 1\n");
    EXPECT_EQ(s.finish(), 0);
    Session t;
    t.feed(kHeader + "%%Page: () 1\n");
    t.finish();
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(compareRecords(*s.get(), *t.get()), "");
}

TEST(Finish, NeverFedRecord)
{
    Session s;
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->isDsc, 0);
    EXPECT_EQ(s->section, kDscSectionType);
}

TEST(Finish, CodeBetweenSetupAndFirstPage)
{
    std::string text = kHeader + "%%BeginSetup\n%%EndSetup\ngsave\n%%Page: 1 1\n";
    Session s;
    s.feed(text);
    // The scan ends the setup right behind the %%EndSetup line. finish moves that end over
    // "gsave\n", 6 bytes further, so the stray code belongs to the setup.
    EXPECT_EQ(s->endSetup, text.find("gsave"));
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->endSetup, text.find("%%Page:"));
    EXPECT_EQ(s.log.debugOutput(), "Warning: code included between setup and first page\n");
}

TEST(Finish, NoWarningWithoutSetup)
{
    Session s;
    s.feed(kHeader + "%%BeginProlog\n%%EndProlog\ngsave\n%%Page: 1 1\n");
    s.finish();
    EXPECT_EQ(s.log.debugOutput(), "");
}

TEST(Finish, MisplacedTrailer)
{
    // Accepting message 3 returns to the pages and leaves the last page
    // ending before the trailer's start; finish extends it again.
    std::string text = kHeader + "%%Page: 1 1\nx\n%%Trailer\n%%Page: 2 2\ny\n";
    Session s;
    s.log.replies[kDscMessagePageInTrailer] = kDscReplyAccept;
    s.feed(text);
    // The accepted "%%Page: 2 2" line leads back to the pages but is not stored as one.
    ASSERT_EQ(s->pageCount, 1u);
    EXPECT_EQ(s->pages[0].end, text.find("%%Page: 2"));
    s.log.debugTexts.clear();
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->pages[0].end, text.find("%%Trailer"));
    EXPECT_EQ(s.log.debugOutput(),
              "Ignoring earlier misplaced trailer\nand extending pLast page to start of trailer\n");
}

TEST(Finish, SectionsAreJoined)
{
    std::string text = kHeader + "%%Title: t\n%%BeginProlog\n%%EndProlog\n\n\n%%Page: 1 1\nx\n%%Page: 2 2\n";
    Session s;
    s.feed(text);
    // The first "\n\n" begins with the line end of %%EndProlog, so adding 1 gives the start of the
    // first blank line. finish then moves the end 2 bytes on, to "%%Page: 1".
    EXPECT_EQ(s->endProlog, text.find("\n\n") + 1);
    s.finish();
    // The blank lines after the prolog become part of it.
    EXPECT_EQ(s->endComments, text.find("%%BeginProlog"));
    EXPECT_EQ(s->endProlog, text.find("%%Page: 1"));
    EXPECT_EQ(s->pages[0].end, text.find("%%Page: 2"));
    // A page of a single line keeps an end equal to its begin.
    EXPECT_EQ(s->pages[1].begin, text.find("%%Page: 2"));
    EXPECT_EQ(s->pages[1].end, s->pages[1].begin);
}

TEST(Finish, JoinSkipsAbsentSections)
{
    std::string text = kHeader + "%%Title: t\n%%Page: 1 1\n%%Trailer\n";
    Session s;
    s.feed(text);
    s.finish();
    // The header is extended straight to the first page, and the sections skipped between them
    // must keep their zero bounds.
    EXPECT_EQ(s->endComments, text.find("%%Page:"));
    EXPECT_EQ(s->beginPreview, 0u);
    EXPECT_EQ(s->endPreview, 0u);
    EXPECT_EQ(s->beginProlog, 0u);
    EXPECT_EQ(s->pages[0].end, text.find("%%Trailer"));
}

struct PageCountCase {
    const char* name;
    std::string body;
    DscReply reply;
    int32_t result;
    int32_t pagesValue;
    int raised;
};

void PrintTo(const PageCountCase& c, std::ostream* os) { *os << c.name; }

class PageCount : public ::testing::TestWithParam<PageCountCase> {};

TEST_P(PageCount, IsChecked)
{
    const PageCountCase& c = GetParam();
    Session s;
    s.log.defaultReply = c.reply;
    s.feed(kHeader + c.body);
    EXPECT_EQ(s.finish(), c.result);
    EXPECT_EQ(s->pagesValue, c.pagesValue);
    EXPECT_EQ(s.log.count(kDscMessagePagesWrong), c.raised);
    // The loop also covers messages raised during the feed, so a new row must not cause one that
    // carries a line.
    for (const SeenMessage& m : s.log.messages)
        EXPECT_FALSE(m.hadLine);
}

// Accepting replaces the stated count by the number of stored pages: 3 becomes 1 in
// TooManyAccepted and 0 in NoPagesAccepted. Ignoring keeps the stated value, even -1. Giving up
// keeps it too, but finish returns 1. A missing %%Pages counts as 0 and so differs from two pages.
const PageCountCase kPageCounts[] = {
    {"Matching", "%%Pages: 2\n%%Page: 1 1\n%%Page: 2 2\n", kDscReplyIgnore, 0, 2, 0},
    {"MissingIgnored", "%%Page: 1 1\n%%Page: 2 2\n", kDscReplyIgnore, 0, 0, 1},
    {"MissingAccepted", "%%Page: 1 1\n%%Page: 2 2\n", kDscReplyAccept, 0, 2, 1},
    {"MissingGivenUp", "%%Page: 1 1\n%%Page: 2 2\n", kDscReplyGiveUp, 1, 0, 1},
    {"TooManyAccepted", "%%Pages: 3\n%%Page: 1 1\n", kDscReplyAccept, 0, 1, 1},
    {"NoPagesAccepted", "%%Pages: 3\n", kDscReplyAccept, 0, 0, 1},
    {"NegativeIgnored", "%%Pages: -1\n", kDscReplyIgnore, 0, -1, 1},
};

INSTANTIATE_TEST_SUITE_P(Finish, PageCount, ::testing::ValuesIn(kPageCounts),
                         [](const auto& info) { return std::string(info.param.name); });

struct EpsCase {
    const char* name;
    std::string body;
    DscReply reply;
    int32_t result;
    int32_t isEps;
    int noBbox;    // message 6
    int tooMany;   // message 7
};

void PrintTo(const EpsCase& c, std::ostream* os) { *os << c.name; }

class EpsChecks : public ::testing::TestWithParam<EpsCase> {};

TEST_P(EpsChecks, AreApplied)
{
    const EpsCase& c = GetParam();
    Session s;
    s.log.defaultReply = c.reply;
    // Some bodies have two pages and no %%Pages, which raises the page count message too. With a
    // reply of giving up it could end finish by itself and hide what the EPS messages do.
    s.log.replies[kDscMessagePagesWrong] = kDscReplyIgnore;
    s.feed(kEpsHeader + c.body);
    EXPECT_EQ(s.finish(), c.result);
    EXPECT_EQ(s->isEps, c.isEps);
    EXPECT_EQ(s.log.count(kDscMessageEpsNoBbox), c.noBbox);
    EXPECT_EQ(s.log.count(kDscMessageEpsPages), c.tooMany);
}

// Ignoring either message clears isEps and accepting keeps it. Giving up keeps it as well and
// skips the later check: NoBoxGivenUp has two pages but raises no message 7, while
// NoBoxAndTwoPagesAccepted raises both. A %%Pages value of 2 is enough for message 7, even with no
// page stored.
const EpsCase kEps[] = {
    {"Good", "%%BoundingBox: 0 0 1 1\n%%Page: 1 1\n", kDscReplyIgnore, 0, 1, 0, 0},
    {"NoBoxIgnored", "%%Page: 1 1\n", kDscReplyIgnore, 1, 0, 1, 0},
    {"NoBoxAccepted", "%%Page: 1 1\n", kDscReplyAccept, 0, 1, 1, 0},
    {"NoBoxGivenUp", "%%Page: 1 1\n%%Page: 2 2\n", kDscReplyGiveUp, 1, 1, 1, 0},
    {"TwoPagesIgnored", "%%BoundingBox: 0 0 1 1\n%%Page: 1 1\n%%Page: 2 2\n", kDscReplyIgnore, 0, 0, 0, 1},
    {"TwoPagesAccepted", "%%BoundingBox: 0 0 1 1\n%%Page: 1 1\n%%Page: 2 2\n", kDscReplyAccept, 0, 1, 0, 1},
    {"TwoPagesGivenUp", "%%BoundingBox: 0 0 1 1\n%%Page: 1 1\n%%Page: 2 2\n", kDscReplyGiveUp, 1, 1, 0, 1},
    {"PagesCommentAboveOne", "%%BoundingBox: 0 0 1 1\n%%Pages: 2\n", kDscReplyIgnore, 0, 0, 0, 1},
    {"NoBoxAndTwoPagesAccepted", "%%Page: 1 1\n%%Page: 2 2\n", kDscReplyAccept, 0, 1, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Finish, EpsChecks, ::testing::ValuesIn(kEps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Finish, NoEpsChecksForPostScript)
{
    Session s;
    s.feed(kHeader + "%%Pages: 2\n%%Page: 1 1\n%%Page: 2 2\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.log.messages.size(), 0u);
}

struct MediaCase {
    const char* name;
    std::string body;
    DscReply reply;
    int32_t result;
    int defaultIndex;  // -1: none
    int raised;
};

void PrintTo(const MediaCase& c, std::ostream* os) { *os << c.name; }

class DefaultMedium : public ::testing::TestWithParam<MediaCase> {};

TEST_P(DefaultMedium, IsChosen)
{
    const MediaCase& c = GetParam();
    Session s;
    s.log.replies[kDscMessageNoMedia] = c.reply;
    s.feed(kHeader + c.body);
    EXPECT_EQ(s.finish(), c.result);
    if (c.defaultIndex < 0)
        EXPECT_EQ(s->defaultMedia, nullptr);
    else
        EXPECT_EQ(s->defaultMedia, s->media[c.defaultIndex]);
    EXPECT_EQ(s.log.count(kDscMessageNoMedia), c.raised);
}

// A gets index 0 and B index 1. This string must stand above kMedia, which copies it: objects in
// one source file are initialised in order of definition.
const std::string kTwoMedia = "%%DocumentMedia: A 1 2 3 () ()\n%%+ B 4 5 6 () ()\n";

// One medium becomes the default without a message. With two, accepting takes index 0, while
// ignoring or giving up leaves none. Naming B in the defaults settles index 1, so finish has
// nothing to ask.
const MediaCase kMedia[] = {
    {"None", "", kDscReplyIgnore, 0, -1, 0},
    {"One", "%%DocumentMedia: A 1 2 3 () ()\n", kDscReplyIgnore, 0, 0, 0},
    {"TwoIgnored", kTwoMedia, kDscReplyIgnore, 0, -1, 1},
    {"TwoAccepted", kTwoMedia, kDscReplyAccept, 0, 0, 1},
    {"TwoGivenUp", kTwoMedia, kDscReplyGiveUp, 1, -1, 1},
    {"TwoWithDefault", kTwoMedia + "%%BeginDefaults\n%%PageMedia: B\n%%EndDefaults\n", kDscReplyIgnore, 0, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Finish, DefaultMedium, ::testing::ValuesIn(kMedia),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Finish, EmptyLabelsGetTheirPosition)
{
    Session s;
    s.feed(kHeader + "%%Pages: 3\n%%Page: () 1\n%%Page: x 2\n%%Page: () 3\n");
    EXPECT_EQ(s.finish(), 0);
    ASSERT_EQ(s->pageCount, 3u);
    EXPECT_STREQ(s->pages[0].label, "1");
    EXPECT_STREQ(s->pages[1].label, "x");
    EXPECT_STREQ(s->pages[2].label, "3");
}

TEST(Finish, GivingUpLeavesLabelsAlone)
{
    Session s;
    // Two pages without %%Pages raise this message. Giving up ends finish before it reaches the
    // labels, so the empty one is not filled in.
    s.log.replies[kDscMessagePagesWrong] = kDscReplyGiveUp;
    s.feed(kHeader + "%%Page: () 1\n%%Page: () 2\n");
    EXPECT_EQ(s.finish(), 1);
    EXPECT_STREQ(s->pages[0].label, "");
}

}  // namespace
}  // namespace vn::test
