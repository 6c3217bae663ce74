// The parsers of value-bearing comments: value positions, "(atend)",
// repeated comments, and each comment's own rules.
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace vn::test {
namespace {

const std::string kHeader = "%!PS-Adobe-3.0\n";

using Reports = std::vector<std::string>;

// Counts of the messages a case raises, by code.
struct Raised {
    int32_t code;
    int count;
};

// One row of the table: the comment lines to feed, one integer field of the record to look at, and
// everything the scanner may report on the way. The pointer to member lets the same test body
// check fields as different as the page count and the orientation.
struct NumberCase {
    const char* name;
    std::string body;
    int32_t DscScanner::*field;
    int32_t value;
    // Must be complete, because the test also compares the sum of these counts with the number of
    // all messages seen. An empty list therefore demands silence from the error hook.
    std::vector<Raised> raised;
    int unknown;  // unknown-line reports
};

// GoogleTest finds this overload by the type of its argument and prints the case name on failure,
// instead of a dump of the bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberComment : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberComment, IsParsed)
{
    const NumberCase& c = GetParam();
    Session s;
    // The input is fed but not finished, so a value must be in its field as soon as its complete
    // line has been fed.
    s.feed(kHeader + c.body);
    // Session overloads the arrow but not the pointer-to-member operator, so the raw record is
    // fetched with get() first.
    EXPECT_EQ(s.get()->*c.field, c.value);
    int total = 0;
    for (const Raised& r : c.raised) {
        EXPECT_EQ(s.log.count(r.code), r.count) << "message " << r.code;
        total += r.count;
    }
    // The loop checks just the listed codes; this total catches a message with a code that the row
    // does not mention.
    EXPECT_EQ(int(s.log.messages.size()), total);
    EXPECT_EQ(int(unknownReports(s.log).size()), c.unknown);
}

// Shows which kind of complaint each bad value gets. A %%Pages value that is missing or no number
// raises a message, while an unrecognised word such as Sideways or Seascape ends in an
// unknown-line report. Of repeated comments the first is kept: pages 3, then 4, leaves 3 with one
// duplicate message. A deferred value leaves the field at 0, so a %%+ line can still fill it:
// "(atend)" followed by "%%+ 6" gives 6 and no duplicate message. A second number after %%Pages
// sets the order for -1, 0 and 1, but not over an earlier %%PageOrder.
const NumberCase kNumbers[] = {
    {"Pages", "%%Pages: 5\n", &DscScanner::pagesValue, 5, {}, 0},
    {"PagesWithoutBlank", "%%Pages:12\n", &DscScanner::pagesValue, 12, {}, 0},
    {"PagesDeferred", "%%Pages: (atend)\n", &DscScanner::pagesValue, 0, {}, 0},
    {"PagesBareAtend", "%%Pages: atend\n", &DscScanner::pagesValue, 0, {{kDscMessageAtend, 1}}, 0},
    {"PagesMissing", "%%Pages:\n", &DscScanner::pagesValue, 0, {{kDscMessageValueMissing, 1}}, 0},
    {"PagesOnlyBlanks", "%%Pages:   \n", &DscScanner::pagesValue, 0, {{kDscMessageValueMissing, 1}}, 0},
    {"PagesNotANumber", "%%Pages: many\n", &DscScanner::pagesValue, 0, {{kDscMessageValueMissing, 1}}, 0},
    {"PagesRepeated", "%%Pages: 3\n%%Pages: 4\n", &DscScanner::pagesValue, 3, {{kDscMessageDuplicateComment, 1}}, 0},
    {"PagesContinued", "%%Pages: (atend)\n%%+ 6\n", &DscScanner::pagesValue, 6, {}, 0},
    {"OldOrderDescend", "%%Pages: 5 -1\n", &DscScanner::pageOrder, kDscOrderDescend, {}, 0},
    {"OldOrderSpecial", "%%Pages: 5 0\n", &DscScanner::pageOrder, kDscOrderSpecial, {}, 0},
    {"OldOrderAscend", "%%Pages: 5 1\n", &DscScanner::pageOrder, kDscOrderAscend, {}, 0},
    {"OldOrderOther", "%%Pages: 5 2\n", &DscScanner::pageOrder, 0, {}, 0},
    {"OldOrderAfterPageOrder", "%%PageOrder: Ascend\n%%Pages: 5 -1\n", &DscScanner::pageOrder, kDscOrderAscend, {}, 0},
    {"PageOrderAscend", "%%PageOrder: Ascend\n", &DscScanner::pageOrder, kDscOrderAscend, {}, 0},
    {"PageOrderDescend", "%%PageOrder: Descend\n", &DscScanner::pageOrder, kDscOrderDescend, {}, 0},
    {"PageOrderSpecial", "%%PageOrder:  Special\n", &DscScanner::pageOrder, kDscOrderSpecial, {}, 0},
    // The value is read one character beyond the colon.
    {"PageOrderRightAfterColon", "%%PageOrder:Ascend\n", &DscScanner::pageOrder, 0, {}, 1},
    {"PageOrderAtendRightAfterColon", "%%PageOrder:(atend)\n", &DscScanner::pageOrder, 0, {{kDscMessageAtend, 1}}, 0},
    {"PageOrderDeferred", "%%PageOrder: (atend)\n", &DscScanner::pageOrder, 0, {}, 0},
    {"PageOrderUnknown", "%%PageOrder: Sideways\n", &DscScanner::pageOrder, 0, {}, 1},
    {"PageOrderRepeated", "%%PageOrder: Special\n%%PageOrder: Ascend\n", &DscScanner::pageOrder, kDscOrderSpecial,
     {{kDscMessageDuplicateComment, 1}}, 0},
    {"Portrait", "%%Orientation: Portrait\n", &DscScanner::orientation, kDscPortrait, {}, 0},
    {"Landscape", "%%Orientation:Landscape\n", &DscScanner::orientation, kDscLandscape, {}, 0},
    {"OrientationUnknown", "%%Orientation: Seascape\n", &DscScanner::orientation, 0, {}, 1},
    {"OrientationDeferred", "%%Orientation: (atend)\n", &DscScanner::orientation, 0, {}, 0},
    {"OrientationRepeated", "%%Orientation: Landscape\n%%Orientation: Portrait\n", &DscScanner::orientation,
     kDscLandscape, {{kDscMessageDuplicateComment, 1}}, 0},
    {"LanguageLevel2", "%%LanguageLevel: 2\n", &DscScanner::languageLevel, 2, {}, 0},
    {"LanguageLevel3", "%%LanguageLevel:3\n", &DscScanner::languageLevel, 3, {}, 0},
    {"LanguageLevel4", "%%LanguageLevel: 4\n", &DscScanner::languageLevel, 0, {}, 1},
    {"LanguageLevelMissing", "%%LanguageLevel: x\n", &DscScanner::languageLevel, 0, {}, 1},
    {"Clean7Bit", "%%DocumentData:Clean7Bit\n", &DscScanner::documentData, kDscDataClean7Bit, {}, 0},
    {"Clean8Bit", "%%DocumentData:Clean8Bit\n", &DscScanner::documentData, kDscDataClean8Bit, {}, 0},
    {"Binary", "%%DocumentData:Binary\n", &DscScanner::documentData, kDscDataBinary, {}, 0},
    // The word must follow the colon directly.
    {"DataAfterBlank", "%%DocumentData: Clean7Bit\n", &DscScanner::documentData, 0, {}, 1},
    {"DataContinued", "%%DocumentData:x\n%%+Binary\n", &DscScanner::documentData, kDscDataBinary, {}, 1},
};

// The name of the row becomes the end of the test's name, so names must be unique in the table and
// hold just letters, digits or underscores; GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(Header, NumberComment, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

// As for the number cases, raised lists every message expected. The box is compared when present
// is true and ignored otherwise, so rows without a box leave it empty.
struct BoxCase {
    const char* name;
    std::string body;
    bool present;
    DscBox box;
    std::vector<Raised> raised;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class BoxComment : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxComment, IsParsed)
{
    const BoxCase& c = GetParam();
    Session s;
    s.feed(kHeader + c.body);
    if (!c.present) {
        EXPECT_EQ(s->bbox, nullptr);
    } else {
        // Ends the test when there is no box, as the next lines read through the pointer. The
        // message counts further down are then not checked either.
        ASSERT_NE(s->bbox, nullptr);
        EXPECT_EQ(s->bbox->llx, c.box.llx);
        EXPECT_EQ(s->bbox->lly, c.box.lly);
        EXPECT_EQ(s->bbox->urx, c.box.urx);
        EXPECT_EQ(s->bbox->ury, c.box.ury);
    }
    int total = 0;
    for (const Raised& r : c.raised) {
        EXPECT_EQ(s.log.count(r.code), r.count) << "message " << r.code;
        total += r.count;
    }
    EXPECT_EQ(int(s.log.messages.size()), total);
}

// The corners are converted differently: the lower left is cut toward zero, the upper right is
// rounded to the nearest integer with a half going down here. So 612.5 becomes 612, 792.7 becomes
// 793, 100.51 becomes 101, and -10.7 becomes -10. Numbers beyond the 32-bit range stop at its
// limits, even 1e400, which no double can hold. A second %%BoundingBox loses to the first, but
// %%HiResBoundingBox and %%CropBox replace a box already there, and a malformed high-resolution
// box removes it.
const BoxCase kBoxes[] = {
    {"Rounded", "%%BoundingBox: 0 0 612.5 792.7\n", true, {0, 0, 612, 793}, {}},
    {"NegativeCutTowardZero", "%%BoundingBox: -10.7 -0.5 100 100.51\n", true, {-10, 0, 100, 101}, {}},
    {"WithoutBlank", "%%BoundingBox:1 2 3 4\n", true, {1, 2, 3, 4}, {}},
    {"Exponent", "%%BoundingBox: 0 0 6.12e2 7.92E+2\n", true, {0, 0, 612, 792}, {}},
    {"Huge", "%%BoundingBox: -1e30 0 1e30 1e400\n", true, {INT32_MIN, 0, INT32_MAX, INT32_MAX}, {}},
    {"RepeatKeepsFirst", "%%BoundingBox: 1 2 3 4\n%%BoundingBox: 5 6 7 8\n", true, {1, 2, 3, 4},
     {{kDscMessageDuplicateComment, 1}}},
    {"HiResReplaces", "%%BoundingBox: 1 2 3 4\n%%HiResBoundingBox: 1.1 2.2 3.7 4.4\n", true, {1, 2, 4, 4}, {}},
    {"CropBoxReplaces", "%%BoundingBox: 1 2 3 4\n%%CropBox: 10 20 30 40\n", true, {10, 20, 30, 40}, {}},
    {"BoxAfterHiResIsARepeat", "%%HiResBoundingBox: 1 2 3 4\n%%BoundingBox: 5 6 7 8\n", true, {1, 2, 3, 4},
     {{kDscMessageDuplicateComment, 1}}},
    {"Deferred", "%%BoundingBox: (atend)\n", false, {}, {}},
    {"BareAtend", "%%BoundingBox: atend\n", false, {}, {{kDscMessageAtend, 1}}},
    {"ThreeNumbers", "%%BoundingBox: 1 2 3\n", false, {}, {{kDscMessageBboxMalformed, 1}}},
    {"Empty", "%%BoundingBox:\n", false, {}, {{kDscMessageBboxMalformed, 1}}},
    {"MalformedHiResLeavesNoBox", "%%BoundingBox: 1 2 3 4\n%%HiResBoundingBox: x\n", false, {},
     {{kDscMessageBboxMalformed, 1}}},
    {"Continued", "%%BoundingBox: (atend)\n%%+ 1 2 3 4\n", true, {1, 2, 3, 4}, {}},
};

INSTANTIATE_TEST_SUITE_P(Header, BoxComment, ::testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

// Blanks and tabs before the text are skipped, but blanks after it belong to the value: the title
// keeps its last two, while the CR LF behind them is removed. Parentheses inside the text stay as
// they are.
TEST(TextComments, TakeTheRestOfTheLine)
{
    Session s;
    s.feed(kHeader + "%%Title:   My (first) doc  \r\n%%Creator:me\n%%CreationDate: today\n%%For: \tyou\n");
    EXPECT_STREQ(s->title, "My (first) doc  ");
    EXPECT_STREQ(s->creator, "me");
    EXPECT_STREQ(s->creationDate, "today");
    EXPECT_STREQ(s->forWhom, "you");
    EXPECT_EQ(s.log.messages.size(), 0u);
}

// Unlike the page count or the bounding box, a repeated text comment wins over the earlier one and
// raises no duplicate message. The third title has no text and leaves an empty string, not a null
// pointer.
TEST(TextComments, LaterOneReplaces)
{
    Session s;
    s.feed(kHeader + "%%Title: one\n%%Title: two\n%%Title:\n%%Creator: c\n");
    EXPECT_STREQ(s->title, "");
    EXPECT_EQ(s.log.messages.size(), 0u);
}

// The pieces are joined by one blank, however many blanks follow the plus signs: "x" and "   y z"
// give "x y z". A continuation without text adds nothing, so the title does not end in a blank.
TEST(TextComments, ContinuationAppends)
{
    Session s;
    s.feed(kHeader + "%%Title: A long\n%%+ title\n%%+\n%%Creator: x\n%%+   y z\r\n");
    EXPECT_STREQ(s->title, "A long title");
    EXPECT_STREQ(s->creator, "x y z");
}

// A text has to fit in one pool block together with its terminating null, hence the block size
// minus 1. The cut must not spoil what follows: the creator is stored whole and can still grow.
TEST(TextComments, OverlongTextIsCut)
{
    Session s;
    s.feed(kHeader + "%%Title: " + std::string(6000, 't') + "\n%%Creator: c\n");
    ASSERT_NE(s->title, nullptr);
    EXPECT_EQ(std::strlen(s->title), kDscPoolBlockSize - 1);
    EXPECT_STREQ(s->creator, "c");
    // This continuation arrives in a feed of its own, so the scanner has to remember between feeds
    // that the creator was the last comment.
    s.feed("%%+ " + std::string(100, 'u') + "\n");
    EXPECT_STREQ(s->creator, ("c " + std::string(100, 'u')).c_str());
}

// A null argument demands a null field, which is different from "", the result of an empty pair of
// parentheses. The floats are compared exactly, so callers should expect values that a float holds
// exactly, such as 90.5 or 1000.5. A failed ASSERT leaves this helper only, and the calling test
// goes on.
void expectMedium(const DscMedia* m, const char* name, float width, float height, float weight, const char* colour,
                  const char* type)
{
    ASSERT_NE(m, nullptr);
    if (name) {
        ASSERT_NE(m->name, nullptr);
        EXPECT_STREQ(m->name, name);
    } else {
        EXPECT_EQ(m->name, nullptr);
    }
    EXPECT_EQ(m->width, width);
    EXPECT_EQ(m->height, height);
    EXPECT_EQ(m->weight, weight);
    if (colour) {
        ASSERT_NE(m->colour, nullptr);
        EXPECT_STREQ(m->colour, colour);
    } else {
        EXPECT_EQ(m->colour, nullptr);
    }
    if (type) {
        ASSERT_NE(m->type, nullptr);
        EXPECT_STREQ(m->type, type);
    } else {
        EXPECT_EQ(m->type, nullptr);
    }
    EXPECT_EQ(m->mediaBox, nullptr);
}

// Parentheses allow blanks within a name or a colour, and "()" counts as a value that is present
// but empty. The continuation line adds a second medium and does not alter the first.
TEST(DocumentMedia, AddsMedia)
{
    Session s;
    s.feed(kHeader + "%%DocumentMedia: A4 595 842 80 white plain\n%%+ (Big Sheet) 1000.5 2000 90 (light blue) ()\n");
    ASSERT_EQ(s->mediaCount, 2u);
    expectMedium(s->media[0], "A4", 595, 842, 80, "white", "plain");
    expectMedium(s->media[1], "Big Sheet", 1000.5f, 2000, 90, "light blue", "");
    EXPECT_EQ(unknownReports(s.log).size(), 0u);
}

// A medium needs all six values. Three lines are fed but two reports are expected, because a
// comment holding nothing but blanks is passed over in silence.
TEST(DocumentMedia, IncompleteLinesAddNothing)
{
    Session s;
    // Two numbers only; and a colour ending the line leaves no type.
    s.feed(kHeader + "%%DocumentMedia: A4 595 842\n%%DocumentMedia: A4 595 842 80 white\n%%DocumentMedia:  \t\n");
    EXPECT_EQ(s->mediaCount, 0u);
    EXPECT_EQ(unknownReports(s.log).size(), 2u);
}

// No comment here chooses a default, so the only medium of the document is taken; the test looks
// after finish, when the whole input is known.
TEST(DocumentMedia, OneMediumBecomesTheDefault)
{
    Session s;
    s.feed(kHeader + "%%DocumentMedia: Letter 612 792 0 () ()\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->defaultMedia, s->media[0]);
}

// Names are looked up without regard to case, but the medium keeps the spelling of the document:
// a4 gets the size of A4 and stays "a4". A name that is not in the table, such as foo, gets 595 by
// 842. The weight of 80 does not come from the table, whose weights are 0.
TEST(PaperLists, SizesMakeMedia)
{
    Session s;
    s.feed(kHeader + "%%DocumentPaperSizes: a4 Letter foo\n");
    ASSERT_EQ(s->mediaCount, 3u);
    expectMedium(s->media[0], "a4", 595, 842, 80, nullptr, nullptr);
    expectMedium(s->media[1], "Letter", 612, 792, 80, nullptr, nullptr);
    expectMedium(s->media[2], "foo", 595, 842, 80, nullptr, nullptr);
}

// Every list starts at the first medium and adds media when it has more values than there are.
// Legal overwrites the name and size of X, and red its empty colour; "holes" is the second form
// and creates a second medium, and the third weight creates a third. Media made this way have no
// name and start at 595 by 842.
TEST(PaperLists, ValuesApplyToMediaInTurn)
{
    Session s;
    s.feed(kHeader +
           "%%DocumentMedia: X 1 2 3 () ()\n"
           "%%DocumentPaperSizes: Legal\n"
           "%%DocumentPaperForms: plain holes\n"
           "%%DocumentPaperColors: red\n"
           "%%DocumentPaperWeights: 75 90.5 100\n");
    ASSERT_EQ(s->mediaCount, 3u);
    expectMedium(s->media[0], "Legal", 612, 1008, 75, "red", "plain");
    expectMedium(s->media[1], nullptr, 595, 842, 90.5f, nullptr, "holes");
    expectMedium(s->media[2], nullptr, 595, 842, 100, nullptr, nullptr);
}

// The continuation is not appended to the list: a3 overwrites the medium that a4 had made, and b5
// adds the second.
TEST(PaperLists, ContinuationStartsAgainAtTheFirstMedium)
{
    Session s;
    s.feed(kHeader + "%%DocumentPaperSizes: a4\n%%+ a3 b5\n");
    ASSERT_EQ(s->mediaCount, 2u);
    expectMedium(s->media[0], "a3", 842, 1190, 80, nullptr, nullptr);
    expectMedium(s->media[1], "b5", 501, 709, 80, nullptr, nullptr);
}

// Pins the content and the order of the table. Its end is marked by an entry with a null name,
// which the loops over it rely on.
TEST(KnownMedia, TableAndLookup)
{
    const char* names[] = {"11x17", "A3", "A4", "A5", "B4", "B5", "Ledger", "Legal", "Letter", "Note"};
    // Width and height for the name at the same index above; the two arrays must be kept in step.
    const float sizes[][2] = {{792, 1224}, {842, 1190}, {595, 842}, {421, 595}, {709, 1002},
                              {501, 709},  {1224, 792}, {612, 1008}, {612, 792}, {612, 792}};
    int i = 0;
    for (; knownMedia[i].name; ++i) {
        // Stops the test before a longer table could make it read past the end of the two arrays.
        ASSERT_LT(i, 10);
        EXPECT_STREQ(knownMedia[i].name, names[i]);
        EXPECT_EQ(knownMedia[i].width, sizes[i][0]);
        EXPECT_EQ(knownMedia[i].height, sizes[i][1]);
        EXPECT_EQ(knownMedia[i].weight, 0);
        EXPECT_EQ(knownMedia[i].colour, nullptr);
    }
    // Catches a table that ends too early, which the loop alone would accept.
    EXPECT_EQ(i, 10);
}

// A document that reaches its setup and first page.
std::string withPage(const std::string& header, const std::string& defaults, const std::string& setup,
                     const std::string& page)
{
    // Prolog and setup are opened and closed even when empty, so the page comment comes after a
    // complete setup. The page text comes last and may open further pages itself.
    return kHeader + header + defaults + "%%BeginProlog\n%%EndProlog\n%%BeginSetup\n" + setup +
           "%%EndSetup\n%%Page: 1 1\n" + page;
}

// The name is matched without regard to case, as "fancy" finds Fancy. Comparing addresses shows
// that the default and the page point to the document's own media and not to copies. In the
// defaults section the comment sets the default medium, within a page that of the page.
TEST(MediumReferences, PageMediaNamesADocumentMedium)
{
    Session s;
    s.feed(withPage("%%DocumentMedia: Plain 612 792 0 () ()\n%%DocumentMedia: Fancy 595 842 0 () ()\n",
                    "%%BeginDefaults\n%%PageMedia: fancy\n%%EndDefaults\n", "", "%%PageMedia: Plain\n"));
    ASSERT_EQ(s->mediaCount, 2u);
    EXPECT_EQ(s->defaultMedia, s->media[1]);
    ASSERT_EQ(s->pageCount, 1u);
    EXPECT_EQ(s->pages[0].media, s->media[0]);
    EXPECT_EQ(unknownReports(s.log).size(), 0u);
}

// A4 is in the table of known media, but %%PageMedia accepts only media the document has declared,
// so the default stays Plain and the line is reported.
TEST(MediumReferences, UnknownNameKeepsTheTarget)
{
    Session s;
    s.feed(withPage("%%DocumentMedia: Plain 612 792 0 () ()\n",
                    "%%BeginDefaults\n%%PageMedia: Plain\n%%PageMedia: A4\n%%EndDefaults\n", "", ""));
    EXPECT_EQ(s->defaultMedia, s->media[0]);
    Reports reports = unknownReports(s.log);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Defaults|5|%%PageMedia: A4\n");
}

// The document's media are searched before the table, ignoring case in both. In the setup, a4 is
// not declared and the default becomes the table's own entry, at index 2; on the first page MINE
// finds the declared medium. Tabloid is in neither, so page 2 keeps no medium and gives the single
// report.
TEST(MediumReferences, PaperSizeFallsBackOnKnownMedia)
{
    Session s;
    s.feed(withPage("%%DocumentMedia: Mine 100 200 0 () ()\n", "", "%%PaperSize: a4\n",
                    "%%PaperSize: MINE\n%%Page: 2 2\n%%PaperSize: Tabloid\n"));
    ASSERT_NE(s->defaultMedia, nullptr);
    EXPECT_STREQ(s->defaultMedia->name, "A4");
    EXPECT_EQ(s->defaultMedia, &knownMedia[2]);
    ASSERT_EQ(s->pageCount, 2u);
    EXPECT_EQ(s->pages[0].media, s->media[0]);
    EXPECT_EQ(s->pages[1].media, nullptr);
    EXPECT_EQ(unknownReports(s.log).size(), 1u);
}

// The same comment fills the matrix of the document in the defaults section and that of the
// current page after %%Page. The three numbers on page 1 leave no partly filled matrix, only a
// report, and do not disturb page 2.
TEST(ViewMatrix, FourNumbersOrNone)
{
    Session s;
    s.feed(withPage("", "%%BeginDefaults\n%%ViewingOrientation: 0 1 -1 0.5\n%%EndDefaults\n", "",
                    "%%ViewingOrientation: 1 0 0\n%%Page: 2 2\n%%ViewingOrientation: 2 0 0 2\n"));
    ASSERT_NE(s->viewMatrix, nullptr);
    EXPECT_EQ(s->viewMatrix->xx, 0);
    EXPECT_EQ(s->viewMatrix->xy, 1);
    EXPECT_EQ(s->viewMatrix->yx, -1);
    EXPECT_EQ(s->viewMatrix->yy, 0.5f);
    ASSERT_EQ(s->pageCount, 2u);
    EXPECT_EQ(s->pages[0].viewMatrix, nullptr);
    ASSERT_NE(s->pages[1].viewMatrix, nullptr);
    EXPECT_EQ(s->pages[1].viewMatrix->yy, 2);
    EXPECT_EQ(unknownReports(s.log).size(), 1u);
}

// A bad matrix takes away the good one before it, whereas a medium name that is not found leaves
// its target alone.
TEST(ViewMatrix, MalformedRepeatClearsTheMatrix)
{
    Session s;
    s.feed(withPage("", "%%BeginDefaults\n%%ViewingOrientation: 1 0 0 1\n%%ViewingOrientation: x\n%%EndDefaults\n",
                    "", ""));
    EXPECT_EQ(s->viewMatrix, nullptr);
}

// labels and ordinals describe the pages left at the end and must have the same length, because
// the test walks both with one index.
struct PageCase {
    const char* name;
    std::string pages;
    DscReply reply;
    std::vector<std::string> labels;
    std::vector<int32_t> ordinals;
    int misnumbered;  // message 4
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageComment : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageComment, AddsPages)
{
    const PageCase& c = GetParam();
    Session s;
    // Set before the feed, since the scanner asks the hook while it reads the page comment and
    // acts on the answer at once.
    s.log.replies[kDscMessagePageOrdinal] = c.reply;
    s.feed(kHeader + c.pages);
    // Guards the loop: with fewer pages than expected it would read beyond them.
    ASSERT_EQ(s->pageCount, c.labels.size());
    for (size_t i = 0; i < c.labels.size(); ++i) {
        EXPECT_STREQ(s->pages[i].label, c.labels[i].c_str());
        EXPECT_EQ(s->pages[i].ordinal, c.ordinals[i]);
    }
    EXPECT_EQ(s.log.count(kDscMessagePageOrdinal), c.misnumbered);
}

// With the reply Ignore a page whose ordinal is out of sequence is still added; with Accept it is
// left out. In OrdinalSkipsAccepted page 3 after page 1 is dropped with one message, and page 2
// then follows page 1 correctly, so there is no second message. An ordinal too large for 32 bits
// stops at INT32_MAX.
const PageCase kPages[] = {
    {"InSequence", "%%Page: 1 1\n%%Page: 2 2\n%%Page: 3 3\n", kDscReplyIgnore, {"1", "2", "3"}, {1, 2, 3}, 0},
    {"Labels", "%%Page: (i) 1\n%%Page: ii 2\n%%Page: (chapter 3) 3\n", kDscReplyIgnore, {"i", "ii", "chapter 3"},
     {1, 2, 3}, 0},
    {"OrdinalSkipsKept", "%%Page: 1 1\n%%Page: 3 3\n", kDscReplyIgnore, {"1", "3"}, {1, 3}, 1},
    {"OrdinalSkipsAccepted", "%%Page: 1 1\n%%Page: 3 3\n%%Page: 2 2\n", kDscReplyAccept, {"1", "2"}, {1, 2}, 1},
    {"EmptyLabelKept", "%%Page:\n", kDscReplyIgnore, {""}, {0}, 1},
    {"OrdinalZero", "%%Page: 1 0\n", kDscReplyIgnore, {"1"}, {0}, 1},
    {"NoOrdinal", "%%Page: 7\n", kDscReplyAccept, {}, {}, 1},
    {"HugeOrdinal", "%%Page: a 2147483647\n%%Page: b 99999999999\n", kDscReplyIgnore, {"a", "b"},
     {INT32_MAX, INT32_MAX}, 1},
};

INSTANTIATE_TEST_SUITE_P(Pages, PageComment, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty label stays empty during scanning, as the case EmptyLabelKept shows, and finish
// replaces it with a number. Labels that have text are not touched.
TEST(PageComment, EmptyLabelsAreNumberedAtFinish)
{
    Session s;
    s.feed(kHeader + "%%Page: a 1\n%%Page: () 2\n");
    EXPECT_EQ(s.finish(), 0);
    ASSERT_EQ(s->pageCount, 2u);
    EXPECT_STREQ(s->pages[0].label, "a");
    EXPECT_STREQ(s->pages[1].label, "2");
}

// Each of these comments belongs to the page opened last, so the second page does not change the
// first, and the document's own orientation stays 0. The page box is rounded like that of the
// document: 10.6 becomes 11.
TEST(PageComment, PageCommentsFillTheLastPage)
{
    Session s;
    s.feed(kHeader +
           "%%Page: 1 1\n%%PageOrientation: Landscape\n%%PageBoundingBox: 0 0 10.6 20\n"
           "%%Page: 2 2\n%%PageOrientation: Portrait\n%%PageBoundingBox: (atend)\n");
    ASSERT_EQ(s->pageCount, 2u);
    EXPECT_EQ(s->pages[0].orientation, kDscLandscape);
    ASSERT_NE(s->pages[0].bbox, nullptr);
    EXPECT_EQ(s->pages[0].bbox->urx, 11);
    EXPECT_EQ(s->pages[1].orientation, kDscPortrait);
    EXPECT_EQ(s->pages[1].bbox, nullptr);
    EXPECT_EQ(s->orientation, 0);
}

// The first box of a page is kept and the repeat raises a message, the same rule as for
// %%BoundingBox.
TEST(PageComment, PageBoundingBoxTwiceInAPage)
{
    Session s;
    s.feed(kHeader + "%%Page: 1 1\n%%PageBoundingBox: 0 0 1 1\n%%PageBoundingBox: 0 0 2 2\n");
    ASSERT_NE(s->pages[0].bbox, nullptr);
    EXPECT_EQ(s->pages[0].bbox->urx, 1);
    EXPECT_EQ(s.log.count(kDscMessageDuplicateComment), 1);
}

}  // namespace
}  // namespace vn::test
