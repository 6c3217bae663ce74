// Cross-reference streams, hybrid files and object streams in hand-made
// files, each built with exact offsets: what opens, what every page then
// says, and how the table was read; damaged ones open through the rebuild
// or fail cleanly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "modern_fixtures.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/stream/stream_data.h"
#include "pdf/xref_table.h"
#include "support/filter_library.h"
#include "support/pdf_builder.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"

namespace vn {
namespace {

using test::ModernWriter;
using Row = ModernWriter::Row;

const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R >>";

std::string page(int width) { return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " 100] >>"; }

std::string pages(const std::string& kids, int count)
{
    return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
}

struct Opened {
    bool ok = false;
    int32_t form = -1;
    std::vector<double> widths;
};

Opened openBytes(const std::string& bytes)
{
    test::TempDir dir;
    std::string path = dir.write("modern.pdf", bytes);
    test::OpenedDocument document(path);
    Opened result;
    result.ok = document->ok;
    if (document->xref)
        result.form = document->xref->form;
    for (int32_t n = 1; result.ok && n <= document->pageCount(); ++n)
        result.widths.push_back(document->page(n)->attributes.mediaBox[2]);
    return result;
}

// Catalog, page tree and one page written directly, then a stream of the
// given widths over them.
std::string directFile(const std::vector<int>& widths, bool flate)
{
    ModernWriter writer;
    writer.object(1, kCatalog);
    writer.object(2, pages("3 0 R", 1));
    writer.object(3, page(300));
    ModernWriter::XrefStream xref = test::closingXref(writer, 4);
    xref.widths = widths;
    xref.flate = flate;
    writer.xrefStream(xref);
    return writer.bytes();
}

TEST(XrefStreams, EveryFieldWidthReadsTheSameTable)
{
    struct Case {
        std::vector<int> widths;
        bool flate;
    };
    const Case cases[] = {
        {{1, 2, 1}, false}, {{1, 2, 0}, false}, {{1, 3, 2}, false}, {{1, 4, 2}, false}, {{2, 4, 1}, false},
        {{1, 8, 8}, false}, {{3, 5, 3}, false}, {{1, 2, 2}, true},  {{1, 4, 2}, true},  {{1, 8, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.widths) + (c.flate ? " flate" : ""));
        Opened opened = openBytes(directFile(c.widths, c.flate));
        EXPECT_TRUE(opened.ok);
        EXPECT_EQ(opened.form, kXrefStream);
        EXPECT_EQ(opened.widths, std::vector<double>{300});
    }
}

TEST(XrefStreams, AnAbsentTypeFieldMeansEveryEntryIsInUse)
{
    // With /W [0 2 0] every entry is type 1, generation 0: object 0 then
    // names offset 0, which holds no object, and the others read as usual.
    ModernWriter writer;
    writer.object(1, kCatalog);
    writer.object(2, pages("3 0 R", 1));
    writer.object(3, page(250));
    ModernWriter::XrefStream xref = test::closingXref(writer, 4);
    xref.widths = {0, 2, 0};
    writer.xrefStream(xref);
    Opened opened = openBytes(writer.bytes());
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.widths, std::vector<double>{250});
}

TEST(XrefStreams, IndexRangesNameTheObjectsTheyCover)
{
    ModernWriter writer;
    writer.object(1, kCatalog);
    writer.object(2, pages("7 0 R 9 0 R", 2));
    writer.object(7, page(70));
    writer.object(9, page(90));
    ModernWriter::XrefStream xref;
    xref.number = 10;
    xref.rows = {{0, 0, 0, 65535}, writer.rowOf(1), writer.rowOf(2), writer.rowOf(7), {8, 0, 0, 0},
                 writer.rowOf(9), {10, 1, -1, 0}};
    xref.index = "[0 3 7 4]";
    xref.size = "11";
    xref.extra = "/Root 1 0 R";
    writer.xrefStream(xref);
    Opened opened = openBytes(writer.bytes());
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.form, kXrefStream);
    EXPECT_EQ(opened.widths, (std::vector<double>{70, 90}));
}

