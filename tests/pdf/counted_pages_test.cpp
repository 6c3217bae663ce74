// The page query keeps only the page it describes and counts the others,
// most of them from their text without parsing them. Every answer must be
// the one of a document that parses and keeps every page: the same pages,
// the same sizes, and the same refusal of a tree with one unusable page,
// whatever the syntax of the page that is only counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modern_fixtures.h"
#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R >>";
const char kTree[] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>";
const char kFirst[] = "<< /Type /Page /MediaBox [0 0 100 100] /Contents 9 0 R >>";
const char kThird[] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>";
const char kNulKeyword[] = "<< /Type /Page /T \0 /Contents 9 0 R >>";
// Object 6: a "Type" given by reference.
const char kPageName[] = "/Page";

// Pages 1 to 3 written directly, the second one as given.
std::string classicFile(const std::string& second)
{
    return test::simplePdf({kCatalog, kTree, kFirst, second, kThird, kPageName});
}

// The same with the pages stored in an object stream.
std::string storedFile(const std::string& second)
{
    test::ModernWriter writer;
    writer.object(1, kCatalog);
    writer.object(2, kTree);
    writer.objectStream(7, {{3, kFirst}, {4, second}, {5, kThird}, {6, kPageName}});
    writer.xrefStream(test::closingXref(writer, 8));
    return writer.bytes();
}

struct Answer {
    int32_t status;
    int32_t pageCount;
    float width;
};

// What a document that keeps every page says of page n.
Answer fromEveryPage(const std::string& path, int32_t n)
{
    test::OpenedDocument document(path);
    if (!document->ok || document->pageCount() < 1)
        return {kErrorPdfOpen, 0, 0};
    int32_t count = document->pageCount();
    const double* box = document->page(n < count ? n : count)->attributes.mediaBox;
    return {kSuccess, count, float(box[2] - box[0])};
}

Answer fromQuery(const std::string& path, int32_t n)
{
    PageQueryResult result = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t status = queryPdfPage(path.c_str(), &result, 72, 72, n, nullptr, 0);
    if (status != kSuccess)
        return {status, 0, 0};
    return {status, result.pageCount, result.width};
}

// Pages 1 and 3, and one past the last, each described with page 2 only
// counted; and page 2 itself, kept.
void expectSameAnswers(const std::string& path, bool opens, const std::string& what)
{
    for (int32_t n : {1, 2, 3, 9}) {
        Answer every = fromEveryPage(path, n);
        Answer one = fromQuery(path, n);
        EXPECT_EQ(one.status, every.status) << what << ", page " << n;
        EXPECT_EQ(one.pageCount, every.pageCount) << what << ", page " << n;
        EXPECT_EQ(one.width, every.width) << what << ", page " << n;
        EXPECT_EQ(every.status == kSuccess, opens) << what << ", page " << n;
    }
}

struct SecondPage {
    const char* name;
    std::string text;
    bool opensClassic;  // written directly
    bool opensStored;   // inside an object stream
};

