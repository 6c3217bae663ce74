#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "support/hostile_pdfs.h"
#include "support/pdf_builder.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

// Pages that name one resource dictionary share it: its first parse serves
// the first page alone, and the second, kept, every later page. So it is
// parsed twice, not once per page.
TEST(FetchCache, PagesShareTheResourceDictionaryTheyName)
{
    test::TempDir dir;
    std::string path = dir.write("shared.pdf", test::pagesSharingResources(50, 3));
    test::OpenedDocument document(path);
    ASSERT_TRUE(document->ok);
    ASSERT_EQ(document->pageCount(), 50);
    const PdfObject& first = document->page(1)->attributes.resources;
    const PdfObject& second = document->page(2)->attributes.resources;
    ASSERT_TRUE(first.is(ObjectKind::dictionary));
    ASSERT_TRUE(second.is(ObjectKind::dictionary));
    EXPECT_NE(first.dictionaryValue(), second.dictionaryValue());
    for (int32_t n = 3; n <= 50; ++n)
        EXPECT_EQ(document->page(n)->attributes.resources.dictionaryValue(), second.dictionaryValue()) << n;
}

// An object first met deep inside a chain of stream lengths, where its own
// "Length" lies past the depth at which nested fetches stop, is a failed
// stream there; fetched again from the top it is a good stream. What a
// fetch keeps holds only where it would be parsed the same again.
TEST(FetchCache, AnObjectCutShortDeepDownIsParsedAgainFromTheTop)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 10 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 20 0 R >> >> >>",
    };
    for (int num = 4; num <= 21; ++num)
        objects.push_back("null");
    // 10 to 16: each takes its length from the next; 16 from 20, whose own
    // length (21) is then one fetch too deep.
    for (int num = 10; num <= 16; ++num)
        objects[size_t(num - 1)] =
            "<< /Length " + std::to_string(num == 16 ? 20 : num + 1) + " 0 R >> stream\nx\nendstream";
    objects[19] = "<< /Length 21 0 R /BitsPerComponent 8 >> stream\nabcd\nendstream";
    objects[20] = "4";
    test::TempDir dir;
    std::string path = dir.write("deep.pdf", test::buildPdf(objects));

    PageQueryResult result = {0, 0, 0, -1, 0, 0, 0, 0};
    ASSERT_EQ(queryPdfPage(path.c_str(), &result, 72, 72, 1, nullptr, 1), kSuccess);
    EXPECT_EQ(result.bitsPerPixel, 8);
}

}  // namespace
}  // namespace vn