TEST(XrefStreams, APrevChainFromStreamThroughClassicToStream)
{
    ModernWriter writer;
    writer.object(1, kCatalog);
    writer.object(2, pages("3 0 R", 1));
    writer.object(3, page(100));
    ModernWriter::XrefStream oldest;
    oldest.number = 4;
    oldest.rows = test::rowsUpTo(writer, 5, 4);
    oldest.size = "5";
    oldest.extra = "/Root 1 0 R";
    long oldestAt = writer.xrefStream(oldest);

    // A classic update replaces the page.
    long page3 = writer.object(3, page(200));
    long classicAt = writer.offset();
    char line[32];
    std::snprintf(line, sizeof line, "%010ld 00000 n\r\n", page3);
    writer.raw("xref\n3 1\n" + std::string(line) + "trailer\n<< /Size 5 /Root 1 0 R /Prev " +
               std::to_string(oldestAt) + " >>\nstartxref\n" + std::to_string(classicAt) + "\n%%EOF\n");

    // A stream update adds a second page.
    writer.object(2, pages("3 0 R 5 0 R", 2));
    writer.object(5, page(500));
    ModernWriter::XrefStream newest;
    newest.number = 6;
    newest.rows = {writer.rowOf(2), writer.rowOf(5), {6, 1, -1, 0}};
    newest.index = "[2 1 5 2]";
    newest.size = "7";
    newest.extra = "/Root 1 0 R /Prev " + std::to_string(classicAt);
    writer.xrefStream(newest);

    Opened opened = openBytes(writer.bytes());
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.form, kXrefStream);
    EXPECT_EQ(opened.widths, (std::vector<double>{200, 500}));
}

// Catalog and page tree written directly; the pages live in object stream 5.
std::string hybridFile(bool withXrefStm)
{
    ModernWriter writer;
    writer.object(1, kCatalog);
    writer.object(2, pages("3 0 R 4 0 R", 2));
    writer.objectStream(5, {{3, page(30)}, {4, page(40)}});
    ModernWriter::XrefStream stream;
    stream.number = 6;
    stream.rows = {writer.rowOf(3), writer.rowOf(4)};
    stream.index = "[3 2]";
    stream.size = "7";
    long streamAt = writer.offset();
    writer.xrefStream(stream);

    // The classic table an older reader sees: the stored objects are free.
    long tableAt = writer.offset();
    std::string table = "xref\n0 7\n0000000000 65535 f\r\n";
    for (int n = 1; n <= 6; ++n) {
        Row row = writer.rowOf(n);
        char line[32];
        if (row.type == 1 && n != 6)
            std::snprintf(line, sizeof line, "%010ld 00000 n\r\n", row.second);
        else
            std::snprintf(line, sizeof line, "0000000000 00000 f\r\n");
        table += line;
    }
    writer.raw(table + "trailer\n<< /Size 7 /Root 1 0 R" +
               (withXrefStm ? " /XRefStm " + std::to_string(streamAt) : std::string()) + " >>\nstartxref\n" +
               std::to_string(tableAt) + "\n%%EOF\n");
    return writer.bytes();
}

TEST(XrefStreams, AHybridFileReadsItsStreamBeforeItsPrev)
{
    Opened hybrid = openBytes(hybridFile(true));
    EXPECT_TRUE(hybrid.ok);
    EXPECT_EQ(hybrid.form, kXrefHybrid);
    EXPECT_EQ(hybrid.widths, (std::vector<double>{30, 40}));
    // Without "XRefStm" the pages cannot be found in the classic table.
    EXPECT_FALSE(openBytes(hybridFile(false)).ok);
}

// Pages 3 and 4 stored in object stream 5; the xref stream is object 6.
struct StoredCase {
    const char* what;
    std::vector<long> lies;  // offsets of the pairs; empty for the true ones
    std::string extra;       // further entries of the object stream
    std::vector<Row> rows;   // replaces the rows of 3 and 4 when not empty
    bool opens;
    std::vector<double> widths;
};

std::string storedFile(const StoredCase& c)
{
    ModernWriter writer;
    writer.object(1, kCatalog);
    writer.object(2, pages("3 0 R 4 0 R", 2));
    std::string first = page(30);
    writer.objectStream(5, {{3, first}, {4, page(40)}}, c.extra, c.lies.empty() ? nullptr : &c.lies);
    if (c.extra.find("7 0 R") != std::string::npos)
        writer.objectStream(7, {{8, "42"}}, "/Extends 5 0 R");
    ModernWriter::XrefStream xref;
    xref.number = 6;
    xref.rows = test::rowsUpTo(writer, 9, 6);
    for (const Row& row : c.rows)
        xref.rows[size_t(row.number)] = row;
    xref.size = "9";
    xref.extra = "/Root 1 0 R";
    writer.xrefStream(xref);
    return writer.bytes();
}

