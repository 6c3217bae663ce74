// Damaged files without a trailer that names a root: the rebuild takes the
// catalog from the objects its scan found, and a page tree cut short gives
// the pages its walk still reaches. Each page is told apart by its width.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_table.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

using Objects = std::vector<std::pair<int, std::string>>;

// Objects written one after the other, with no cross-reference table.
std::string bareObjects(const Objects& objects, const std::string& header = "%PDF-1.5\n")
{
    std::string pdf = header;
    // Bodies go out in the order given, not by number, and nothing follows the last endobj. A case
    // thereby decides which catalog comes last in the file, and can append its own trailer or a
    // torn object to the result.
    for (const auto& [number, body] : objects)
        pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    return pdf;
}

// The width becomes the third MediaBox number, the one the tests read back as mediaBox[2] to tell
// which page they got: page(200) gives [0 0 200 100].
std::string page(int width) { return "<< /Type /Page /MediaBox [0 0 " + std::to_string(width) + " 100] >>"; }

// An object stream of the objects, its data stored as is or deflated.
std::string objectStream(int number, const Objects& objects, bool deflate)
{
    // The head holds pairs of object number and offset, the offsets counted from the start of
    // data, which is where /First points. Objects {1, "ab"} and {2, "c"} give the head "1 0 2 3 ",
    // the data "ab\nc\n" and /First 8.
    std::string head;
    std::string data;
    for (const auto& [inside, body] : objects) {
        // The offset is the size of data before this body is added, so this line has to come
        // before the append.
        head += std::to_string(inside) + " " + std::to_string(data.size()) + " ";
        data += body + "\n";
    }
    std::string all = head + data;
    std::string filter;
    if (deflate) {
        // compressBound gives the worst-case size for the buffer, and compress2 then overwrites
        // size with the bytes really used. Without the resize below, /Length would count the
        // unused zero bytes at the end as well.
        uLongf size = compressBound(uLong(all.size()));
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(all.data()),
                  uLong(all.size()), 9);
        packed.resize(size);
        all = packed;
        filter = " /Filter /FlateDecode";
    }
    // /First is the length of the head before deflating, since it applies to decoded data, while
    // /Length counts the bytes as stored.
    return std::to_string(number) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
           std::to_string(head.size()) + " /Length " + std::to_string(all.size()) + filter + " >>\nstream\n" + all +
           "\nendstream\nendobj\n";
}

// Bytes no compressor shrinks much, as a font's data would be.
std::string noise(size_t count)
{
    // The result is a PDF literal string. Its content is capital letters only, so no parenthesis
    // or backslash needs escaping. The closing parenthesis comes on top of count: noise(6000) is
    // 6001 bytes long.
    std::string text = "(";
    // A fixed seed gives the same bytes on every run. It must not be zero, because the shifts and
    // xors below would then yield zero forever.
    uint32_t state = 0x9E3779B9u;
    while (text.size() < count) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // One of 26 letters carries about 4.7 bits, so 6000 of them still take some 3500 bytes
        // when deflated. That keeps the 1500-byte cut of catalogInACutObjectStream inside this
        // object in the deflated file too.
        text += char('A' + state % 26);
    }
    return text + ")";
}

// A file whose object stream holds the catalog, its page tree and then a
// large object, cut inside that object's data.
std::string catalogInACutObjectStream(bool deflate)
{
    // The noise has to stay last: whatever stands before it survives the cut, in the deflated form
    // as well, where decoding can only go on up to the point of the cut.
    std::string stream = objectStream(20,
                                      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                       {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                                       {3, page(100)},
                                       {4, page(200)},
                                       {5, noise(6000)}},
                                      deflate);
    std::string pdf = "%PDF-1.5\n" + stream;
    // The cut takes the 18 bytes from the line break before endstream to the end of the file, and
    // 1482 bytes of stream data. /Length still states the full size, so it points past the end of
    // the file.
    return pdf.substr(0, pdf.size() - 1500);
}

