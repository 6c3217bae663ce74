/*
 * Small PDFs are put together as text, written to a temporary folder and opened, and the resulting
 * document is inspected: its page tree, the attributes its pages inherit, and its cross-reference
 * table. treePdf and onePage build the usual layout of catalog, root node and further objects, so
 * a test states just the part it varies. box and test::describe turn parsed values into strings
 * for comparison. Many tests run a table of cases in which refusing the document is as much an
 * expected result as opening it.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "pdf/current_xref.h"
#include "pdf/document_catalog.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/xref_table.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"

namespace vn {
namespace {

using test::OpenedDocument;
using test::simplePdf;

// Needs four doubles. %g drops trailing zeros, so 612.0 reads "612" and 100.5 stays "100.5", and
// the buffer has room for four numbers of the longest form.
std::string box(const double* b)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g %g", b[0], b[1], b[2], b[3]);
    return text;
}

// A catalog (1), a root node (2) and the given further objects from 3 on.
std::string treePdf(const std::string& root, const std::vector<std::string>& rest)
{
    // Position decides the object number: the root is 2 and rest[i] is i + 3. The references
    // inside the texts count on this, so inserting an object means renumbering those after it.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", root};
    bodies.insert(bodies.end(), rest.begin(), rest.end());
    return simplePdf(bodies);
}

// Objects 4, 5 and 6 are the pages 1, 2 and 3, in the order in which the walk meets them; object 3
// is a node between the root and the first two.
TEST(PdfDocument, PagesInheritFromTheNearestNode)
{
    test::TempDir dir;
    std::string path = dir.write("tree.pdf", treePdf(
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox [0 0 500 700] /Rotate 90 "
        "/Resources << /ProcSet [/PDF] >> /CropBox [1 2 3 4] >>",
        {
            "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 400] "
            "/Resources 7 0 R >>",
            "<< /Type /Page /Parent 3 0 R >>",
            "<< /Type /Page /Parent 3 0 R /Rotate 180 /CropBox [10 20 110 220] /MediaBox [0 0 100.5 200.25] >>",
            "<< /Type /Page /Parent 2 0 R /Resources << /Font << >> >> >>",
            "<< /XObject << >> >>",
        }));
    OpenedDocument document(path);
    ASSERT_TRUE(document->ok);
    ASSERT_EQ(document->pageCount(), 3);

    // This page has no entries of its own. MediaBox and Resources come from node 3, which hides
    // those of the root, while CropBox and Rotate come from the root because node 3 lacks them.
    const PageAttributes& first = document->page(1)->attributes;
    EXPECT_EQ(box(first.mediaBox), "0 0 300 400");
    EXPECT_EQ(box(first.cropBox), "1 2 3 4");
    EXPECT_EQ(first.rotate, 90);
    EXPECT_EQ(test::describe(first.resources), "<</XObject <<>>>>");

    const PageAttributes& second = document->page(2)->attributes;
    EXPECT_EQ(box(second.mediaBox), "0 0 100.5 200.25");
    EXPECT_EQ(box(second.cropBox), "10 20 110 220");
    EXPECT_EQ(second.rotate, 180);

    // Resources are replaced as a whole and not merged: the page's own dictionary holds Font, and
    // the root's ProcSet does not appear beside it.
    const PageAttributes& third = document->page(3)->attributes;
    EXPECT_EQ(box(third.mediaBox), "0 0 500 700");
    EXPECT_EQ(test::describe(third.resources), "<</Font <<>>>>");
    EXPECT_EQ(document->page(3)->number, 3);
    // Page numbers start at 1, and a number outside 1 to pageCount gives null.
    EXPECT_EQ(document->page(0), nullptr);
    EXPECT_EQ(document->page(4), nullptr);
}

TEST(PdfDocument, RotationIsBroughtInto0To359)
{
    struct Case {
        const char* rotate;
        int32_t expected;
    };
    // Whole turns are removed and a negative rest gets 360 added: 2147483647 leaves 127, and
    // -2147483647 leaves -127, which becomes 233. 45 stays as it is, so there is no rounding to
    // quarter turns. A real or a name counts as no rotation, even 90.0.
    const Case cases[] = {{"-90", 270}, {"450", 90}, {"45", 45}, {"360", 0}, {"-720", 0},
                          {"2147483647", 127}, {"-2147483647", 233}, {"90.0", 0}, {"/R", 0}};
    test::TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.write("rotate.pdf", treePdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                           {std::string("<< /Type /Page /Rotate ") + c.rotate + " >>"}));
        OpenedDocument document(path);
        ASSERT_TRUE(document->ok) << c.rotate;
        EXPECT_EQ(document->page(1)->attributes.rotate, c.expected) << c.rotate;
    }
}

TEST(PdfDocument, BoxesReplaceOnlyTheCoordinatesThatAreNumbers)
{
    struct Case {
        const char* mediaBox;
        const char* expected;
    };
    // The box starts as 0 0 612 792, and an array is used only if it has exactly four elements.
    // Each number then replaces its own coordinate, so [5 6 /X 8] keeps 612 in third place.
    // Corners are not put in order, as [612 792 0 0] shows. References are followed both for the
    // whole box and for single coordinates.
    const Case cases[] = {
        {"[0 0 200 300]", "0 0 200 300"},
        {"[0 0 200]", "0 0 612 792"},
        {"[0 0 200 300 400]", "0 0 612 792"},
        {"[5 6 /X 8]", "5 6 612 8"},
        {"[1.5 -2 3 4 ]", "1.5 -2 3 4"},
        {"[612 792 0 0]", "612 792 0 0"},
        {"[0 0 9 0 R 9 0 R]", "0 0 144 144"},
        {"8 0 R", "1 1 2 2"},
        {"(box)", "0 0 612 792"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        // The numbers 4 to 7 are filler that puts the array at object 8 and 144 at object 9, where
        // the cases refer to them.
        std::string path = dir.write(
            "box.pdf", treePdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               {std::string("<< /Type /Page /MediaBox ") + c.mediaBox + " >>", "4", "5", "6", "7",
                                "[1 1 2 2]", "144"}));
        OpenedDocument document(path);
        ASSERT_TRUE(document->ok) << c.mediaBox;
        EXPECT_EQ(box(document->page(1)->attributes.mediaBox), c.expected) << c.mediaBox;
    }
}

TEST(PdfDocument, KidsWithoutTypePageAreIntermediateNodes)
{
    struct Case {
        const char* what;
        std::vector<std::string> rest;
        bool opens;
        int32_t pages;
    };
    // A kid is a page only if its own Type entry is the name Page; a reference to that name does
    // not count. Anything else is taken as a node and needs an array of Kids, whatever its Type
    // says. A kid that is not a dictionary, or cannot be found, fails the whole document. One page
    // listed twice makes two pages, although Count says 1.
    const Case cases[] = {
        {"no Type, with Kids", {"<< /Kids [4 0 R] >>", "<< /Type /Page >>"}, true, 1},
        {"no Type, no Kids", {"<< /MediaBox [0 0 1 1] >>"}, false, 0},
        {"Type by reference", {"<< /Type 4 0 R >>", "/Page"}, false, 0},
        {"another Type, with Kids", {"<< /Type /Folder /Kids [4 0 R 4 0 R] >>", "<< /Type /Page >>"}, true, 2},
        {"Kids not an array", {"<< /Type /Pages /Kids 4 0 R >>", "<< /Type /Page >>"}, false, 0},
        {"kid not a dictionary", {"[1 2]"}, false, 0},
        {"kid unresolvable", {"<< /Type /Pages /Kids [9 0 R] >>"}, false, 0},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.write("kids.pdf", treePdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", c.rest));
        OpenedDocument document(path);
        EXPECT_EQ(bool(document->ok), c.opens) << c.what;
        // A refused document must report no pages, so the count is checked in both outcomes.
        EXPECT_EQ(document->pageCount(), c.pages) << c.what;
        EXPECT_FALSE(document->encrypted) << c.what;
    }
}

TEST(PdfDocument, APageWithAnnotsOrContentsOfAnotherKindFailsTheDocument)
{
    struct Case {
        const char* entries;
        bool opens;
    };
    // Contents may be a reference, an array or null, and Annots a reference or an array. A direct
    // dictionary, number, name or string in their place refuses the document, not just the page.
    const Case cases[] = {
        {"/Contents 4 0 R /Annots [5 0 R]", true},
        {"/Contents [4 0 R 4 0 R] /Annots 5 0 R", true},
        {"/Contents null", true},
        {"/Contents << /Length 0 >>", false},
        {"/Annots /None", false},
        {"/Annots (x) /Contents 4 0 R", false},
        {"/Contents 7", false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.write(
            "page.pdf", treePdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                {std::string("<< /Type /Page ") + c.entries + " >>",
                                 "<< /Length 0 >>\nstream\n\nendstream", "[]"}));
        OpenedDocument document(path);
        EXPECT_EQ(bool(document->ok), c.opens) << c.entries;
    }
    // Here objects 4 and 5 are plain numbers, yet the document opens: opening it does not check
    // what the references lead to. Both entries are kept unresolved, so describe prints the
    // references themselves.
    std::string path = dir.write("raw.pdf", treePdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                    {"<< /Type /Page /Contents 4 0 R /Annots [5 0 R] >>", "1", "2"}));
    OpenedDocument document(path);
    ASSERT_TRUE(document->ok);
    EXPECT_EQ(test::describe(document->page(1)->contents), "4 0 R");
    EXPECT_EQ(test::describe(document->page(1)->annots), "[5 0 R]");
}

TEST(PdfDocument, CountOnlySizesTheFirstSlotTable)
{
    struct Case {
        const char* count;
        bool opens;
        int32_t capacity;
    };
    // The three kids are counted by walking the tree, whatever Count claims. A positive Count of 3
    // gives three slots, while zero and negative values give 32. The largest value ends with 6
    // slots, so a huge claim does not reserve huge memory. A Count that is not an integer refuses
    // the document, even 3.0.
    const Case cases[] = {
        {"3", true, 3}, {"0", true, 32}, {"-5", true, 32}, {"2147483647", true, 6}, {"3.0", false, 0}, {"/N", false, 0},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.write(
            "count.pdf", treePdf(std::string("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count ") + c.count + " >>",
                                 {"<< /Type /Page >>", "<< /Type /Page >>", "<< /Type /Page >>"}));
        OpenedDocument document(path);
        ASSERT_EQ(bool(document->ok), c.opens) << c.count;
        // The catalog is looked into only after a successful open.
        if (!c.opens)
            continue;
        EXPECT_EQ(document->pageCount(), 3) << c.count;
        EXPECT_EQ(document->catalog->pageCapacity, c.capacity) << c.count;
    }
}

TEST(PdfDocument, TreesThatReferBackOrRunTooDeepFailWithoutEndlessWalks)
{
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string root;
        std::vector<std::string> rest;
    };
    // A node that leads back to itself or to the root would keep an unbounded walk going forever,
    // so each of these has to end in a refusal.
    std::vector<Case> cases = {
        {"root names itself", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>", {}},
        {"kid names the root", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", {"<< /Kids [2 0 R] >>"}},
        {"node shared by two parents",
         "<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R] >> /Count 1",
         {"<< /Kids [4 0 R 4 0 R 4 0 R] >>", "<< /Kids [5 0 R 5 0 R] >>", "<< /Type /Page >>"}},
    };
    // A chain of intermediate nodes deeper than the walk goes.
    std::vector<std::string> chain;
    // chain[i] becomes object i + 3 and names object i + 4 as its kid; the page added after the
    // loop is the last link.
    for (int i = 0; i < kMaxPageTreeDepth + 5; ++i)
        chain.push_back("<< /Kids [" + std::to_string(i + 4) + " 0 R] >>");
    chain.push_back("<< /Type /Page >>");
    cases.push_back({"deep chain", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", chain});
    for (const Case& c : cases) {
        std::string path = dir.write("loop.pdf", treePdf(c.root, c.rest));
        OpenedDocument document(path);
        EXPECT_FALSE(document->ok) << c.what;
    }

    // The same chain within the depth limit opens.
    chain.erase(chain.begin(), chain.begin() + 10);
    // With ten nodes gone, kMaxPageTreeDepth - 5 of them and the page are left. Their object
    // numbers have moved down by ten, so each reference is written again; the last element is the
    // page and stays.
    for (size_t i = 0; i < chain.size() - 1; ++i)
        chain[i] = "<< /Kids [" + std::to_string(i + 4) + " 0 R] >>";
    std::string path = dir.write("chain.pdf", treePdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", chain));
    OpenedDocument document(path);
    EXPECT_TRUE(document->ok);
    EXPECT_EQ(document->pageCount(), 1);
}

TEST(PdfDocument, TheCatalogMustLeadToACountedPageTree)
{
    // In turn: a catalog that is no dictionary, one without Pages, a root that is an array, and a
    // root without Count.
    const std::vector<std::string> catalogs[] = {
        {"[/Catalog]"},
        {"<< /Type /Catalog >>"},
        {"<< /Type /Catalog /Pages 2 0 R >>", "[3 0 R]"},
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>"},
    };
    test::TempDir dir;
    for (const auto& bodies : catalogs) {
        OpenedDocument document(dir.write("catalog.pdf", simplePdf(bodies)));
        EXPECT_FALSE(document->ok) << bodies[0];
    }
    // An empty tree is valid as long as Count is there, and neither the catalog nor the root needs
    // a Type for it.
    OpenedDocument empty(dir.write("empty.pdf", simplePdf({"<< /Pages 2 0 R >>", "<< /Kids [] /Count 0 >>"})));
    EXPECT_TRUE(empty->ok);
    EXPECT_EQ(empty->pageCount(), 0);
}

// Three objects and the free entry 0 give a table of size 4, the number by which the offset test
// recognizes a table that was read from the file.
std::string onePage()
{
    return treePdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", {"<< /Type /Page /MediaBox [0 0 10 20] >>"});
}

TEST(PdfDocument, OffsetsCountFromTheHeader)
{
    test::TempDir dir;
    std::string file = onePage();
    {
        // The hundred letters and the line break put the header at byte 101. The offsets in the
        // file do not allow for this prefix, so they fit only when counted from there.
        OpenedDocument document(dir.write("prefixed.pdf", std::string(100, 'x') + "\n" + file));
        ASSERT_TRUE(document->ok);
        EXPECT_EQ(document->xref->start, 101u);
        EXPECT_EQ(document->xref->size, 4);  // the table was read, not rebuilt
    }
    {
        // A header starting at byte 1019 is not seen: the file opens only
        // through a rebuild, with offsets from the first byte.
        OpenedDocument document(dir.write("late.pdf", std::string(1019, 'x') + file));
        ASSERT_TRUE(document->ok);
        EXPECT_EQ(document->xref->start, 0u);
        // The size of 256 instead of 4 shows that this table came from the rebuild, and the box
        // shows that its offsets lead to the right objects.
        EXPECT_EQ(document->xref->size, 256);
        EXPECT_EQ(box(document->page(1)->attributes.mediaBox), "0 0 10 20");
    }
    {
        // One byte earlier the header is still found, so 1018 is the last starting byte that
        // counts.
        OpenedDocument document(dir.write("edge.pdf", std::string(1018, 'x') + file));
        ASSERT_TRUE(document->ok);
        EXPECT_EQ(document->xref->start, 1018u);
        EXPECT_EQ(document->xref->size, 4);
    }
}

TEST(PdfDocument, FindsAFileUnderTheLowercaseOrUppercaseFormOfItsName)
{
    // The whole name changes case, folders included, so the names are
    // relative to a working folder.
    test::TempDir dir;
    dir.write("UPPER.PDF", onePage());
    dir.write("lower.pdf", onePage());
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The working folder belongs to the whole process. The loop below uses EXPECT, not ASSERT, so
    // that a failing name still reaches the change back at the end.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Where file names are case-sensitive, upper.pdf and Upper.Pdf are found through the uppercase
    // form, LOWER.PDF and Lower.pdf through the lowercase one. A file stored under a mixed-case
    // name is not covered.
    const char* names[] = {"UPPER.PDF", "upper.pdf", "Upper.Pdf", "LOWER.PDF", "Lower.pdf"};
    for (const char* name : names) {
        OpenedDocument document(name);
        EXPECT_TRUE(document->ok) << name;
    }
    OpenedDocument missing("missing.pdf");
    EXPECT_FALSE(missing->ok);
    EXPECT_FALSE(missing->encrypted);
    ASSERT_EQ(chdir(previous), 0);
}

// An open document's table is the current one of its thread. The inner block ends the document's
// life before the last check; a pointer left behind there would lead to a destroyed table.
TEST(PdfDocument, DestroyingTheDocumentClearsTheThreadsTable)
{
    test::TempDir dir;
    std::string path = dir.write("one.pdf", onePage());
    {
        OpenedDocument document(path);
        ASSERT_TRUE(document->ok);
        EXPECT_EQ(currentXref(threadRecord()), document->xref);
    }
    EXPECT_EQ(currentXref(threadRecord()), nullptr);
}

}  // namespace
}  // namespace vn