TEST(ObjectStreams, StoredObjectsAndTheirDamage)
{
    const long second = long(page(30).size()) + 1;
    const StoredCase cases[] = {
        {"true offsets", {}, "", {}, true, {30, 40}},
        {"an index that names the other pair: the offset table is searched",
         {}, "", {{3, 2, 5, 1}, {4, 2, 5, 0}}, true, {30, 40}},
        {"an offset past the data", {0, 100000}, "", {}, false, {}},
        {"an offset into the middle of the first object", {0, 5}, "", {}, false, {}},
        {"both offsets naming the first object", {0, 0}, "", {}, true, {30, 30}},
        {"an /Extends loop", {0, second}, "/Extends 7 0 R", {}, true, {30, 40}},
        {"a stored object naming an object stream that is itself stored",
         {}, "", {{4, 2, 8, 0}}, false, {}},
        {"a stored object naming an object that is no object stream", {}, "", {{4, 2, 1, 0}}, false, {}},
        {"a stored object naming an object stream past the table", {}, "", {{4, 2, 99, 0}}, false, {}},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        Opened opened = openBytes(storedFile(c));
        EXPECT_EQ(opened.ok, c.opens);
        EXPECT_EQ(opened.widths, c.widths);
    }
}

TEST(ObjectStreams, AStreamObjectInsideAnObjectStreamIsNotRead)
{
    ModernWriter writer;
    writer.object(1, kCatalog);
    writer.object(2, pages("3 0 R", 1));
    writer.objectStream(4, {{3, "<< /Type /Page /Length 2 >>\nstream\nab\nendstream"}});
    ModernWriter::XrefStream xref = test::closingXref(writer, 5);
    writer.xrefStream(xref);
    EXPECT_FALSE(openBytes(writer.bytes()).ok);
}

// A stored object whose parse fetches a stream length from another object
// stream, which fetches the next from another, and so on through more
// object streams than are kept decoded: the stream being read from is not
// let go while its object is parsed, so the parse goes on over its own bytes
// (the memory checkers would see them freed otherwise), and the document
// opens or fails as the same objects stored in distinct files would.
TEST(ObjectStreams, AParseKeepsItsObjectStreamWhileLengthsAreFetchedFromOthers)
{
    for (int chain : {3, 6}) {
        SCOPED_TRACE(chain);
        ModernWriter writer;
        writer.object(1, kCatalog);
        writer.object(2, pages("3 0 R", 1));
        // Object 3, the page, in object stream 20; its array goes on after
        // the stream-like entry whose length starts the chain.
        writer.objectStream(20, {{3, "<< /Type /Page /MediaBox [0 0 30 40] /X [ << /Length 4 0 R >> stream\n"
                                      "1 2 3 4 5 6 7 8 9 10 11 12 ] >>"}});
        // Objects 4 onwards, one per object stream 21 onwards, each a length
        // taken from the next; the last is a plain number.
        for (int k = 0; k < chain; ++k) {
            int number = 4 + k;
            std::string body = k + 1 < chain ? "[ << /Length " + std::to_string(number + 1) + " 0 R >> stream\n7 ]"
                                             : "5";
            writer.objectStream(21 + k, {{number, body}});
        }
        ModernWriter::XrefStream xref = test::closingXref(writer, 40);
        writer.xrefStream(xref);
        Opened opened = openBytes(writer.bytes());
        EXPECT_TRUE(opened.ok);
        EXPECT_EQ(opened.widths, (std::vector<double>{30}));
    }
}

// An object stream whose data inflates far beyond the file: decoding stops
// at the document's budget, a small multiple of the file's size, and the
// objects in it read as null. The same objects in a stream of honest size
// open.
TEST(ObjectStreams, DataFarBeyondTheFileIsNotDecoded)
{
    for (const size_t padding : {size_t(1000), size_t(16) << 20}) {
        SCOPED_TRACE(padding);
        std::string head = "3 0 ";
        std::string data = head + page(30) + std::string(padding, ' ');
        uLongf size = compressBound(uLong(data.size()));
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), 9);
        packed.resize(size);
        ModernWriter writer;
        writer.object(1, kCatalog);
        writer.object(2, pages("3 0 R", 1));
        writer.object(4, "<< /Type /ObjStm /N 1 /First " + std::to_string(head.size()) +
                             " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
                             packed + "\nendstream");
        ModernWriter::XrefStream xref = test::closingXref(writer, 5);
        xref.rows[3] = {3, 2, 4, 0};
        writer.xrefStream(xref);
        ASSERT_LT(writer.bytes().size(), size_t(200000));
        Opened opened = openBytes(writer.bytes());
        EXPECT_EQ(opened.ok, padding < 100000);
    }
}