TEST(CountedPages, AnswerAsThoughEveryPageWereParsed)
{
    const SecondPage cases[] = {
        {"plain", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 9 0 R >>", true, true},
        {"compact", "<</Type/Page/Parent 2 0 R/Contents[9 0 R 10 0 R]/Annots[]/Rotate 90>>", true, true},
        {"null contents", "<< /Type /Page /Contents null /Annots 11 0 R >>", true, true},
        {"nested containers", "<< /Type /Page /Resources << /Font << /F1 [1 [2 [3]] << /A (x) >>] >> >> >>",
         true, true},
        {"contents as a direct dictionary", "<< /Type /Page /Contents << /Length 0 >> >>", false, false},
        {"annots as a string", "<< /Type /Page /Annots (none) >>", false, false},
        {"contents as an integer", "<< /Type /Page /Contents 9 >>", false, false},
        {"contents as a real reference", "<< /Type /Page /Contents 9.0 0 R >>", false, false},
        {"contents as a boolean", "<< /Type /Page /Contents true >>", false, false},
        {"the first contents wins", "<< /Type /Page /Contents 9 0 R /Contents (x) >>", true, true},
        {"the first bad contents wins", "<< /Type /Page /Contents (x) /Contents 9 0 R >>", false, false},
        {"keys inside a string", "<< /Type /Page /T (a(b)c /Contents (x)\\) /Type /Pages) /Contents 9 0 R >>",
         true, true},
        {"a comment", "<< /Type /Page % /Contents (x)\n/Contents 9 0 R >>", true, true},
        {"a hex string", "<< /Type /Page /T <3E3E 2F43> /Contents 9 0 R >>", true, true},
        // Not pages: walked as intermediate nodes, which have no "Kids".
        {"type by reference", "<< /Type 6 0 R /Contents 9 0 R >>", false, false},
        {"the first type wins", "<< /Type /Pages /Type /Page >>", false, false},
        {"type with an escape", "<< /Type /Page#20 >>", false, false},
        {"key with an escape", "<< /Ty#70e /Page >>", true, true},
        {"form feed ends no name", "<< /Type /Page\f/Contents 9 0 R >>", false, false},
        {"form feed after the key", "<< /Type\f/Page >>", false, false},
        {"a key of 130 bytes", "<< /Type /Page /" + std::string(130, 'K') + " 1 >>", true, true},
        {"a NUL keyword", std::string(kNulKeyword, sizeof kNulKeyword - 1), true, true},
        {"a keyword value", "<< /Type /Page /T bar /Contents 9 0 R >>", true, true},
        {"an inline image keyword", "<< /Type /Page /T ID /Contents 9 0 R >>", true, true},
        {"a key without its value", "<< /Contents >> /Type /Page >>", false, false},
        {"tokens in key position", "<< 1 0 R /Type /Page [ /Contents 9 0 R ] >>", true, true},
        {"an error token", "<< /Type /Page /T } /Contents 9 0 R >>", true, true},
        {"deep arrays", "<< /Type /Page /T " + std::string(60, '[') + std::string(60, ']') + " >>", true, true},
        {"a stream", "<< /Type /Page /Length 3 >>\nstream\nabc\nendstream", false, false},
        {"a keyword glued to the end", "<< /Type /Page >>streamx", true, true},
        // Left open: a stored object ends where the next one begins; one
        // written directly runs on into the next object and ends with it.
        {"left open", "<< /Type /Page /Contents 9 0 R", true, true},
    };
    test::TempDir dir;
    for (const SecondPage& c : cases) {
        expectSameAnswers(dir.write("classic.pdf", classicFile(c.text)), c.opensClassic,
                          std::string(c.name) + ", written directly");
        expectSameAnswers(dir.write("stored.pdf", storedFile(c.text)), c.opensStored,
                          std::string(c.name) + ", stored");
    }
}

// A page counted from its text that lies across the edge of the 64 KiB
// windows the file is read through, in every position.
TEST(CountedPages, PagesAcrossTheReadingWindowAreCounted)
{
    test::TempDir dir;
    const std::string second = "<< /Type /Page /T (" + std::string(200, 'x') + ") /Contents 9 0 R >>";
    for (int shift = 0; shift < 260; shift += 13) {
        test::PdfWriter writer;
        writer.object(1, kCatalog);
        writer.object(2, kTree);
        // Page 1 fills the file up to shift bytes before the edge.
        long before = writer.offset() + long(std::string("3 0 obj\n<< /Type /Page /T () >>\nendobj\n").size());
        writer.object(3, "<< /Type /Page /T (" + std::string(size_t(65536 - shift - before), 'p') + ") >>");
        writer.object(4, second);
        writer.object(5, kThird);
        test::PdfWriter::Section section;
        section.trailer = "/Root 1 0 R";
        writer.section(section);
        expectSameAnswers(dir.write("window.pdf", writer.bytes()), true, "shift " + std::to_string(shift));
    }
}

// A page named twice by the tree is counted twice; the last page asked for
// past the end inherits from its own node.
TEST(CountedPages, SharedPagesAndTheLastPageOfAnotherNode)
{
    test::TempDir dir;
    std::string path = dir.write(
        "shared.pdf",
        test::simplePdf({kCatalog, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 4 >>",
                         "<< /Type /Page /MediaBox [0 0 100 100] >>",
                         "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 250 250] >>",
                         "<< /Type /Page >>"}));
    const float widths[] = {100, 100, 100, 250, 250};
    for (int32_t n = 1; n <= 5; ++n) {
        Answer one = fromQuery(path, n);
        ASSERT_EQ(one.status, kSuccess) << n;
        EXPECT_EQ(one.pageCount, 4) << n;
        EXPECT_EQ(one.width, widths[n - 1]) << n;
        Answer every = fromEveryPage(path, n);
        EXPECT_EQ(every.width, one.width) << n;
    }
}

}  // namespace
}  // namespace vn
