/*
 * Finds the newest cross-reference section from the file's tail, then reads sections into the
 * table's entries, one per call of readSection. locateTrailer has to run first: it takes the
 * trailer, sets the table's size and root, and allocates the entries with offset -1, the mark of
 * an empty one. Sections are then read from newest to oldest, and an entry already filled is kept,
 * which is how a newer section overrides an older one. A section that starts with "xref" is read
 * here line by line; others are parsed as stream objects. Damage sets ok to 0, on which the open
 * rebuilds the table by scanning.
 */
#include "pdf/xref_reader.h"

#include <cstdlib>
#include <cstring>

#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_parser.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_stream.h"
#include "platform/heap.h"

namespace vn {

using xref_text::addDigit;
using xref_text::isDigit;
using xref_text::isWhite;

namespace {

constexpr int32_t kEntryLineLength = 20;
// Bytes read at once to recognise a subsection header or the trailer keyword; a header's two
// numbers and the white space around them are looked for within these.
constexpr int32_t kSubsectionProbe = 35;
constexpr int32_t kTailLength = 1024;

// A decimal field of an entry line: leading blanks, an optional sign, digits.
int32_t fieldValue(const uint8_t* bytes, int32_t count)
{
    // Reads at most count bytes and stops at the first that does not fit, so a field without
    // digits gives 0: "0000000017" gives 17.
    int32_t i = 0;
    while (i < count && isWhite(bytes[i]))
        ++i;
    // The sign is stepped over only when there is one; a '+' is consumed too but leaves negative
    // false.
    bool negative = i < count && (bytes[i] == '-' || bytes[i] == '+') && bytes[i++] == '-';
    int64_t value = 0;
    while (i < count && isDigit(bytes[i]))
        value = addDigit(value, bytes[i++]);
    // Ten digits can pass the 32-bit range: 9999999999 becomes INT32_MAX here instead of wrapping
    // to some other offset.
    if (value > INT32_MAX)
        value = INT32_MAX;
    return int32_t(negative ? -value : value);
}

// Whether a section's trailer names an older section by "Prev", written
// directly; offset then becomes its own.
bool followPrev(const PdfDictionary& trailer, int64_t& offset)
{
    OwnedObject prev;
    trailer.lookupRaw("Prev", *prev);
    // A "Prev" that is missing or is a reference ends the chain without marking the table damaged.
    if (!prev->is(ObjectKind::integer))
        return false;
    offset = prev->integerValue();
    return true;
}

}  // namespace

TableReader::~TableReader() { std::free(freed_); }

bool TableReader::seekTo(int64_t offset)
{
    // Offsets in the file count from the start of its slice, so start is added, in 64 bits so that
    // the sum cannot wrap before it is checked.
    int64_t at = int64_t(table_.start) + offset;
    if (offset < 0 || at > INT32_MAX)
        return false;
    table_.stream->seek(int32_t(at));
    return true;
}

bool TableReader::openParser(int64_t at, PdfParser& parser)
{
    // Unlike seekTo this takes an absolute position: callers working from a section offset add
    // start themselves.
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
    // Room for at least one entry, since an allocation of zero bytes may answer null and would
    // look like a failure.
    table_.entries = static_cast<XrefEntry*>(sys::heapAlloc(size_t(count > 0 ? count : 1) * sizeof(XrefEntry)));
    if (!table_.entries)
        return false;
    for (int32_t i = 0; i < count; ++i)
        table_.entries[i] = {-1, 0, 0};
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
    // Line breaks before or inside the keyword are skipped but still counted: "\r\nxref" consumes
    // 6 bytes, and the subsections start at offset + 6. Other white space is stored and makes the
    // comparison fail.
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

    // The entries cannot be stored before "Size" is known, and that stands in the trailer behind
    // them. So the subsections are stepped over first; readSection comes back to read them.
    int64_t position = 0;
    if (!skipSubsections(offset + consumed, position))
        return 0;
    PdfParser parser;
    // The 7 is the length of "trailer": parsing starts at the dictionary even when it follows the
    // keyword without a blank.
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
    // A negative position counts from the end of the file.
    stream.seek(-kTailLength);
    uint8_t tail[kTailLength];
    int32_t count = 0;
    for (int32_t c; count < kTailLength && (c = stream.readByte()) != -1;)
        tail[count++] = uint8_t(c);

    static const char kStartXref[] = "startxref";
    const int32_t keyLength = int32_t(sizeof kStartXref - 1);
    // Searched backwards, so that the last "startxref" wins: an update appended to the file adds
    // its own after the older one. A tail shorter than the keyword starts below 0 and finds
    // nothing.
    int32_t at = count - keyLength;
    while (at >= 0 && std::memcmp(tail + at, kStartXref, size_t(keyLength)) != 0)
        --at;
    if (at < 0)
        return false;

    int32_t i = at + keyLength;
    while (i < count && isWhite(tail[i]))
        ++i;
    // A negative offset is read as such and then refused by seekTo; without digits the offset
    // stays 0, which the open takes as not found.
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
        // Tested before anything is skipped, so position is left on the first byte of the keyword.
        if (std::memcmp(probe, "trailer", 7) == 0)
            return true;
        // The header "0 6\n" gives skipped 4 and entries 6, so position moves by 4 + 6 * 20 = 124.
        // White space alone counts as a header with no entries: "\ntrailer" moves by 1, and the
        // next probe starts at the keyword.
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
        // Neither white space nor a digit: position would not move and the loop would never end.
        if (skipped == 0)
            return false;
        position += skipped + entries * kEntryLineLength;
        if (position > INT32_MAX)
            return false;
    }
}