// A stream's own /Crypt filter comes first in its chain; /Identity (named,
// or by default) means the data is stored as it is, and the filters after
// it decode it.
TEST(ObjectStreams, AnIdentityCryptFilterIsPassedOver)
{
    struct Case {
        const char* what;
        std::string filters;  // entries of the object stream's dictionary
        bool flate;
        bool opens;
    };
    const Case cases[] = {
        {"Crypt alone", "/Filter /Crypt", false, true},
        {"Crypt named Identity", "/Filter /Crypt /DecodeParms << /Name /Identity >>", false, true},
        {"Crypt before Flate", "/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null]", true, true},
        {"Crypt before Flate, no parameters", "/Filter [/Crypt /FlateDecode]", true, true},
        {"Flate before Crypt is no crypt filter of the stream", "/Filter [/FlateDecode /Crypt]", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string head = "3 0 ";
        std::string data = head + page(30);
        if (c.flate) {
            uLongf size = compressBound(uLong(data.size()));
            std::string packed(size, '\0');
            compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                     uLong(data.size()));
            packed.resize(size);
            data = packed;
        }
        ModernWriter writer;
        writer.object(1, kCatalog);
        writer.object(2, pages("3 0 R", 1));
        writer.object(4, "<< /Type /ObjStm /N 1 /First " + std::to_string(head.size()) + " " + c.filters +
                             " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
        ModernWriter::XrefStream xref = test::closingXref(writer, 5);
        xref.rows[3] = {3, 2, 4, 0};
        writer.xrefStream(xref);
        Opened opened = openBytes(writer.bytes());
        EXPECT_EQ(opened.ok, c.opens);
        if (c.opens) {
            EXPECT_EQ(opened.widths, std::vector<double>{30});
        }
    }
}

// Damaged tables: every one either opens through the rebuild (which finds
// the cross-reference stream's dictionary and the objects of the object
// stream) or fails, never reads past what it allocated.
TEST(XrefStreams, DamagedTablesAreRebuilt)
{
    struct Case {
        const char* what;
        std::vector<int> widths;
        std::string size;
        std::string index;
        std::string startxref;
        std::string extra;  // SELF stands for the stream's own offset
        int32_t form = kXrefRebuilt;
    };
    const Case cases[] = {
        {"a broken startxref", {1, 4, 2}, "8", "", "999999", ""},
        {"startxref 0", {1, 4, 2}, "8", "", "0", ""},
        {"a Size of 2^31 - 1", {1, 4, 2}, "2147483647", "", "", ""},
        {"an Index asking for 2^31 entries", {1, 4, 2}, "8", "[0 2147483647]", "", ""},
        {"an Index pair running past the table", {1, 4, 2}, "8", "[2147483600 100]", "", ""},
        {"an Index of an odd length", {1, 4, 2}, "8", "[0 8 9]", "", ""},
        {"an Index with a negative count", {1, 4, 2}, "8", "[0 -8]", "", ""},
        {"a field of 9 bytes", {1, 9, 2}, "8", "", "", ""},
        {"widths of 2^31 bytes", {1, 2147483647, 2147483647}, "8", "", "", ""},
        {"a Size that is not an integer", {1, 4, 2}, "/Eight", "", "", ""},
        {"a Prev to itself", {1, 4, 2}, "8", "", "", "/Prev SELF", kXrefStream},
        {"a Prev into nowhere", {1, 4, 2}, "8", "", "", "/Prev 99999999"},
        {"a negative Prev", {1, 4, 2}, "8", "", "", "/Prev -9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModernWriter writer;
        writer.object(1, kCatalog);
        writer.object(2, pages("3 0 R 4 0 R", 2));
        writer.objectStream(5, {{3, page(30)}, {4, page(40)}});
        writer.object(6, "<< /Producer (hand) >>");
        ModernWriter::XrefStream xref;
        xref.number = 7;
        // The rows a file of these widths can hold; the reader must not
        // depend on them.
        std::vector<int> written = c.widths;
        for (int& width : written)
            width = width > 8 ? 8 : width;
        xref.widths = written;
        xref.rows = test::rowsUpTo(writer, 8, 7);
        xref.size = c.size;
        xref.index = c.index;
        xref.startxref = c.startxref;
        xref.extra = "/Root 1 0 R /Info 6 0 R " + c.extra;
        size_t self = xref.extra.find("SELF");
        if (self != std::string::npos)
            xref.extra.replace(self, 4, std::to_string(writer.offset()));
        writer.xrefStream(xref);
        std::string bytes = writer.bytes();
        // The dictionary states the widths asked for, the data the ones written.
        std::string asked = "/W [" + std::to_string(c.widths[0]) + " " + std::to_string(c.widths[1]) + " " +
                            std::to_string(c.widths[2]) + "]";
        std::string wrote = "/W [" + std::to_string(written[0]) + " " + std::to_string(written[1]) + " " +
                            std::to_string(written[2]) + "]";
        size_t at = bytes.rfind(wrote);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, wrote.size(), asked);
        Opened opened = openBytes(bytes);
        EXPECT_TRUE(opened.ok);
        EXPECT_EQ(opened.form, c.form);
        EXPECT_EQ(opened.widths, (std::vector<double>{30, 40}));
    }
}

// A rebuild lends the objects of object streams to their entries only
// after it has parsed the objects that could be object streams: a stream
// whose "Length" is one of those stored objects reads whole afterwards.
TEST(XrefStreams, ARebuiltStreamTakesItsLengthFromAStoredObject)
{
    ModernWriter writer;
    writer.object(1, kCatalog);
    writer.object(2, pages("3 0 R", 1));
    writer.object(3, page(30));
    writer.object(6, "<< /Length 8 0 R >>\nstream\nabc\nendstream");
    writer.objectStream(9, {{8, "3"}});
    ModernWriter::XrefStream xref = test::closingXref(writer, 10);
    xref.startxref = "999999";
    writer.xrefStream(xref);

    test::TempDir dir;
    test::OpenedDocument document(dir.write("stored-length.pdf", writer.bytes()));
    ASSERT_TRUE(document->ok);
    ASSERT_EQ(document->xref->form, kXrefRebuilt);
    PdfObject stream;
    document->xref->fetch(6, 0, stream);
    ASSERT_TRUE(stream.is(ObjectKind::stream));
    int32_t length = 0;
    uint8_t* data = readStreamData(stream, nullptr, 6, 0, 100, false, length);
    stream.release();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)), "abc");
    std::free(data);
}

