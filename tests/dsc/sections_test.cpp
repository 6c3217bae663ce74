// The section state machine: the identifier of every line, where each
// section begins and ends, and how one section hands over to the next.
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vn::test {
namespace {

// Lines with the identifier each one leaves in lastId.
using Lines = std::vector<std::pair<std::string, int32_t>>;

// Joining keeps the lines byte for byte, so an offset found in this text is also the stream offset
// that a session records when the lines are fed.
std::string joined(const Lines& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line.first;
    return text;
}

// The first match wins, so the searched text must not occur earlier: "%%Page: 1" works because the
// "s" keeps "%%Pages: 2" from matching. A failed search is reported but the test goes on, with
// npos cut to 0xFFFFFFFF.
uint32_t at(const std::string& text, const std::string& what)
{
    size_t found = text.find(what);
    EXPECT_NE(found, std::string::npos) << what;
    return uint32_t(found);
}

const Lines kFullDocument = {
    {"%!PS-Adobe-3.0\n", 200},
    {"%%Title: sections\n", 206},
    {"%%Pages: 2\n", 203},
    {"%%BoundingBox: 0 0 100 100\n", 209},
    {"%%BeginPreview: 1 1 1 1\n", 301},
    {"% ff ordinary comments are preview data\n", 0},
    {"%%EndPreview\n", 302},
    {"%%BeginDefaults\n", 401},
    {"%%PageOrientation: Landscape\n", 705},
    {"%%PageBoundingBox: 0 0 50 50\n", 706},
    {"%%EndDefaults\n", 402},
    {"%%BeginProlog\n", 501},
    {"%%BeginProcSet: p\n", 509},
    {"/x 1 def\n", 0},
    {"%%EndProcSet\n", 510},
    {"%%EndProlog\n", 502},
    {"\n", 0},
    {"%%BeginSetup\n", 601},
    {"%%Feature: *Duplex\n", 603},
    {"%%PaperSize: A4\n", 607},
    {"%%EndSetup\n", 602},
    {"%%Page: 1 1\n", 700},
    {"%%BeginPageSetup\n", 702},
    {"%%EndPageSetup\n", 703},
    {"showpage\n", 0},
    {"%%PageTrailer\n", 701},
    {"%%Page: 2 2\n", 700},
    {"%%IncludeFont: Times\n", 707},
    {"%%Whatever\n", 100},
    {"showpage\n", 0},
    {"%%Trailer\n", 800},
    {"%%DocumentNeededFonts: Times\n", 219},
    {"%%EOF\n", 900},
};

// The lines go in one at a time because a longer feed returns just the identifier of its last
// line. They share one session, so a wrong change of section can also fail the lines after it;
// look at the first mismatch.
TEST(Sections, EveryLineLeavesItsIdentifier)
{
    Session s;
    for (const auto& line : kFullDocument)
        EXPECT_EQ(s.feed(line.first), line.second) << line.first;
    EXPECT_EQ(s->section, kDscSectionTrailer);
}

// The ranges are half open and touch each other: the end of a section is the offset where the next
// one begins, so the byte at endProlog already belongs to the setup.
TEST(Sections, BeginsAndEnds)
{
    std::string text = joined(kFullDocument);
    Session s;
    s.feed(text);
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->beginComments, 0u);
    // The document has no %%EndComments, so it is the preview line that ends the header.
    EXPECT_EQ(s->endComments, at(text, "%%BeginPreview"));
    EXPECT_EQ(s->beginPreview, at(text, "%%BeginPreview"));
    EXPECT_EQ(s->endPreview, at(text, "%%BeginDefaults"));
    EXPECT_EQ(s->beginDefaults, at(text, "%%BeginDefaults"));
    EXPECT_EQ(s->endDefaults, at(text, "%%BeginProlog"));
    EXPECT_EQ(s->beginProlog, at(text, "%%BeginProlog"));
    // The blank line before the setup is left to the prolog by the join.
    EXPECT_EQ(s->endProlog, at(text, "%%BeginSetup"));
    EXPECT_EQ(s->beginSetup, at(text, "%%BeginSetup"));
    EXPECT_EQ(s->endSetup, at(text, "%%Page: 1"));
    // This must be fatal, as the checks below index two pages.
    ASSERT_EQ(s->pageCount, 2u);
    EXPECT_EQ(s->pages[0].begin, at(text, "%%Page: 1"));
    EXPECT_EQ(s->pages[0].end, at(text, "%%Page: 2"));
    EXPECT_EQ(s->pages[1].begin, at(text, "%%Page: 2"));
    EXPECT_EQ(s->pages[1].end, at(text, "%%Trailer"));
    EXPECT_EQ(s->beginTrailer, at(text, "%%Trailer"));
    // The "%%EOF" line counts as part of the trailer, which therefore ends one past the last byte.
    EXPECT_EQ(s->endTrailer, text.size());

    EXPECT_EQ(s->pagesValue, 2);
    // There is no %%Orientation in the document; the value comes from %%PageOrientation in the
    // defaults section.
    EXPECT_EQ(s->orientation, kDscLandscape);
    ASSERT_NE(s->pageBbox, nullptr);
    EXPECT_EQ(s->pageBbox->urx, 50);
    // Addresses are compared: the media named by the setup is the entry of the known table itself,
    // not a copy of it.
    EXPECT_EQ(s->defaultMedia, &knownMedia[2]);
    EXPECT_EQ(s->procSetDepth, 0);
    EXPECT_EQ(s.log.messages.size(), 0u);
    // An unknown comment goes to the debug output and raises no message. Lines are counted from 1.
    EXPECT_EQ(s.log.debugOutput(),
              "Unknown in Page section at line 29:\n  %%Whatever\n");
}

// The two header lines take 15 and 11 bytes, so "/x" is at 26: the header ends and the prolog
// begins there. The prolog's end then follows the lines read, up to 44 after "showpage".
TEST(Sections, PostScriptRightAfterTheHeaderOpensTheProlog)
{
    std::string text = "%!PS-Adobe-3.0\n%%Title: x\n/x 1 def\nshowpage\n";
    Session s;
    EXPECT_EQ(s.feed(text), 0);
    EXPECT_EQ(s->endComments, at(text, "/x"));
    EXPECT_EQ(s->beginProlog, at(text, "/x"));
    EXPECT_EQ(s->endProlog, text.size());
    EXPECT_EQ(s->section, kDscSectionProlog);
}

TEST(Sections, ImpliedPrologStartIsAProlog)
{
    Session s;
    s.feed("%!PS-Adobe-3.0\n%%Title: x\n");
    // The line that opens the prolog by itself reports 501, as "%%BeginProlog" would, and not the
    // 0 of ordinary PostScript. It is fed alone because a later line in the same feed would hide
    // this value.
    EXPECT_EQ(s.feed("/x 1 def\n"), 501);
    EXPECT_EQ(s.feed("%%BeginFont: F\n"), 503);
    EXPECT_EQ(s->fontDepth, 1);
}

TEST(Sections, BlankLines)
{
    // A blank line ends the header and is then passed over by the states
    // before the prolog and the setup...
    std::string text = "%!PS-Adobe-3.0\n%%Title: x\n\n%%EndProlog\n\n\n%%BeginSetup\n%%EndSetup\n";
    Session s;
    s.feed(text);
    // The search finds the line end of the title at 25, so adding 1 gives 26, the start of the
    // blank line. The prolog begins only at 27, which leaves that blank line outside both
    // sections.
    EXPECT_EQ(s->endComments, at(text, "\n\n") + 1);
    EXPECT_EQ(s->beginProlog, at(text, "%%EndProlog"));
    // The prolog ends at 39, right after its end comment. The two blank lines that follow belong
    // to neither the prolog nor the setup, which begins at 41.
    EXPECT_EQ(s->endProlog, at(text, "\n\n\n") + 1);
    EXPECT_EQ(s->beginSetup, at(text, "%%BeginSetup"));
    EXPECT_EQ(s->section, kDscSectionPrePage);

    // ...but one that reaches the state before the prolog opens it.
    std::string defaults = "%!PS-Adobe-3.0\n%%BeginDefaults\n%%EndDefaults\n\n%%EndProlog\n";
    Session d;
    d.feed(defaults);
    // Here the header was left through the defaults section, so the blank line at 45 is the first
    // one seen before the prolog and becomes its first byte.
    EXPECT_EQ(d->beginProlog, at(defaults, "\n\n") + 1);
    EXPECT_EQ(d->endProlog, defaults.size());
}

// One line does two jobs: it ends the header and is then read as the first line of the prolog.
// Both offsets are therefore 26, and the depth returns to 0 once the resource is closed.
TEST(Sections, BlockCommentEndsTheHeader)
{
    std::string text = "%!PS-Adobe-3.0\n%%Title: x\n%%BeginResource: procset p\n%%EndResource\n";
    Session s;
    s.feed(text);
    EXPECT_EQ(s->endComments, at(text, "%%BeginResource"));
    EXPECT_EQ(s->beginProlog, at(text, "%%BeginResource"));
    EXPECT_EQ(s->resourceDepth, 0);
    EXPECT_EQ(s->lastId, kDscIdEndResource);
}

TEST(Sections, BeginCommentsDoesNotEndTheHeader)
{
    Session s;
    s.feed("%!PS-Adobe-3.0\n");
    // It gets 100, the same as an unknown comment, and the header stays open, so the %%Pages line
    // after it is still read.
    EXPECT_EQ(s.feed("%%BeginComments\n"), 100);
    EXPECT_EQ(s->section, kDscSectionComments);
    EXPECT_EQ(s.feed("%%Pages: 1\n"), 203);
    EXPECT_EQ(s.feed("%%EndComments\n"), 1);
    EXPECT_EQ(s->pagesValue, 1);
}

TEST(Sections, OrdinaryCommentEndsTheHeader)
{
    // The percent sign is followed by a blank, a tab or a line end in both forms. None of these
    // can start a header comment, so the line is handed to the prolog.
    for (const char* line : {"% x\n", "%\tx\n", "%\n", "%\r\n"}) {
        SCOPED_TRACE(line);
        Session s;
        s.feed(std::string("%!PS-Adobe-3.0\n%%Title: x\n") + line);
        // The header lines take 15 + 11 = 26 bytes, and the ordinary comment starts right after
        // them.
        EXPECT_EQ(s->endComments, 26u);
        EXPECT_EQ(s->section, kDscSectionProlog);
    }
}

TEST(Sections, DocumentWithoutPages)
{
    std::string text = "%!PS-Adobe-3.0\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n%%Trailer\n%%EOF\n";
    Session s;
    s.feed(text);
    EXPECT_EQ(s->beginTrailer, at(text, "%%Trailer"));
    // With no page to end it, the setup runs up to the trailer.
    EXPECT_EQ(s->endSetup, at(text, "%%Trailer"));
    EXPECT_EQ(s->pageCount, 0u);
    EXPECT_EQ(s->section, kDscSectionTrailer);
}

// The flag tells an explicit end from an implied one. A prolog opened by plain PostScript still
// counts as closed when its end comment comes, while a page or a setup that merely follows the
// prolog leaves the flag at 0.
TEST(Sections, OnlyAnEndPrologLineClosesTheProlog)
{
    struct Case {
        const char* text;
        int32_t closed;
    };
    const Case cases[] = {
        {"%!PS-Adobe-3.0\n%%BeginProlog\n/a 1 def\n%%EndProlog\n%%Page: 1 1\n", 1},
        {"%!PS-Adobe-3.0\n/a 1 def\n%%EndProlog\n%%Page: 1 1\n", 1},
        {"%!PS-Adobe-3.0\n%%BeginProlog\n/a 1 def\n%%Page: 1 1\n", 0},
        {"%!PS-Adobe-3.0\n%%BeginProlog\n/a 1 def\n%%BeginSetup\n%%EndSetup\n%%Page: 1 1\n", 0},
        // Inside a page the comment is a stray one.
        {"%!PS-Adobe-3.0\n%%Page: 1 1\n%%EndProlog\n", 0},
    };
    for (const Case& c : cases) {
        Session s;
        s.feed(c.text);
        EXPECT_EQ(s->prologClosed, c.closed) << c.text;
    }
}

TEST(Sections, LinesBeforeTheFirstPageMoveTheSetupEnd)
{
    std::string text = "%!PS-Adobe-3.0\n%%BeginProlog\n%%EndProlog\ngsave\n%%Page: 1 1\n";
    Session s;
    s.feed(text);
    // Without a setup the prolog's end moves to the stray line's start.
    EXPECT_EQ(s->endProlog, at(text, "gsave"));
    ASSERT_EQ(s->pageCount, 1u);
    // The page does not take in the stray line: "gsave" is at 41 and the page begins at 47, so
    // these six bytes are in neither range.
    EXPECT_EQ(s->pages[0].begin, at(text, "%%Page:"));
}

// Once a page is open, "%%EOF" does not switch to the trailer. Compare
// DocumentEndingAtEofWithoutTrailer, where the same line comes before any page and does open it.
TEST(Sections, EofInsideThePages)
{
    std::string text = "%!PS-Adobe-3.0\n%%Page: 1 1\nshowpage\n%%EOF\nmore\n";
    Session s;
    s.feed(text);
    EXPECT_EQ(s->section, kDscSectionPage);
    ASSERT_EQ(s->pageCount, 1u);
    // The lines after "%%EOF" still extend the page.
    EXPECT_EQ(s->pages[0].end, text.size());
    EXPECT_EQ(s->beginTrailer, 0u);
}

TEST(Sections, SectionStartsInsideAPageAreContent)
{
    std::string text = "%!PS-Adobe-3.0\n%%Page: 1 1\n%%BeginProlog\n%%BeginSetup\nx\n";
    Session s;
    s.feed(text);
    EXPECT_EQ(s->section, kDscSectionPage);
    // An offset of 0 means the section was not seen. Inside a page these comments change no
    // section, and their bytes count towards the page.
    EXPECT_EQ(s->beginProlog, 0u);
    EXPECT_EQ(s->beginSetup, 0u);
    EXPECT_EQ(s->pages[0].end, text.size());
}

TEST(Sections, ContinuationOutsideTheHeaderIsUnknown)
{
    Session s;
    s.feed("%!PS-Adobe-3.0\n%%Page: 1 1\n%%PageBoundingBox: 0 0 1 1\n%%+ 2 2 3 3\n");
    // The report reads section, line number and text. In a page the continuation is not joined to
    // the box line before it, unlike the media list in the trailer of the next test.
    EXPECT_EQ(unknownReports(s.log), std::vector<std::string>{"Page|4|%%+ 2 2 3 3\n"});
}

TEST(Sections, TrailerSuppliesDeferredValues)
{
    std::string text =
        "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%BoundingBox: (atend)\n%%Orientation: (atend)\n%%PageOrder: (atend)\n"
        "%%EndProlog\n%%Page: 1 1\n%%Page: 2 2\n%%Trailer\n%%Pages: 2\n%%BoundingBox: 1 2 3 4\n"
        "%%Orientation: Landscape\n%%PageOrder: Descend\n%%DocumentMedia: A 1 2 3 () ()\n%%+ B 4 5 6 () ()\n%%EOF\n";
    Session s;
    s.feed(text);
    EXPECT_EQ(s->pagesValue, 2);
    ASSERT_NE(s->bbox, nullptr);
    EXPECT_EQ(s->bbox->urx, 3);
    EXPECT_EQ(s->orientation, kDscLandscape);
    EXPECT_EQ(s->pageOrder, kDscOrderDescend);
    // The second medium comes from the "%%+" line, so a continuation is accepted after
    // %%DocumentMedia in the trailer.
    EXPECT_EQ(s->mediaCount, 2u);
    // A value deferred with "(atend)" is not a duplicate when the trailer gives it, so nothing is
    // reported. TrailerReplacesHeaderValues shows the other case.
    EXPECT_EQ(s.log.messages.size(), 0u);
}

TEST(Sections, TrailerReplacesHeaderValues)
{
    Session s;
    s.feed("%!PS-Adobe-3.0\n%%Pages: 2\n%%BoundingBox: 1 1 1 1\n%%Page: 1 1\n%%Trailer\n%%Pages: 3\n"
           "%%BoundingBox: 5 6 7 8\n%%Orientation: Portrait\n");
    EXPECT_EQ(s->pagesValue, 3);
    ASSERT_NE(s->bbox, nullptr);
    EXPECT_EQ(s->bbox->llx, 5);
    EXPECT_EQ(s->orientation, kDscPortrait);
    // Only the page count and the box were set twice. The orientation had no header value, so it
    // adds no third message.
    EXPECT_EQ(s.log.count(kDscMessageDuplicateTrailer), 2);
}

TEST(Sections, MalformedTrailerBoxLeavesNone)
{
    Session s;
    s.feed("%!PS-Adobe-3.0\n%%BoundingBox: 1 1 1 1\n%%Trailer\n%%BoundingBox: 5 6\n");
    // The header's box is dropped before the new one is read, so a malformed line does not bring 1
    // 1 1 1 back. Both the duplicate and the bad format are reported.
    EXPECT_EQ(s->bbox, nullptr);
    EXPECT_EQ(s.log.count(kDscMessageDuplicateTrailer), 1);
    EXPECT_EQ(s.log.count(kDscMessageBboxMalformed), 1);
}

TEST(Sections, SecondTrailerLineMovesTheTrailerStart)
{
    std::string text = "%!PS-Adobe-3.0\n%%Trailer\nx\n%%Trailer\n%%EOF\n";
    Session s;
    s.feed(text);
    // The longer search text skips the first trailer line at 15 and finds the second at 27.
    EXPECT_EQ(s->beginTrailer, at(text, "%%Trailer\n%%EOF"));
    EXPECT_EQ(s->endTrailer, text.size());
}

TEST(Sections, DocumentEndingAtEofWithoutTrailer)
{
    std::string text = "%!PS-Adobe-3.0\n%%BeginProlog\n%%EndProlog\n%%EOF\n";
    Session s;
    s.feed(text);
    // The "%%EOF" line is itself the first line of the trailer, at offset 41.
    EXPECT_EQ(s->beginTrailer, at(text, "%%EOF"));
    EXPECT_EQ(s->section, kDscSectionTrailer);
    EXPECT_EQ(s->lastId, kDscIdEof);
}

}  // namespace
}  // namespace vn::test
