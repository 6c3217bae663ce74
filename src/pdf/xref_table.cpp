#include "pdf/xref_table.h"

#include <cstdlib>
#include <cstring>

#include "pdf/catalog_search.h"
#include "pdf/current_xref.h"
#include "pdf/fetch_cache.h"
#include "pdf/object_stream.h"
#include "pdf/offset_set.h"
#include "pdf/password_check.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_parser.h"
#include "pdf/plain_page_text.h"
#include "pdf/scanned_objects.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_stream.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kEntryLineLength = 20;
constexpr int32_t kSubsectionProbe = 35;
constexpr int32_t kTailLength = 1024;
constexpr int32_t kRebuildLineSize = 256;

bool isWhite(int32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }

int64_t addDigit(int64_t value, int32_t c)
{
    // Far beyond any offset or count; saturating keeps the arithmetic defined.
    constexpr int64_t kLimit = int64_t(1) << 40;
    value = value * 10 + (c - '0');
    return value > kLimit ? kLimit : value;
}

// A decimal field of an entry line: leading blanks, an optional sign, digits.
int32_t fieldValue(const uint8_t* bytes, int32_t count)
{
    int32_t i = 0;
    while (i < count && isWhite(bytes[i]))
        ++i;
    bool negative = i < count && (bytes[i] == '-' || bytes[i] == '+') && bytes[i++] == '-';
    int64_t value = 0;
    while (i < count && isDigit(bytes[i]))
        value = addDigit(value, bytes[i++]);
    if (value > INT32_MAX)
        value = INT32_MAX;
    return int32_t(negative ? -value : value);
}

}  // namespace

bool opensDictionary(XrefTable& table, int32_t offset)
{
    FileSliceStream& stream = *table.stream;
    int64_t at = int64_t(table.start) + offset;
    if (offset < 0 || at > INT32_MAX)
        return false;
    stream.seek(int32_t(at));
    // The scan found digits, blanks, digits, blanks and "obj" at the start
    // of the line.
    int32_t c = stream.readByte();
    for (int32_t field = 0; field < 2; ++field) {
        while (isDigit(c))
            c = stream.readByte();
        while (isWhite(c))
            c = stream.readByte();
    }
    if (c != 'o' || stream.readByte() != 'b' || stream.readByte() != 'j')
        return false;
    // White space and comments stop at the next line that holds anything
    // else, so these reads stay within the object's own lines.
    for (;;) {
        c = stream.readByte();
        if (c == '%') {
            do
                c = stream.readByte();
            while (c != -1 && c != '\r' && c != '\n');
        }
        if (c == -1 || !isWhite(c))
            break;
    }
    return c == '<' && stream.readByte() == '<';
}

namespace {

void freeTable(XrefTable* table)
{
    destroyObjectStreamCache(table->objectStreams);
    std::free(table->security);
    std::free(table->entries);
    table->trailer.release();
    destroyFetchCache(table->fetchCache);
    std::free(table);
}

// Drops every decoded object stream and every kept fetch, so that later
// fetches parse again under what the table knows now.
void forgetFetches(XrefTable& table)
{
    destroyObjectStreamCache(table.objectStreams);
    table.objectStreams = nullptr;
    destroyFetchCache(table.fetchCache);
    table.fetchCache = nullptr;
}

// Where the lines a rebuild found that begin with "trailer" start.
struct TrailerLines {
    TrailerLines() = default;
    TrailerLines(const TrailerLines&) = delete;
    TrailerLines& operator=(const TrailerLines&) = delete;
    ~TrailerLines() { std::free(positions); }

    bool add(uint32_t position)
    {
        if (count == capacity) {
            int32_t grown = capacity ? capacity * 2 : 16;
            uint32_t* bigger = static_cast<uint32_t*>(sys::heapRealloc(positions, size_t(grown) * sizeof(uint32_t)));
            if (!bigger)
                return false;
            positions = bigger;
            capacity = grown;
        }
        positions[count++] = position;
        return true;
    }