struct RebuildCase {
    const char* name;
    std::string bytes;
    std::vector<int> widths;  // of the pages found, in order; none = the file cannot open
};

TEST(RebuiltCatalog, ComesFromTheObjectsTheScanFound)
{
    // Shared by two cases that expect a refusal. Both write only page 3 of its three kids, yet
    // lost kids alone do not stop a file from opening, as "kids that no longer exist" shows; what
    // these two lack is a usable catalog.
    const std::string tree = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
    // Expected widths follow from file order and from which references resolve. Among the later
    // catalogs passed over, 4 points to a page, 5 to an absent object and 6 to nothing, so catalog
    // 1 gives {100}. Among the lost kids, 9 is absent and node 10 has only the absent kid 11, so
    // pages 3, 4 and 5 remain. The Count cases state 1, 1000, 0 or no number at all for three
    // pages and still expect all three.
    const RebuildCase cases[] = {
        {"no trailer, the catalog in the middle",
         bareObjects({{3, page(100)},
                      {4, page(200)},
                      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                      {6, "<< /Producer (x) >>"}}),
         {100, 200}},
        {"two catalogs: the last one in the file",
         bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                      {3, page(100)},
                      {4, "<< /Type /Catalog /Pages 5 0 R >>"},
                      {5, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 2 >>"},
                      {6, page(200)},
                      {7, page(300)}}),
         {200, 300}},
        {"later catalogs that name no page-tree node are passed over",
         bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                      {3, page(100)},
                      {4, "<< /Type /Catalog /Pages 3 0 R >>"},
                      {5, "<< /Type /Catalog /Pages 9 0 R >>"},
                      {6, "<< /Type /Catalog >>"}}),
         {100}},
        {"a catalog inside an object stream cut short", catalogInACutObjectStream(false), {100, 200}},
        {"a catalog inside a deflated object stream cut short", catalogInACutObjectStream(true), {100, 200}},
        {"kids that no longer exist",
         bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R 10 0 R 5 0 R] /Count 5 >>"},
                      {10, "<< /Type /Pages /Kids [11 0 R] /Count 1 >>"},
                      {3, page(100)},
                      {4, page(200)},
                      {5, page(300)}}),
         {100, 200, 300}},
        {"a trailer without a table, and a kid lost",
         bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R] /Count 3 >>"},
                      {3, page(100)},
                      {4, page(200)}}) +
             "trailer\n<< /Root 1 0 R >>\n",
         {100, 200}},
        {"a page tree cut inside its Kids",
         bareObjects({{3, page(100)}, {4, page(200)}, {1, "<< /Type /Catalog /Pages 2 0 R >>"}}) +
             "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R 5 0",
         {100, 200}},
        {"an intermediate node cut before its Kids",
         bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R] /Count 4 >>"},
                      {3, page(100)},
                      {4, page(200)}}) +
             "6 0 obj\n<< /Type /Pages /Co",
         {100, 200}},
        {"a Count below the pages",
         bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 1 >>"},
                      {3, page(100)},
                      {4, page(200)},
                      {5, page(300)}}),
         {100, 200, 300}},
        {"a Count far above the pages, in a node too",
         bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [6 0 R 5 0 R] /Count 1000 >>"},
                      {6, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 0 >>"},
                      {3, page(100)},
                      {4, page(200)},
                      {5, page(300)}}),
         {100, 200, 300}},
        {"no Count at all",
         bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>"},
                      {3, page(100)},
                      {4, page(200)},
                      {5, page(300)}}),
         {100, 200, 300}},
        {"no catalog at all", bareObjects({{2, tree}, {3, page(100)}}), {}},
        {"a catalog whose Pages is a page", bareObjects({{1, "<< /Type /Catalog /Pages 3 0 R >>"}, {3, page(100)}}),
         {}},
        {"a catalog whose Pages was lost", bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {3, page(100)}}),
         {}},
        {"a catalog named by reference only",
         bareObjects({{1, "<< /Type 7 0 R /Pages 2 0 R >>"}, {7, "/Catalog"}, {2, tree}, {3, page(100)}}), {}},
    };
    test::TempDir dir;
    for (const RebuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write("rebuilt.pdf", c.bytes);
        // Declared inside the loop, so each document is destroyed before the next case writes to
        // the same file name.
        test::OpenedDocument document(path);
        if (c.widths.empty()) {
            EXPECT_FALSE(document->ok);
            PageQueryResult result = {0, 0, 0, 0, 0, 0, 0, 0};
            // The refusal must also come out of the query by path, as the error code for a file
            // that cannot be opened.
            EXPECT_EQ(queryPdfPage(path.c_str(), &result, 72, 72, 1, nullptr, 0), kErrorPdfOpen);
            continue;
        }
        // A failed ASSERT leaves the whole test, so later cases do not run; the lines below need
        // an open document.
        ASSERT_TRUE(document->ok);
        // Shows that the pages came through the rebuild and not from a table that happened to be
        // readable.
        EXPECT_EQ(document->xref->form, kXrefRebuilt);
        std::vector<int> widths;
        // Pages count from 1. Comparing the whole list afterwards checks number, order and
        // identity of the pages at once.
        for (int32_t n = 1; n <= document->pageCount(); ++n)
            widths.push_back(int(document->page(n)->attributes.mediaBox[2]));
        EXPECT_EQ(widths, c.widths);
    }
}

