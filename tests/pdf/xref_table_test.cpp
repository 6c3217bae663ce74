/*
 * Tests how a PDF cross-reference table is read, repaired, rebuilt from damaged files and kept as
 * a thread's current table. A test puts together PDF text, often with PdfWriter, and hands it to a
 * Table, which opens a stream over the bytes and creates the XrefTable from it. The checks then
 * look at its fields and at fetched objects turned into text. The size tells the two ways of
 * loading apart: a section that is read gives its own size, such as 4, a rebuild gives 256 or 512.
 * A table that loads becomes the thread's current one, so one left behind would show in later
 * tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "pdf/current_xref.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_table.h"
#include "support/hostile_pdfs.h"
#include "support/pdf_fixtures.h"
#include "vnpdf/filter.h"

namespace vn {
namespace {

using test::PdfWriter;

// A table built over the bytes, destroyed with the fixture.
class Table {
public:
    // The stream is moved forward by start before the table is created, because the table reads
    // through it from then on. A start of 0 leaves the stream at the first byte.
    explicit Table(const std::string& bytes, uint32_t start = 0) : file_(bytes)
    {
        stream_ = FileSliceStream::create(file_.file());
        if (start)
            stream_->advanceStart(int32_t(start));
        table_ = createXrefTable(stream_, nullptr, nullptr, -1, 0);
    }
    // Takes things down in the reverse of the order they were built: the table first, then the
    // stream it reads through, and file_ last, as a member, once this body has run.
    ~Table()
    {
        destroyXrefTable(table_);
        stream_->destroy();
    }
    XrefTable& operator*() { return *table_; }
    XrefTable* operator->() { return table_; }
    XrefTable* get() { return table_; }

    // Returns the object as text so that a test can compare it with one string. An object that
    // can't be had comes back as "null", and a failed read as "error". The object is released
    // here, so callers own nothing but the string.
    std::string fetched(int num, int gen = 0)
    {
        PdfObject object;
        table_->fetch(num, gen, object);
        std::string text = test::describe(object);
        object.release();
        return text;
    }

private:
    // Has to stay the first member: it is then built before the constructor body opens a stream on
    // it.
    test::ByteFile file_;
    FileSliceStream* stream_;
    XrefTable* table_;
};

// Builds a catalog, a page tree node and a page as objects 1 to 3, followed by one section. The
// options are taken by value because the trailer is changed here: the root goes in front, and keys
// given by the caller follow it.
std::string threeObjects(PdfWriter::Section options = {}, const std::string& prefix = "")
{
    PdfWriter writer(prefix);
    writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    writer.object(3, "<< /Type /Page /Parent 2 0 R >>");
    options.trailer = "/Root 1 0 R " + options.trailer;
    writer.section(options);
    return writer.bytes();
}

TEST(XrefTable, ReadsAClassicSection)
{
    Table table(threeObjects());
    ASSERT_TRUE(table->ok);
    // Entries 0 to 3, the free entry 0 included.
    EXPECT_EQ(table->size, 4);
    EXPECT_EQ(table->rootNumber, 1);
    EXPECT_EQ(table->rootGeneration, 0);
    EXPECT_FALSE(table->encrypted);
    EXPECT_EQ(table->entries[0].gen, 65535);
    EXPECT_EQ(table->entries[0].inUse, 0);
    EXPECT_EQ(table->entries[1].offset, 9);
    EXPECT_EQ(table->entries[3].inUse, 1);
    EXPECT_EQ(table.fetched(2), "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    // Object 2 exists with generation 0 only, so asking for generation 1 finds nothing. The next
    // two numbers lie just past the end of the table and before its start.
    EXPECT_EQ(table.fetched(2, 1), "null");
    EXPECT_EQ(table.fetched(4), "null");
    EXPECT_EQ(table.fetched(-1), "null");
    EXPECT_EQ(table.fetched(0, 65535), "null");  // offset 0 holds the header, not object 0
    EXPECT_EQ(table->trailer.is(ObjectKind::dictionary), true);
}

TEST(XrefTable, FetchChecksTheObjectHeader)
{
    PdfWriter writer;
    writer.object(1, "<< /Type /Catalog >>");
    writer.object(2, "(two)");
    writer.section({false, -1, "", "/Root 1 0 R"});
    std::string bytes = writer.bytes();
    // Let entry 2 point at object 1's header.
    size_t line = bytes.find("n\r\n", bytes.find("xref")) + 3;
    // The first search ends after the entry of object 1, the second after that of object 2.
    // Stepping back 20 bytes, the length of one entry line, lands on the first digit of entry 2.
    line = bytes.find("n\r\n", line) + 3 - 20;
    // Ten digits replace ten digits, so nothing after them moves and startxref still names the
    // section.
    bytes.replace(line, 10, "0000000009");
    Table table(bytes);
    ASSERT_TRUE(table->ok);
    EXPECT_EQ(table.fetched(1), "<</Type /Catalog>>");
    // The header found at offset 9 says object 1, which isn't the number asked for, so the fetch
    // gives null instead of the catalog.
    EXPECT_EQ(table.fetched(2), "null");
}

TEST(XrefTable, NewerSectionsWinOverOlderOnesReachedThroughPrev)
{
    PdfWriter writer;
    writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.object(2, "(old two)");
    writer.object(3, "(old three)");
    writer.section({false, -1, "", "/Root 1 0 R"});
    writer.object(3, "(new three)");
    writer.object(4, "<< /Type /Catalog /Version /1.4 >>");
    writer.section({false, -1, "", "/Root 4 0 R"});
    writer.object(5, "(five)");
    writer.section({false, -1, "6", "/Root 4 0 R"});
    Table table(writer.bytes());
    ASSERT_TRUE(table->ok);
    EXPECT_EQ(table->size, 6);
    EXPECT_EQ(table->rootNumber, 4);
    // Object 2 was written once, before the first section, so it has to be found by following Prev
    // back. Object 3 was written twice and must come from the later copy.
    EXPECT_EQ(table.fetched(2), "(old two)");
    EXPECT_EQ(table.fetched(3), "(new three)");
    EXPECT_EQ(table.fetched(5), "(five)");
}

TEST(XrefTable, RepairsASectionNumberedFromOne)
{
    PdfWriter::Section options;
    options.oneBased = true;
    std::string bytes = threeObjects(options);
    // Makes sure the fixture really has the fault: the header says the section starts at 1, yet
    // its first line is the free entry of object 0. Taken literally, each object would get the
    // entry of the one before it.
    ASSERT_NE(bytes.find("xref\n1 4\n0000000000 65535 f"), std::string::npos);
    Table table(bytes);
    ASSERT_TRUE(table->ok);
    EXPECT_EQ(table->size, 4);  // read, not rebuilt
    EXPECT_EQ(table->entries[0].gen, 65535);
    EXPECT_EQ(table.fetched(1), "<</Type /Catalog /Pages 2 0 R>>");
    EXPECT_EQ(table.fetched(3), "<</Type /Page /Parent 2 0 R>>");
}

TEST(XrefTable, PrevChainsThatComeBackEnd)
{
    // A section whose Prev names itself, and two that name each other.
    for (bool twoSections : {false, true}) {
        PdfWriter writer;
        writer.object(1, "<< /Type /Catalog >>");
        // Taken before the section is written, so it is the offset where the section will start
        // and its Prev points back at itself.
        std::string self = std::to_string(writer.offset());
        writer.section({false, -1, "", "/Root 1 0 R /Prev " + (twoSections ? "0000000000" : self), false});
        std::string bytes = writer.bytes();
        if (twoSections) {
            writer.object(2, "(two)");
            long second = writer.section({false, -1, "3", "/Root 1 0 R", true});
            bytes = writer.bytes();
            char forward[16];
            // Ten digits wide to match the ten zeros put down earlier. The offset of the second
            // section is known only after it is written, and a patch of another length would move
            // that section away from it.
            std::snprintf(forward, sizeof forward, "%010ld", second);
            bytes.replace(bytes.find("0000000000", bytes.find("/Prev")), 10, forward);
        }
        Table table(bytes);
        EXPECT_TRUE(table->ok) << twoSections;
        EXPECT_EQ(table->size, twoSections ? 3 : 2) << twoSections;
        EXPECT_EQ(table.fetched(1), "<</Type /Catalog>>");
    }
}

// A file updated 20,000 times, and a chain that comes back to a section
// 10,000 sections on: the one read to its oldest section, the other ended
// where it comes back, neither rebuilt.
TEST(XrefTable, LongChainsAreReadToTheirEnd)
{
    Table updated(test::sectionChain(20000));
    ASSERT_TRUE(updated->ok);
    EXPECT_EQ(updated->form, kXrefClassic);
    EXPECT_EQ(updated.fetched(1), "<</Type /Catalog /Pages 2 0 R>>") << "only the oldest section lists it";

    // The newest section lists the objects; then 10,000 sections, each
    // naming the one after it, the last the one in the middle.
    std::string bytes = "%PDF-1.4\n";
    const size_t catalog = bytes.size();
    bytes += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const size_t first = bytes.size();
    const int count = 10000;
    // The fixed length lets the offset of a section be worked out before it is written: 5 bytes
    // for the xref line, 8 for the trailer line and 20 for the dictionary line with its
    // seven-digit Prev.
    const size_t length = 33;
    for (int i = 0; i < count; ++i) {
        char section[64];
        // The last section, number 9999, names number 5000, so sections 5000 to 9999 form the loop
        // and the first 5000 lead into it.
        size_t prev = first + size_t(i + 1 < count ? i + 1 : count / 2) * length;
        std::snprintf(section, sizeof section, "xref\ntrailer\n<< /Prev %07zu >>\n", prev);
        ASSERT_EQ(std::strlen(section), length);
        bytes += section;
    }
    const size_t newest = bytes.size();
    char entry[32];
    // A space and a newline end the line here, which keeps it at 20 bytes just as a carriage
    // return and newline would.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", catalog);
    bytes += "xref\n0 2\n0000000000 65535 f \n" + std::string(entry) + "trailer\n<< /Size 2 /Root 1 0 R /Prev " +
             std::to_string(first) + " >>\nstartxref\n" + std::to_string(newest) + "\n%%EOF\n";
    Table looped(bytes);
    ASSERT_TRUE(looped->ok);
    EXPECT_EQ(looped->form, kXrefClassic);
    EXPECT_EQ(looped.fetched(1), "<</Type /Catalog>>");
}

// The xref lines of objects 0 to count - 1, found by their headers.
std::string entryLines(const std::string& bytes, int count)
{
    std::string lines = "0000000000 65535 f\r\n";
    for (int num = 1; num < count; ++num) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", bytes.find("\n" + std::to_string(num) + " 0 obj") + 1);
        lines += line;
    }
    return lines;
}

// The trailer keyword with its newline takes 8 bytes and the dictionary 22. Without padding the
// trailer starts 30 bytes before the end and the table is rebuilt; with 5 spaces it starts 35
// bytes before the end and the section is read.
TEST(XrefTable, ATrailerWithinTheLast35BytesIsReadThroughARebuild)
{
    // "startxref" may stand anywhere in the tail; here it comes first so that
    // the trailer can end the file.
    for (size_t padding : {0u, 5u}) {
        std::string bytes = threeObjects();
        bytes.erase(bytes.find("xref"));
        std::string head = "startxref\n";
        // The 4 stands for a three-digit offset and its newline. The offset is part of the bytes
        // that decide it, so the check below confirms that the guess of three digits holds.
        size_t xref = bytes.size() + head.size() + 4;
        bytes += head + std::to_string(xref) + "\n";
        ASSERT_EQ(bytes.size(), xref);
        bytes += "xref\n0 4\n" + entryLines(bytes, 4) + "trailer\n<</Size 4/Root 1 0 R>>" + std::string(padding, ' ');
        Table table(bytes);
        ASSERT_TRUE(table->ok) << padding;
        EXPECT_EQ(table->size, padding ? 4 : 256) << padding;  // read, or rebuilt
    }
}

// One file that can't be read through its section. The text in what labels failures, and start is
// the count of bytes before the header.
struct RebuildCase {
    const char* what;
    std::string bytes;
    uint32_t start;
};

// Each file holds the same three objects, so one set of checks fits them all. The edits leave the
// object headers and the root intact, since a rebuild has nothing else to go by.
std::vector<RebuildCase> damagedFiles()
{
    std::vector<RebuildCase> cases;
    PdfWriter::Section wrongOffset;
    // Offset 7 falls inside the header line, as object 1 starts at 9.
    wrongOffset.startxref = 7;
    cases.push_back({"startxref names no section", threeObjects(wrongOffset), 0});
    PdfWriter::Section zero;
    zero.startxref = 0;
    cases.push_back({"startxref 0", threeObjects(zero), 0});

    std::string noStartxref = threeObjects();
    noStartxref.erase(noStartxref.rfind("startxref"));
    cases.push_back({"no startxref", noStartxref, 0});

    std::string badType = threeObjects();
    // Hits the first entry in use, that of object 1.
    badType[badType.find(" n\r\n") + 1] = 'x';
    cases.push_back({"entry type x", badType, 0});

    PdfWriter::Section smallSize;
    // The section lists objects 0 to 3, so 2 and 3 lie outside this size.
    smallSize.size = "2";
    cases.push_back({"entries past Size", threeObjects(smallSize), 0});
    PdfWriter::Section hugeSize;
    hugeSize.size = "2147483647";
    cases.push_back({"Size too large", threeObjects(hugeSize), 0});
    PdfWriter::Section negativeSize;
    negativeSize.size = "-4";
    cases.push_back({"Size negative", threeObjects(negativeSize), 0});

    std::string indirectSize = threeObjects();
    // The new text is longer, but it comes after the start of the section, so startxref stays
    // right and the size is the only damage. Object 2 is a dictionary, not a number.
    indirectSize.replace(indirectSize.find("/Size 4"), 7, "/Size 2 0 R");
    cases.push_back({"Size by reference", indirectSize, 0});

    std::string shortLine = threeObjects();
    size_t last = shortLine.rfind(" n\r\n");
    // Drops the carriage return of the last entry, that of object 3.
    shortLine.erase(last + 2, 1);
    cases.push_back({"entry line of 19 bytes", shortLine, 0});

    std::string prefix(100, 'J');
    prefix += "\n";
    // The start of 101 covers the 100 letters and the newline.
    cases.push_back({"junk before the header, wrong startxref", threeObjects(wrongOffset, prefix), 101});
    return cases;
}

TEST(XrefTable, DamagedFilesAreRebuiltFromTheirLines)
{
    for (const RebuildCase& c : damagedFiles()) {
        Table table(c.bytes, c.start);
        ASSERT_TRUE(table->ok) << c.what;
        EXPECT_EQ(table->size, 256) << c.what;  // the size of a rebuilt table
        EXPECT_EQ(table->rootNumber, 1) << c.what;
        EXPECT_EQ(table.fetched(1), "<</Type /Catalog /Pages 2 0 R>>") << c.what;
        EXPECT_EQ(table.fetched(3), "<</Type /Page /Parent 2 0 R>>") << c.what;
        // A slot for which the rebuild found no object is marked with -1.
        EXPECT_EQ(table->entries[4].offset, -1) << c.what;
    }
}

TEST(XrefTable, JunkBeforeTheHeaderKeepsOffsetsFromTheHeader)
{
    std::string prefix(100, 'J');
    Table table(threeObjects({}, prefix), 100);
    ASSERT_TRUE(table->ok);
    EXPECT_EQ(table->size, 4);  // read, not rebuilt
    EXPECT_EQ(table->start, 100u);
    EXPECT_EQ(table.fetched(2), "<</Type /Pages /Kids [3 0 R] /Count 1>>");
}

TEST(XrefTable, ARebuildKeepsTheRightCopyOfEachObject)
{
    std::string bytes =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog >> endobj\n"
        "2 0 obj (first) endobj\n"
        "2 0 obj (second) endobj\n"
        "3 5 obj (generation five) endobj\n"
        "3 2 obj (generation two) endobj\n"
        "300 0 obj (high) endobj\n"
        "12 0 ob (not a header)\n"
        "13 obj (not a header)\n"
        "trailer << /Root 9 0 R >>\n"
        "trailer << /Root 1 0 R /Size 3 >>\n"
        "trailer << /Info 2 0 R >>\n";
    Table table(bytes);
    ASSERT_TRUE(table->ok);
    // Object 300 doesn't fit in 256 entries, so the table has grown. The Size of 3 in one of the
    // trailers doesn't limit it.
    EXPECT_EQ(table->size, 512);
    // The second trailer replaces the root 9 of the first, and the third, having no root, leaves 1
    // in place.
    EXPECT_EQ(table->rootNumber, 1);
    // With equal generations the later copy wins.
    EXPECT_EQ(table.fetched(2), "(second)");
    // With different generations the higher one wins, even though the lower comes later in the
    // file.
    EXPECT_EQ(table.fetched(3, 5), "(generation five)");
    EXPECT_EQ(table.fetched(3, 2), "null");
    EXPECT_EQ(table.fetched(300), "(high)");
    // A line counts as a header only with a number, a generation and the whole word obj; these two
    // lack one of them.
    EXPECT_EQ(table->entries[12].offset, -1);
    EXPECT_EQ(table->entries[13].offset, -1);
    // The last trailer read is the one kept, even without a root.
    EXPECT_EQ(test::describe(table->trailer), "<</Info 2 0 R>>");
}

// In turn: an empty file, no trailer, a root that is a string instead of a reference, and a
// dictionary cut off inside a key. A table object is still returned in each case, with ok false,
// and has to be destroyed like any other.
TEST(XrefTable, NoTrailerWithARootLeavesTheTableUnusable)
{
    const std::string files[] = {
        "",
        "%PDF-1.4\n1 0 obj << >> endobj\n",
        "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << /Root (1) >>\n",
        "%PDF-1.4\n1 0 obj << >> endobj\ntrailer\n<< /Size 2 /Ro",
    };
    for (const std::string& bytes : files) {
        Table table(bytes);
        EXPECT_FALSE(table->ok) << bytes;
    }
}

// Object 1 is an empty dictionary here, so loading needs only a reference as root and doesn't ask
// for a catalog behind it.
TEST(XrefTable, RebuildReadsATrailerDictionaryOnTheKeywordsLine)
{
    for (const char* trailer : {"trailer<< /Root 1 0 R >>\n", "trailer\n<< /Root 1 0 R >>\n",
                                "trailer\r\n<< /Root 1 0 R >>\r\n", "trailer \n\n<</Root 1 0 R>>\n"}) {
        Table table(std::string("%PDF-1.4\n1 0 obj << >> endobj\n") + trailer);
        EXPECT_TRUE(table->ok) << trailer;
        EXPECT_EQ(table->rootNumber, 1) << trailer;
    }
}

// The first number is too big for 32 bits. If either number were accepted, the table would have to
// grow past 256 entries.
TEST(XrefTable, HugeObjectNumbersInARebuildArePassedOver)
{
    Table table("%PDF-1.4\n1 0 obj << >> endobj\n99999999999 0 obj (x) endobj\n8388608 0 obj (y) endobj\n"
                "trailer << /Root 1 0 R >>\n");
    ASSERT_TRUE(table->ok);
    EXPECT_EQ(table->size, 256);
}

TEST(XrefTable, AStreamWhoseLengthRefersToItselfEnds)
{
    PdfWriter writer;
    writer.object(1, "<< /Type /Catalog >>");
    // Reading the stream needs its length, and the length is the object being read. The fetch must
    // come back with an error instead of calling itself without end.
    writer.object(2, "<< /Length 2 0 R >>\nstream\nabc\nendstream");
    writer.object(3, "<< /Length 4 0 R >>\nstream\nabc\nendstream");
    writer.object(4, "3");
    writer.section({false, -1, "", "/Root 1 0 R"});
    Table table(writer.bytes());
    ASSERT_TRUE(table->ok);
    EXPECT_EQ(table.fetched(2), "error");
    // An indirect Length resolves through the table while it is current.
    EXPECT_EQ(table.fetched(3), "stream<</Length 4 0 R>>");
}

TEST(XrefTable, TheLastGoodTableIsTheThreadsCurrentTable)
{
    ThreadRecord* record = threadRecord();
    ASSERT_NE(record, nullptr);
    // Holds only if earlier tests on this thread have destroyed their tables.
    ASSERT_EQ(currentXref(record), nullptr);
    {
        Table good(threeObjects());
        ASSERT_TRUE(good->ok);
        EXPECT_EQ(currentXref(record), good.get());

        // A reference in an object read through the table resolves through it.
        PdfObject catalog;
        good->fetch(1, 0, catalog);
        PdfObject pages;
        catalog.dictionaryValue()->lookup("Pages", pages);
        EXPECT_EQ(test::describe(pages), "<</Type /Pages /Kids [3 0 R] /Count 1>>");
        pages.release();
        // lookupRaw hands back the reference itself, where lookup above followed it to the object.
        catalog.dictionaryValue()->lookupRaw("Pages", pages);
        EXPECT_EQ(test::describe(pages), "2 0 R");
        pages.release();
        catalog.release();

        {
            Table bad("%PDF-1.4\nnothing here\n");
            EXPECT_FALSE(bad->ok);
            // A table that fails to load doesn't take the place of the current one, and destroying
            // it afterwards doesn't clear that place either.
            EXPECT_EQ(currentXref(record), good.get());
        }
        EXPECT_EQ(currentXref(record), good.get());
    }
    EXPECT_EQ(currentXref(record), nullptr);
}

// A table still current when its thread ends is destroyed with the thread's
// record (the sanitizer build would report it as a leak otherwise).
TEST(XrefTable, ATableLeftCurrentGoesWithItsThread)
{
    std::string bytes = threeObjects();
    test::ByteFile file(bytes);
    FileSliceStream* stream = FileSliceStream::create(file.file());
    registerXrefThreadSlot();  // as the library's process attach does
    // Counted before the thread starts. The thread adds a record of its own, and the count returns
    // to this value only if the detach removes it.
    int32_t before = threadRecordCount();
    bool built = false;
    std::thread thread([&] {
        XrefTable* table = createXrefTable(stream, nullptr, nullptr, -1, 0);
        // Stored in a flag and checked after the join, when the thread can no longer be writing
        // it.
        built = table && table->ok && currentXref(threadRecord()) == table;
        DllMain(nullptr, kThreadDetach, nullptr);  // what the end of a thread runs
    });
    thread.join();
    EXPECT_TRUE(built);
    EXPECT_EQ(threadRecordCount(), before);
    stream->destroy();
}

}  // namespace
}  // namespace vn