    uint32_t* positions = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// Marks the bytes consumed while it lives as scanned by a rebuild.
struct RebuildScan {
    explicit RebuildScan(ReadBudget& budget) : budget(budget) { budget.rebuilding = true; }
    ~RebuildScan() { budget.rebuilding = false; }
    ReadBudget& budget;
};

class TableReader {
public:
    explicit TableReader(XrefTable& table) : table_(table) {}

    ~TableReader() { std::free(freed_); }

    int64_t locateTrailer();
    bool readSection(int64_t& offset);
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

bool TableReader::seekTo(int64_t offset)
{
    int64_t at = int64_t(table_.start) + offset;
    if (offset < 0 || at > INT32_MAX)
        return false;
    table_.stream->seek(int32_t(at));
    return true;
}

bool TableReader::openParser(int64_t at, PdfParser& parser)
{
    if (at < 0 || at > INT32_MAX)
        return false;
    PdfObject none;
    PdfObject slice;
    slice.setStream(table_.stream->makeSlice(uint32_t(at), -1, none.setNull()));
    if (!slice.is(ObjectKind::stream))
        return false;
    return parser.init(slice);
}

bool TableReader::allocateEntries(int32_t count)
{
    table_.entries = static_cast<XrefEntry*>(sys::heapAlloc(size_t(count > 0 ? count : 1) * sizeof(XrefEntry)));
    if (!table_.entries)
        return false;
    for (int32_t i = 0; i < count; ++i)
        table_.entries[i] = {-1, 0, 0};
    return true;
}

bool TableReader::growEntries(int64_t objectNumber)
{
    int64_t count = (objectNumber + 256) / 256 * 256;
    if (count > kMaxXrefSize)
        return false;
    XrefEntry* grown = static_cast<XrefEntry*>(sys::heapRealloc(table_.entries, size_t(count) * sizeof(XrefEntry)));
    if (!grown)
        return false;
    for (int64_t i = table_.size; i < count; ++i)
        grown[i] = {-1, 0, 0};
    table_.entries = grown;
    table_.size = int32_t(count);
    return true;
}

int64_t TableReader::locateTrailer()
{
    int64_t offset = 0;
    if (!readStartxref(offset) || !seekTo(offset))
        return 0;
    FileSliceStream& stream = *table_.stream;
    char keyword[4];
    int64_t consumed = 0;
    for (int32_t stored = 0; stored < 4;) {
        int32_t c = stream.readByte();
        ++consumed;
        if (c == -1 || c == 255)
            return 0;
        if (c != '\r' && c != '\n')
            keyword[stored++] = char(c);
    }
    if (std::memcmp(keyword, "xref", 4) != 0)
        return locateXrefStream(offset);

    int64_t position = 0;
    if (!skipSubsections(offset + consumed, position))
        return 0;
    PdfParser parser;
    if (!openParser(int64_t(table_.start) + position + 7, parser))
        return 0;
    table_.trailer.release();
    parser.nextObject(table_.trailer);
    parser.destroy();
    if (!table_.trailer.is(ObjectKind::dictionary))
        return 0;

    return takeTrailerNumbers(kMaxXrefSize) ? offset : 0;
}

bool TableReader::readStartxref(int64_t& offset)
{
    FileSliceStream& stream = *table_.stream;
    stream.seek(-kTailLength);
    uint8_t tail[kTailLength];
    int32_t count = 0;
    for (int32_t c; count < kTailLength && (c = stream.readByte()) != -1;)
        tail[count++] = uint8_t(c);

    static const char kStartXref[] = "startxref";
    const int32_t keyLength = int32_t(sizeof kStartXref - 1);
    int32_t at = count - keyLength;
    while (at >= 0 && std::memcmp(tail + at, kStartXref, size_t(keyLength)) != 0)
        --at;
    if (at < 0)
        return false;

    int32_t i = at + keyLength;
    while (i < count && isWhite(tail[i]))
        ++i;
    bool negative = false;
    if (i < count && (tail[i] == '-' || tail[i] == '+')) {
        negative = tail[i] == '-';
        ++i;
    }
    offset = 0;
    while (i < count && isDigit(tail[i]))
        offset = addDigit(offset, tail[i++]);
    if (negative)
        offset = -offset;
    return true;
}

bool TableReader::skipSubsections(int64_t from, int64_t& position)
{
    // A header, then count lines of 20 bytes each, up to the trailer keyword.
    FileSliceStream& stream = *table_.stream;
    position = from;
    for (;;) {
        if (!seekTo(position))
            return false;
        uint8_t probe[kSubsectionProbe];
        for (int32_t n = 0; n < kSubsectionProbe; ++n) {
            int32_t c = stream.readByte();
            if (c == -1)
                return false;
            probe[n] = uint8_t(c);
        }
        if (std::memcmp(probe, "trailer", 7) == 0)
            return true;
        int32_t skipped = 0;
        while (skipped < kSubsectionProbe && isWhite(probe[skipped]))
            ++skipped;
        while (skipped < kSubsectionProbe && isDigit(probe[skipped]))
            ++skipped;
        while (skipped < kSubsectionProbe && isWhite(probe[skipped]))
            ++skipped;
        int64_t entries = 0;
        while (skipped < kSubsectionProbe && isDigit(probe[skipped]))
            entries = addDigit(entries, probe[skipped++]);
        while (skipped < kSubsectionProbe && isWhite(probe[skipped]))
            ++skipped;
        if (skipped == 0)
            return false;
        position += skipped + entries * kEntryLineLength;
        if (position > INT32_MAX)
            return false;
    }
}

bool TableReader::takeTrailerNumbers(int64_t sizeLimit)
{
    const PdfDictionary& trailer = *table_.trailer.dictionaryValue();
    PdfObject size;
    PdfObject root;
    trailer.lookupRaw("Size", size);
    trailer.lookupRaw("Root", root);
    bool usable = size.is(ObjectKind::integer) && size.integerValue() >= 0 && size.integerValue() <= kMaxXrefSize &&
                  size.integerValue() <= sizeLimit && root.is(ObjectKind::ref);
    if (usable) {
        table_.size = size.integerValue();
        table_.rootNumber = root.refNumber();
        table_.rootGeneration = root.refGeneration();
    }
    size.release();
    root.release();
    if (!usable)
        return false;
    if (!allocateEntries(table_.size)) {
        table_.size = 0;
        return false;
    }
    return true;
}

int64_t TableReader::locateXrefStream(int64_t offset)
{
    PdfObject stream;
    parseXrefStream(table_, offset, stream);
    if (!stream.is(ObjectKind::stream))
        return 0;
    table_.trailer.release();
    stream.streamValue()->dictionary().copy(table_.trailer);
    // Entries of a stream may be packed far tighter than the classic table's
    // 20 bytes a line, yet no file holds more objects than it has bytes.
    if (!table_.trailer.is(ObjectKind::dictionary) || !takeTrailerNumbers(table_.fileLength + 1)) {
        stream.release();
        return 0;
    }
    table_.form = kXrefStream;
    // The entries are read now, while the stream is in hand; readSection
    // then only follows its "Prev".
    newestRead_ = readXrefStreamEntries(table_, stream) ? 1 : -1;
    stream.release();
    return offset;
}

bool TableReader::readStreamSection(int64_t& offset)
{
    if (newestRead_) {
        bool read = newestRead_ > 0;
        newestRead_ = 0;
        if (!read) {
            table_.ok = 0;
            return false;
        }
        PdfObject prev;
        table_.trailer.dictionaryValue()->lookupRaw("Prev", prev);
        bool older = prev.is(ObjectKind::integer);
        if (older)
            offset = prev.integerValue();
        prev.release();
        return older;
    }
    PdfObject stream;
    parseXrefStream(table_, offset, stream);
    if (!stream.is(ObjectKind::stream) || !readXrefStreamEntries(table_, stream)) {
        stream.release();
        table_.ok = 0;
        return false;
    }
    PdfObject prev;
    stream.streamValue()->dictionary().dictionaryValue()->lookupRaw("Prev", prev);
    bool older = prev.is(ObjectKind::integer);
    if (older)
        offset = prev.integerValue();
    prev.release();
    stream.release();
    return older;
}

bool TableReader::rememberFreed(int32_t number)
{
    if (freedCount_ == freedCapacity_) {
        int32_t grown = freedCapacity_ ? freedCapacity_ * 2 : 64;
        int32_t* bigger = static_cast<int32_t*>(sys::heapRealloc(freed_, size_t(grown) * sizeof(int32_t)));
        if (!bigger)
            return false;
        freed_ = bigger;
        freedCapacity_ = grown;
    }
    freed_[freedCount_++] = number;
    return true;
}

void TableReader::readHybridStream(const PdfDictionary& trailer)
{
    PdfObject position;
    trailer.lookupRaw("XRefStm", position);
    if (position.is(ObjectKind::integer)) {
        for (int32_t i = 0; i < freedCount_; ++i)
            table_.entries[freed_[i]].inUse = kReplaceableEntry;
        PdfObject stream;
        parseXrefStream(table_, position.integerValue(), stream);
        // A stream that cannot be read leaves the classic table as it is:
        // older readers open such a file without it.
        if (stream.is(ObjectKind::stream) && readXrefStreamEntries(table_, stream) && table_.form == kXrefClassic)
            table_.form = kXrefHybrid;
        stream.release();
        for (int32_t i = 0; i < freedCount_; ++i)
            if (table_.entries[freed_[i]].inUse == kReplaceableEntry)
                table_.entries[freed_[i]].inUse = 0;
    }
    position.release();
    freedCount_ = 0;
}

bool TableReader::readSection(int64_t& offset)
{
    FileSliceStream& stream = *table_.stream;
    if (!seekTo(offset)) {
        table_.ok = 0;
        return false;
    }
    int32_t c;
    do
        c = stream.readByte();
    while (isWhite(c));
    if (c != 'x' || stream.readByte() != 'r' || stream.readByte() != 'e' || stream.readByte() != 'f')
        return readStreamSection(offset);
    freedCount_ = 0;

    for (;;) {
        skipWhite();
        if (stream.peekByte() == 't')
            return readClassicTrailer(offset);
        int64_t first = 0;
        int64_t count = 0;
        if (!readSubsectionHeader(first, count) || !readSubsectionEntries(first, count)) {
            table_.ok = 0;
            return false;
        }
    }
}

void TableReader::skipWhite()
{
    while (isWhite(table_.stream->peekByte()))
        table_.stream->readByte();
}

bool TableReader::readClassicTrailer(int64_t& offset)
{
    PdfParser parser;
    if (!openParser(table_.stream->position(), parser)) {
        table_.ok = 0;
        return false;
    }
    PdfObject keyword;
    PdfObject trailer;
    parser.nextObject(keyword);
    parser.nextObject(trailer);
    parser.destroy();
    bool older = false;
    if (!keyword.matchesCmd("trailer") || !trailer.is(ObjectKind::dictionary)) {
        table_.ok = 0;
    } else {
        readHybridStream(*trailer.dictionaryValue());
        PdfObject prev;
        trailer.dictionaryValue()->lookupRaw("Prev", prev);
        if (prev.is(ObjectKind::integer)) {
            offset = prev.integerValue();
            older = true;
        }
        prev.release();
    }
    keyword.release();
    trailer.release();
    return older;
}

bool TableReader::readSubsectionHeader(int64_t& first, int64_t& count)
{
    FileSliceStream& stream = *table_.stream;
    int32_t digits = 0;
    for (; digits < 20; ++digits) {
        int32_t c = stream.readByte();
        if (!isDigit(c))
            break;
        first = addDigit(first, c);
    }
    if (digits == 0)
        return false;
    skipWhite();
    for (digits = 0; digits < 20 && isDigit(stream.peekByte()); ++digits)
        count = addDigit(count, stream.readByte());
    if (digits == 0)
        return false;
    skipWhite();
    return true;
}

bool TableReader::readSubsectionEntries(int64_t first, int64_t count)
{
    FileSliceStream& stream = *table_.stream;
    for (int64_t k = 0; k < count; ++k) {
        uint8_t line[kEntryLineLength];
        for (int32_t n = 0; n < kEntryLineLength; ++n) {
            int32_t c = stream.readByte();
            if (c == -1)
                return false;
            line[n] = uint8_t(c);
        }
        // Entries are never stored outside the table: a section that
        // names objects past "Size" is damaged and the file is rebuilt.
        int64_t number = first + k;
        if (number < 0 || number >= table_.size)
            return false;
        XrefEntry& entry = table_.entries[number];
        if (entry.offset != -1)
            continue;
        if (line[17] != 'n' && line[17] != 'f')
            return false;
        entry.offset = fieldValue(line, 10);
        entry.gen = fieldValue(line + 11, 5);
        entry.inUse = line[17] == 'n';
        if (!entry.inUse && !rememberFreed(int32_t(number)))
            return false;
        // Some writers number the first subsection from 1 although its first
        // line is the head of the free list, object 0.
        if (k == 0 && first == 1 && entry.offset == 0 && entry.gen == 65535 && !entry.inUse) {
            table_.entries[0] = entry;
            entry = {-1, 0, 0};
            first = 0;
        }
    }
    return true;
}

bool TableReader::rebuild()
{
    FileSliceStream& stream = *table_.stream;
    RebuildScan scan(stream.budget());
    stream.rewind();
    TrailerLines trailers;
    char line[kRebuildLineSize];
    for (;;) {
        uint32_t linePosition = stream.position();
        if (!stream.readTextLine(line, kRebuildLineSize))
            break;
        if (std::strncmp(line, "trailer", 7) == 0) {
            if (!trailers.add(linePosition))
                return false;
            continue;
        }
        if (!isDigit(line[0]))
            continue;

        int32_t i = 0;
        int64_t number = 0;
        while (isDigit(line[i]))
            number = addDigit(number, line[i++]);
        int32_t gap = i;
        while (isWhite(line[i]))
            ++i;
        if (i == gap || !isDigit(line[i]))
            continue;
        int64_t generation = 0;
        while (isDigit(line[i]))
            generation = addDigit(generation, line[i++]);
        gap = i;
        while (isWhite(line[i]))
            ++i;
        if (i == gap || std::strncmp(line + i, "obj", 3) != 0)
            continue;

        // Object numbers the table cannot hold are passed over.
        if (number >= table_.size && !growEntries(number))
            continue;
        if (generation > INT32_MAX)
            generation = INT32_MAX;
        int64_t offset = int64_t(linePosition) - table_.start;
        if (offset < 0 || offset > INT32_MAX)
            continue;
        XrefEntry& entry = table_.entries[number];
        if (entry.inUse && entry.gen > generation)
            continue;
        entry = {int32_t(offset), int32_t(generation), 1};
    }
    table_.form = kXrefRebuilt;
    return readTrailers(trailers) || findStreamTrailer();
}

bool TableReader::readTrailers(const TrailerLines& trailers)
{
    // The last trailer is the table's, and the root is the last one any
    // trailer names: read from the end, the first trailer with a root ends
    // the search, where reading from the start would parse every one, and a
    // dictionary left open runs to the end of the file.
    for (int32_t i = trailers.count - 1; i >= 0; --i) {
        PdfObject trailer;
        PdfParser parser;
        // Parsed from just after the keyword, so that a dictionary that
        // opens on the same line ("trailer<<") is read whole.
        if (openParser(int64_t(trailers.positions[i]) + 7, parser)) {
            parser.nextObject(trailer);
            parser.destroy();
        }
        bool found = false;
        if (trailer.is(ObjectKind::dictionary)) {
            PdfObject root;
            trailer.dictionaryValue()->lookupRaw("Root", root);
            if (root.is(ObjectKind::ref)) {
                table_.rootNumber = root.refNumber();
                table_.rootGeneration = root.refGeneration();
                found = true;
            }
            root.release();
        }
        if (i == trailers.count - 1) {
            table_.trailer.release();
            table_.trailer = trailer;
        } else {
            trailer.release();
        }
        if (found)
            return true;
    }
    return false;
}

bool TableReader::findStreamTrailer()
{
    // Only objects that open a dictionary are parsed: an object left open
    // would otherwise be read to the end of the file once per object after it.
    // The stream is kept as found: parsing it again could meet a budget the
    // scan has used up and answer something else.
    // Each is read no further than the next object, so that dictionaries
    // left open cost no more than the file's size.
    ScannedObjects objects;
    if (!objects.build(table_))
        return false;
    int32_t best = -1;
    PdfObject bestStream;
    for (int32_t number = 0; number < table_.size; ++number) {
        const XrefEntry& entry = table_.entries[number];
        if (entry.inUse != 1 || (best >= 0 && entry.offset < table_.entries[best].offset) ||
            !opensDictionary(table_, entry.offset))
            continue;
        PdfObject stream;
        objects.parse(table_, number, stream);
        DictEntry* root = nullptr;
        if (stream.is(ObjectKind::stream) && isXrefStream(stream))
            root = stream.streamValue()->dictionary().dictionaryValue()->find("Root");
        if (root && root->value.is(ObjectKind::ref)) {
            best = number;
            bestStream.release();
            bestStream = stream;
        } else {
            stream.release();
        }
    }
    if (best < 0)
        return false;
    table_.trailer.release();
    bestStream.streamValue()->dictionary().copy(table_.trailer);
    bestStream.release();
    if (!table_.trailer.is(ObjectKind::dictionary))
        return false;
    DictEntry* root = table_.trailer.dictionaryValue()->find("Root");
    table_.rootNumber = root->value.refNumber();
    table_.rootGeneration = root->value.refGeneration();
    return true;
}

}  // namespace

XrefTable* createXrefTable(FileSliceStream* stream, const PdfString* ownerPassword, const PdfString* userPassword,
                           int32_t openMode, int32_t requiredRevision)
{
    XrefTable* table = static_cast<XrefTable*>(sys::heapCalloc(1, sizeof(XrefTable)));
    if (!table)
        return nullptr;
    table->stream = stream;
    table->trailer = PdfObject();
    ThreadRecord* record = threadRecord();
    if (!record)
        return table;

    XrefTable* previous = currentXref(record);
    setCurrentXref(record, nullptr);
    table->ok = 1;
    table->start = stream->sliceStart();

    table->fileLength = stream->window->size();
    TableReader reader(*table);
    int64_t offset = reader.locateTrailer();
    if (offset != 0) {
        const int64_t mostSections = table->fileLength / kMinXrefSectionLength + 1;
        OffsetSet visited;
        int32_t added = visited.add(offset);
        int64_t loads = stream->window->loads();
        while (added == 1 && reader.readSection(offset)) {
            // A chain that comes back to a section already read ends there:
            // its entries are all in the table already.
            added = visited.add(offset);
            if (added == 1 && visited.count > mostSections)
                break;
            // Sections that a writer appended one after another share their
            // windows; a chain built to jump between distant ones brings one
            // in for every section, and pays for it.
            int64_t now = stream->window->loads();
            stream->budget().chargeBytes((now - loads) * ReadBudget::kChainWindowWeight);
            loads = now;
        }
        if (added < 0)
            table->ok = 0;
        if (!table->ok) {
            std::free(table->entries);
            table->entries = nullptr;
            table->size = 0;
            // A section that failed for want of memory is no damage to scan past.
            table->ok = !sys::outOfMemory() && reader.rebuild();
        }
    } else {
        std::free(table->entries);
        table->entries = nullptr;
        table->size = 0;
        table->ok = !sys::outOfMemory() && reader.rebuild();
    }
    // A rebuild whose scan found no trailer naming a root looks for the
    // catalog among the objects it found, stored ones included.
    bool rooted = table->ok != 0;
    if (!rooted && (table->form != kXrefRebuilt || !table->entries)) {
        setCurrentXref(record, previous);
        return table;
    }

    setCurrentXref(record, table);
    if (!passwordGate(*table, ownerPassword, userPassword, openMode, requiredRevision)) {
        table->ok = 0;
        setCurrentXref(record, previous);
        return table;
    }
    // Object streams decoded while the gate looked up its entries were read
    // without the key it has found since, and so were the objects fetched
    // from them.
    forgetFetches(*table);
    if (table->form == kXrefRebuilt) {
        addObjectStreamEntries(*table);
        // Those fetches ran before the stored objects had entries: a stream
        // whose "Length" is one of them was read short.
        forgetFetches(*table);
    }
    if (!rooted) {
        table->ok = findCatalog(*table);
        forgetFetches(*table);
        if (!table->ok)
            setCurrentXref(record, previous);
    }
    return table;
}

void destroyXrefTable(XrefTable* table)
{
    if (!table)
        return;
    ThreadRecord* record = existingThreadRecord();
    if (record && currentXref(record) == table)
        setCurrentXref(record, nullptr);
    freeTable(table);
}

void registerXrefThreadSlot()
{
    // freeTable, not destroyXrefTable: the record lock is held and the
    // record is going anyway.
    registerThreadSlotDestructor(kCurrentXrefSlot, [](void* table) { freeTable(static_cast<XrefTable*>(table)); });
}

}  // namespace vn

void vn::XrefTable::fetch(int32_t num, int32_t gen, vn::PdfObject& result)
{
    using namespace vn;
    result.setNull();
    if (num < 0 || num >= size)
        return;
    const XrefEntry& entry = entries[num];
    if (entry.inUse == kCompressedEntry ? gen != 0 : entry.gen != gen || entry.offset < 0)
        return;
    if (fetchDepth >= kMaxFetchDepth) {
        noteFetchCut(*this);
        return;
    }
    if (findFetched(*this, num, gen, result))
        return;
    if (entry.inUse == kCompressedEntry) {
        FetchFrame frame;
        if (!beginFetch(*this, frame))
            return;
        ++fetchDepth;
        fetchCompressed(*this, num, entry, result);
        --fetchDepth;
        endFetch(*this, frame, num, gen, result);
        return;
    }
    int64_t at = int64_t(start) + entry.offset;
    if (at > INT32_MAX)
        return;
    PdfObject none;
    PdfObject slice;
    slice.setStream(stream->makeSlice(uint32_t(at), -1, none.setNull()));
    if (!slice.is(ObjectKind::stream))
        return;
    PdfParser parser;
    if (!parser.init(slice))
        return;
    FetchFrame frame;
    if (!beginFetch(*this, frame)) {
        parser.destroy();
        return;
    }
    ++fetchDepth;
    if (parser.objectHeader(num, gen)) {
        result.release();
        parser.nextObject(result);
    }
    parser.destroy();
    --fetchDepth;
    endFetch(*this, frame, num, gen, result);
}

bool vn::XrefTable::isPlainPage(int32_t num, int32_t gen)
{
    using namespace vn;
    if (num < 0 || num >= size || fetchDepth >= kMaxFetchDepth || stream->budget().exceeded)
        return false;
    const XrefEntry& entry = entries[num];
    if (entry.inUse == kCompressedEntry ? gen != 0 : entry.gen != gen || entry.offset < 0)
        return false;
    PlainPageText text;
    if (entry.inUse == kCompressedEntry) {
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        // At the depth the fetch would decode the object stream at.
        ++fetchDepth;
        bool found = storedObjectText(*this, num, entry, begin, end);
        --fetchDepth;
        return found && readPlainPageText(begin, end, true, false, num, gen, text);
    }
    int64_t at = int64_t(start) + entry.offset;
    if (at > INT32_MAX)
        return false;
    FileWindow& window = *stream->window;
    int32_t count = 0;
    const uint8_t* bytes = window.bytesAt(at, count);
    if (!bytes || !readPlainPageText(bytes, bytes + count, window.holdsEnd(), true, num, gen, text))
        return false;
    ReadBudget& budget = stream->budget();
    return budget.chargeBytes(text.end - bytes) && budget.chargeObject(text.objects);
}