// qpdf's object-stream files, encrypted or not, whose startxref is then
// broken: the rebuild finds the trailer in the cross-reference stream and,
// once the password has opened the file, the objects of its object streams.
TEST(XrefStreams, EncryptedObjectStreamFilesOpenThroughTheRebuild)
{
    if (!test::havePeer("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    struct Case {
        const char* encryption;
        const char* password;
    };
    const Case cases[] = {
        {"", nullptr},
        {"--allow-weak-crypto --encrypt u o 128 --use-aes=n --", "u"},
        {"--encrypt u o 128 --use-aes=y --", "u"},
        {"--encrypt u o 256 --", "u"},
        {"--encrypt '' o 256 --", nullptr},
    };
    test::TempDir dir;
    std::string plain = dir.write("plain.pdf", test::buildPagesPdf({"[0 0 300 100]", "[0 0 400 100]", "[0 0 500 100]"}));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encryption);
        std::string out = dir.file("objstm" + std::to_string(index++) + ".pdf");
        ASSERT_EQ(test::runCommand("qpdf --object-streams=generate " + std::string(c.encryption) + " " + plain + " " +
                                   out + " >/dev/null 2>&1"),
                  0);
        std::string bytes = test::readFile(out);
        size_t at = bytes.rfind("startxref");
        ASSERT_NE(at, std::string::npos);
        for (const bool broken : {false, true}) {
            std::string path = out;
            if (broken) {
                std::string damaged = bytes.substr(0, at) + "startxref\n12\n%%EOF\n";
                path = dir.write("broken" + std::to_string(index) + ".pdf", damaged);
            }
            test::OpenedDocument document(path, c.password);
            ASSERT_TRUE(document->ok) << (broken ? "broken" : "intact");
            EXPECT_EQ(document->xref->form, broken ? kXrefRebuilt : kXrefStream);
            ASSERT_EQ(document->pageCount(), 3);
            EXPECT_EQ(document->page(3)->attributes.mediaBox[2], 500);
            if (c.password) {
                test::OpenedDocument refused(path, "wrong");
                EXPECT_FALSE(refused->ok);
                EXPECT_TRUE(refused->encrypted);
            }
        }
    }
}

}  // namespace
}  // namespace vn