bool TableReader::takeTrailerNumbers(int64_t sizeLimit)
{
    // The caller has checked that the trailer is a dictionary. The table is changed only once both
    // numbers have passed.
    const PdfDictionary& trailer = *table_.trailer.dictionaryValue();
    OwnedObject size;
    OwnedObject root;
    trailer.lookupRaw("Size", *size);
    trailer.lookupRaw("Root", *root);
    if (!size->is(ObjectKind::integer) || size->integerValue() < 0 || size->integerValue() > kMaxXrefSize ||
        size->integerValue() > sizeLimit || !root->is(ObjectKind::ref))
        return false;
    table_.size = size->integerValue();
    table_.rootNumber = root->refNumber();
    table_.rootGeneration = root->refGeneration();
    if (!allocateEntries(table_.size)) {
        // Size must not promise entries that were not allocated.
        table_.size = 0;
        return false;
    }
    return true;
}

int64_t TableReader::locateXrefStream(int64_t offset)
{
    OwnedObject stream;
    parseXrefStream(table_, offset, *stream);
    if (!stream->is(ObjectKind::stream))
        return 0;
    table_.trailer.release();
    // Copied, because the stream object goes away on return while the table keeps its trailer.
    stream->streamValue()->dictionary().copy(table_.trailer);
    // Entries of a stream may be packed far tighter than the classic table's
    // 20 bytes a line, yet no file holds more objects than it has bytes.
    if (!table_.trailer.is(ObjectKind::dictionary) || !takeTrailerNumbers(table_.fileLength + 1))
        return 0;
    table_.form = kXrefStream;
    // The entries are read now, while the stream is in hand; readSection
    // then only follows its "Prev".
    newestRead_ = readXrefStreamEntries(table_, *stream) ? 1 : -1;
    return offset;
}

bool TableReader::readStreamSection(int64_t& offset)
{
    // The first call after locateXrefStream uses the result kept there. It is cleared at once, so
    // that older sections are parsed on their own; a damaged result becomes ok = 0 only here.
    if (newestRead_) {
        bool read = newestRead_ > 0;
        newestRead_ = 0;
        if (!read) {
            table_.ok = 0;
            return false;
        }
        return followPrev(*table_.trailer.dictionaryValue(), offset);
    }
    OwnedObject stream;
    parseXrefStream(table_, offset, *stream);
    if (!stream->is(ObjectKind::stream) || !readXrefStreamEntries(table_, *stream)) {
        table_.ok = 0;
        return false;
    }
    // "Prev" comes from this section's own dictionary; the table's trailer remains that of the
    // newest section.
    return followPrev(*stream->streamValue()->dictionary().dictionaryValue(), offset);
}