TEST(RebuiltCatalog, TheTrailerNamesTheCatalogAndTheLastInformationDictionary)
{
    // Position in the file decides, not the object number: 4 comes after 5 and is the expected
    // /Info. Object 6 comes later still and has a /Producer, but its /Type /Font rules it out.
    test::ByteFile file(bareObjects({{5, "<< /Producer (first) >>"},
                                     {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                     {3, page(100)},
                                     {4, "<< /Title (last) /Author (me) >>"},
                                     {6, "<< /Type /Font /Producer (a font is no information) >>"}}));
    FileSliceStream* stream = FileSliceStream::create(file.file());
    XrefTable* table = createXrefTable(stream, nullptr, nullptr, -1, 0);
    ASSERT_TRUE(table->ok);
    // The file has no trailer of its own, so this one was put together by the rebuild. The exact
    // text also pins that it holds no keys besides these two.
    EXPECT_EQ(test::describe(table->trailer), "<</Root 1 0 R /Info 4 0 R>>");
    EXPECT_EQ(table->rootNumber, 1);
    // The table was created on the stream, so it goes first.
    destroyXrefTable(table);
    stream->destroy();
}

// Files that open today keep their answers: a trailer that names a root
// wins over any catalog the scan finds, and an intact table keeps the
// strict walk.
TEST(RebuiltCatalog, IsNotLookedForWhenATrailerNamesTheRoot)
{
    test::TempDir dir;
    // Catalog 4 is the last in the file and would win without a trailer, giving width 200. Width
    // 100 therefore proves that /Root was followed.
    std::string rebuilt = bareObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                       {3, page(100)},
                                       {4, "<< /Type /Catalog /Pages 5 0 R >>"},
                                       {5, "<< /Type /Pages /Kids [6 0 R] /Count 1 >>"},
                                       {6, page(200)}}) +
                          "trailer\n<< /Root 1 0 R >>\n";
    test::OpenedDocument document(dir.write("trailer.pdf", rebuilt));
    ASSERT_TRUE(document->ok);
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->page(1)->attributes.mediaBox[2], 100);

    // Kid 9 is not among the three objects. The rebuild passes over such a kid, but with an intact
    // table it makes the document fail to open.
    std::string intact = test::simplePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>", page(100)});
    test::OpenedDocument strict(dir.write("intact.pdf", intact));
    EXPECT_FALSE(strict->ok);
}

}  // namespace
}  // namespace vn
