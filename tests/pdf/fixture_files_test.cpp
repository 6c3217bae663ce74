// The committed sample files: hand-made ones that show one structure each,
// and small files made by Ghostscript's pdfwrite and by qpdf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/xref_table.h"
#include "support/pdf_fixtures.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

std::string fixture(const std::string& name) { return std::string(VN_TEST_DATA_DIR) + "/pdf/" + name; }

// Boxes in the file's own units, before any scaling by resolution, and the rotation in degrees.
struct ExpectedPage {
    double mediaBox[4];
    double cropBox[4];
    int32_t rotate;
};

// A null password also states that the file must not be reported as encrypted, and a tableSize of
// 0 leaves the size of the table unchecked.
struct FixtureCase {
    const char* file;
    const char* password;
    int32_t tableSize;  // 256 for a rebuilt table
    uint32_t start;
    std::vector<ExpectedPage> pages;
};

// Shared by the qpdf rewrites of page-tree.pdf: object streams, linearization and encryption must
// not change what the pages say. It has to stand above kFixtures, which copies it during
// initialization in the order of definition.
const std::vector<ExpectedPage> kPageTreePages = {{{0, 0, 300, 400}, {10, 20, 110, 220}, 270},
                                                  {{0, 0, 300, 400}, {10, 20, 110, 220}, 90},
                                                  {{0, 0, 595.28, 841.89}, {0, 0, 0, 0}, 270}};

const FixtureCase kFixtures[] = {
    {"page-tree.pdf",
     nullptr,
     11,
     0,
     {{{0, 0, 300, 400}, {10, 20, 110, 220}, 270},
      {{0, 0, 300, 400}, {10, 20, 110, 220}, 90},
      {{0, 0, 595.28, 841.89}, {0, 0, 0, 0}, 270}}},
    {"image-page.pdf", nullptr, 7, 0, {{{0, 0, 100, 50}, {0, 0, 0, 0}, 0}}},
    {"incremental-update.pdf",
     nullptr,
     7,
     0,
     {{{0, 0, 300, 300}, {0, 0, 0, 0}, 90}, {{0, 0, 10, 10}, {0, 0, 0, 0}, 0}}},
    {"one-based-xref.pdf", nullptr, 4, 0, {{{0, 0, 612, 792}, {0, 0, 0, 0}, 0}}},
    {"damaged-startxref.pdf",
     nullptr,
     256,
     27,
     {{{0, 0, 300, 400}, {10, 20, 110, 220}, 270},
      {{0, 0, 300, 400}, {10, 20, 110, 220}, 90},
      {{0, 0, 595.28, 841.89}, {0, 0, 0, 0}, 270}}},
    {"ghostscript-two-pages.pdf", nullptr, 0, 0, {{{0, 0, 420, 595}, {0, 0, 0, 0}, 0}, {{0, 0, 300, 200}, {0, 0, 0, 0}, 0}}},
    {"qpdf-linearized.pdf", nullptr, 0, 0, {{{0, 0, 420, 595}, {0, 0, 0, 0}, 0}, {{0, 0, 300, 200}, {0, 0, 0, 0}, 0}}},
    {"qpdf-rc4-40.pdf", "user", 0, 0, {{{0, 0, 420, 595}, {0, 0, 0, 0}, 0}, {{0, 0, 300, 200}, {0, 0, 0, 0}, 0}}},
    {"qpdf-rc4-128.pdf", "user", 0, 0, {{{0, 0, 420, 595}, {0, 0, 0, 0}, 0}, {{0, 0, 300, 200}, {0, 0, 0, 0}, 0}}},
    // page-tree.pdf rewritten by qpdf with object streams.
    {"qpdf-object-streams.pdf", nullptr, 0, 0, kPageTreePages},
    {"qpdf-linearized-object-streams.pdf", nullptr, 0, 0, kPageTreePages},
    {"qpdf-aes128-object-streams.pdf", "user", 0, 0, kPageTreePages},
    {"qpdf-aes256-object-streams.pdf", "user", 0, 0, kPageTreePages},
    {"hybrid-object-stream.pdf", nullptr, 7, 0, {{{0, 0, 30, 100}, {0, 0, 0, 0}, 0}, {{0, 0, 40, 100}, {0, 0, 0, 0}, 0}}},
};

TEST(FixtureFiles, OpenWithTheirPagesAndAttributes)
{
    for (const FixtureCase& c : kFixtures) {
        test::OpenedDocument document(fixture(c.file), c.password);
        ASSERT_TRUE(document->ok) << c.file;
        // Checks both directions: a file with a password must be seen as encrypted, and one
        // without must not.
        EXPECT_EQ(bool(document->encrypted), c.password != nullptr) << c.file;
        if (c.tableSize) {
            EXPECT_EQ(document->xref->size, c.tableSize) << c.file;
        }
        EXPECT_EQ(document->xref->start, c.start) << c.file;
        // Stops the test on a wrong count, because the loop below asks for each expected page by
        // number and would otherwise ask for pages that are not there.
        ASSERT_EQ(document->pageCount(), int32_t(c.pages.size())) << c.file;
        for (size_t i = 0; i < c.pages.size(); ++i) {
            // Pages are numbered from 1, the expected ones from 0.
            const PageAttributes& attributes = document->page(int32_t(i + 1))->attributes;
            for (int k = 0; k < 4; ++k) {
                EXPECT_DOUBLE_EQ(attributes.mediaBox[k], c.pages[i].mediaBox[k]) << c.file << " page " << i + 1;
                EXPECT_DOUBLE_EQ(attributes.cropBox[k], c.pages[i].cropBox[k]) << c.file << " page " << i + 1;
            }
            EXPECT_EQ(attributes.rotate, c.pages[i].rotate) << c.file << " page " << i + 1;
        }
        if (c.password) {
            // Without its password the file must fail to open and yet still say that it is
            // encrypted, which is what tells a missing password from a damaged file.
            test::OpenedDocument locked(fixture(c.file));
            EXPECT_FALSE(locked->ok) << c.file;
            EXPECT_TRUE(locked->encrypted) << c.file;
        }
    }
}

TEST(FixtureFiles, TheImagePageReportsTheDepthOfItsColourImage)
{
    // The -1 asks for the depth probe; with any other value there the field would come back as it
    // was.
    PageQueryResult result = {0, 0, 0, -1, 0, 0, 0, 0};
    ASSERT_EQ(queryPdfPage(fixture("image-page.pdf").c_str(), &result, 144, 144, 1, nullptr, 1), kSuccess);
    EXPECT_EQ(result.bitsPerPixel, 24);
    // The page measures 100 by 50 points, and 144 dpi doubles both: 100 * 144 / 72 = 200 and 50 *
    // 144 / 72 = 100.
    EXPECT_FLOAT_EQ(result.width, 200);
    EXPECT_FLOAT_EQ(result.height, 100);
}

}  // namespace
}  // namespace vn