bool TableReader::rememberFreed(int32_t number)
{
    if (freedCount_ == freedCapacity_) {
        int32_t grown = freedCapacity_ ? freedCapacity_ * 2 : 64;
        int32_t* bigger = static_cast<int32_t*>(sys::heapRealloc(freed_, size_t(grown) * sizeof(int32_t)));
        // A failed realloc leaves the old array valid, and the destructor still frees it.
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
    OwnedObject position;
    trailer.lookupRaw("XRefStm", *position);
    if (position->is(ObjectKind::integer)) {
        // storeEntries passes over entries that are already set; this mark lets the stream
        // overwrite them. Say the classic section lists object 12 as free and the stream places it
        // in an object stream: it ends as a compressed entry.
        for (int32_t i = 0; i < freedCount_; ++i)
            table_.entries[freed_[i]].inUse = kReplaceableEntry;
        OwnedObject stream;
        parseXrefStream(table_, position->integerValue(), *stream);
        // A stream that cannot be read leaves the classic table as it is:
        // older readers open such a file without it.
        if (stream->is(ObjectKind::stream) && readXrefStreamEntries(table_, *stream) && table_.form == kXrefClassic)
            table_.form = kXrefHybrid;
        // What the stream did not place goes back to free, so that the mark does not outlast this
        // section.
        for (int32_t i = 0; i < freedCount_; ++i)
            if (table_.entries[freed_[i]].inUse == kReplaceableEntry)
                table_.entries[freed_[i]].inUse = 0;
    }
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
    // The bytes consumed by this test do not matter to the stream path, which parses again from
    // offset.
    if (c != 'x' || stream.readByte() != 'r' || stream.readByte() != 'e' || stream.readByte() != 'f')
        return readStreamSection(offset);
    freedCount_ = 0;

    for (;;) {
        skipWhite();
        // Only peeked at, because the trailer's parser has to see the whole keyword. At the end of
        // the file the header below finds no digit and the section fails.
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
    OwnedObject keyword;
    OwnedObject trailer;
    parser.nextObject(*keyword);
    parser.nextObject(*trailer);
    parser.destroy();
    if (!keyword->matchesCmd("trailer") || !trailer->is(ObjectKind::dictionary)) {
        table_.ok = 0;
        return false;
    }
    // Before "Prev" is followed: an older section read first would fill entries that the stream
    // should set.
    readHybridStream(*trailer->dictionaryValue());
    return followPrev(*trailer->dictionaryValue(), offset);
}

bool TableReader::readSubsectionHeader(int64_t& first, int64_t& count)
{
    FileSliceStream& stream = *table_.stream;
    // Digits are added to what first and count hold, so both must be 0 on entry. At most 20 digits
    // are read for each.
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
    // Entries are read as fixed blocks of 20 bytes, so the stream must stand exactly on the first
    // byte of the first one.
    skipWhite();
    return true;
}

bool TableReader::readSubsectionEntries(int64_t first, int64_t count)
{
    FileSliceStream& stream = *table_.stream;
    // A huge count does no harm to the loop: it fails at the first number past the table or at the
    // end of the file.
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
        // Set by a newer section, or earlier in this one. The line has been consumed all the same,
        // so the next one stays aligned.
        if (entry.offset != -1)
            continue;
        // In "0000000017 00000 n", bytes 0 to 9 are the offset, 11 to 15 the generation and 17 the
        // kind.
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
            // The following lines shift down with it: in a subsection headed "1 3", the second
            // line now sets object 1 and the third object 2.
            first = 0;
        }
    }
    return true;
}

}  // namespace vn
