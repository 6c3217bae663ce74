// What builds a table's entries when its document is opened: the reading of
// its cross-reference sections (classic tables with their trailers, and
// cross-reference streams) through the "Prev" chain, and the rebuild by
// scanning the file's lines when they cannot be read. Shared by the open of
// the table and by the two files that do the reading.
#pragma once

#include <cstdint>

#include "pdf/xref_table.h"

namespace vn {

struct PdfParser;
struct PdfDictionary;
struct TrailerLines;

// The bytes of section headers, entry lines and object header lines. White
// space here is what a line of the table may hold, NUL excluded.
namespace xref_text {

inline bool isWhite(int32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }

inline int64_t addDigit(int64_t value, int32_t c)
{
    // Far beyond any offset or count; saturating keeps the arithmetic defined.
    constexpr int64_t kLimit = int64_t(1) << 40;
    value = value * 10 + (c - '0');
    return value > kLimit ? kLimit : value;
}

}  // namespace xref_text

class TableReader {
public:
    explicit TableReader(XrefTable& table) : table_(table) {}
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // The offset of the newest section, its trailer taken and the entries
    // allocated; 0 when it cannot be found.
    int64_t locateTrailer();
    // Reads the section at offset; true when an older one follows, offset
    // then being its own. A section that cannot be read sets ok to 0.
    bool readSection(int64_t& offset);
    // Scans the file for object headers and trailers; false when no trailer
    // names a root.
    bool rebuild();

private:
    // The newest section as a cross-reference stream: its dictionary is the
    // trailer. Answers offset, or 0 when it is none.
    int64_t locateXrefStream(int64_t offset);
    bool takeTrailerNumbers(int64_t sizeLimit);
    bool readStreamSection(int64_t& offset);
    // The steps of a classic section: its trailer (answers whether an older
    // section follows, at offset), a subsection's "first count" line, and
    // its count entry lines. A false step marks the table damaged.
    bool readClassicTrailer(int64_t& offset);
    bool readSubsectionHeader(int64_t& first, int64_t& count);
    bool readSubsectionEntries(int64_t first, int64_t count);
    void skipWhite();
    // The offset after the last "startxref" of the file's tail; false when
    // there is none.
    bool readStartxref(int64_t& offset);
    // Steps over the subsections of a classic section by arithmetic, from
    // just after its keyword: position is then that of its "trailer".
    bool skipSubsections(int64_t from, int64_t& position);
    // The stream a classic trailer names by "XRefStm", read before its
    // "Prev": it may fill the entries this section left empty or set free.
    void readHybridStream(const PdfDictionary& trailer);
    bool rememberFreed(int32_t number);
    // One line of a rebuild's scan that begins with a digit: an object
    // header "N G obj" sets its entry, other lines are passed over.
    void scanHeaderLine(const char* line, uint32_t linePosition);
    // Sets the trailer and the root of a rebuilt table from the trailers
    // its scan found; false when none names a root.
    bool readTrailers(const TrailerLines& trailers);
    // The last cross-reference stream of the file with a "Root" becomes the
    // trailer of a rebuilt table that found no classic one.
    bool findStreamTrailer();

    // Seeks the document's stream to start + offset; false when that is not
    // a file position (garbage offsets must never turn into a seek from the end).
    bool seekTo(int64_t offset);
    // A parser over the file from the absolute position at, to its end.
    bool openParser(int64_t at, PdfParser& parser);
    bool allocateEntries(int32_t count);
    bool growEntries(int64_t objectNumber);

    XrefTable& table_;
    int32_t newestRead_ = 0;    // the newest stream's entries: 1 read, -1 damaged, 0 not yet
    int32_t* freed_ = nullptr;  // entries the classic section being read set free
    int32_t freedCount_ = 0;
    int32_t freedCapacity_ = 0;
};

}  // namespace vn
