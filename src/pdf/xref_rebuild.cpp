#include "pdf/xref_reader.h"

#include <cstdlib>
#include <cstring>

#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_parser.h"
#include "pdf/scanned_objects.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_stream.h"
#include "platform/heap.h"

namespace vn {

using xref_text::addDigit;
using xref_text::isDigit;
using xref_text::isWhite;

namespace {

constexpr int32_t kRebuildLineSize = 256;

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

namespace {

// Marks the bytes consumed while it lives as scanned by a rebuild.
struct RebuildScan {
    explicit RebuildScan(ReadBudget& budget) : budget(budget) { budget.rebuilding = true; }
    ~RebuildScan() { budget.rebuilding = false; }
    ReadBudget& budget;
};

}  // namespace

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

void TableReader::scanHeaderLine(const char* line, uint32_t linePosition)
{
    int32_t i = 0;
    int64_t number = 0;
    while (isDigit(line[i]))
        number = addDigit(number, line[i++]);
    int32_t gap = i;
    while (isWhite(line[i]))
        ++i;
    if (i == gap || !isDigit(line[i]))
        return;
    int64_t generation = 0;
    while (isDigit(line[i]))
        generation = addDigit(generation, line[i++]);
    gap = i;
    while (isWhite(line[i]))
        ++i;
    if (i == gap || std::strncmp(line + i, "obj", 3) != 0)
        return;

    // Object numbers the table cannot hold are passed over.
    if (number >= table_.size && !growEntries(number))
        return;
    if (generation > INT32_MAX)
        generation = INT32_MAX;
    int64_t offset = int64_t(linePosition) - table_.start;
    if (offset < 0 || offset > INT32_MAX)
        return;
    XrefEntry& entry = table_.entries[number];
    if (entry.inUse && entry.gen > generation)
        return;
    entry = {int32_t(offset), int32_t(generation), 1};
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
        if (isDigit(line[0]))
            scanHeaderLine(line, linePosition);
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
        OwnedObject trailer;
        PdfParser parser;
        // Parsed from just after the keyword, so that a dictionary that
        // opens on the same line ("trailer<<") is read whole.
        if (openParser(int64_t(trailers.positions[i]) + 7, parser)) {
            parser.nextObject(*trailer);
            parser.destroy();
        }
        bool found = false;
        if (trailer->is(ObjectKind::dictionary)) {
            OwnedObject root;
            trailer->dictionaryValue()->lookupRaw("Root", *root);
            if (root->is(ObjectKind::ref)) {
                table_.rootNumber = root->refNumber();
                table_.rootGeneration = root->refGeneration();
                found = true;
            }
        }
        if (i == trailers.count - 1) {
            table_.trailer.release();
            table_.trailer = trailer.take();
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
    OwnedObject bestStream;
    for (int32_t number = 0; number < table_.size; ++number) {
        const XrefEntry& entry = table_.entries[number];
        if (entry.inUse != 1 || (best >= 0 && entry.offset < table_.entries[best].offset) ||
            !opensDictionary(table_, entry.offset))
            continue;
        OwnedObject stream;
        objects.parse(table_, number, *stream);
        DictEntry* root = nullptr;
        if (stream->is(ObjectKind::stream) && isXrefStream(*stream))
            root = stream->streamValue()->dictionary().dictionaryValue()->find("Root");
        if (root && root->value.is(ObjectKind::ref)) {
            best = number;
            bestStream->release();
            *bestStream = stream.take();
        }
    }
    if (best < 0)
        return false;
    table_.trailer.release();
    bestStream->streamValue()->dictionary().copy(table_.trailer);
    if (!table_.trailer.is(ObjectKind::dictionary))
        return false;
    DictEntry* root = table_.trailer.dictionaryValue()->find("Root");
    table_.rootNumber = root->value.refNumber();
    table_.rootGeneration = root->value.refGeneration();
    return true;
}

}  // namespace vn
