/*
 * Parses a cross-reference stream and unpacks its binary records into the table's entries.
 * parseXrefStream yields the object at an offset only if its "Type" is XRef; readXrefStreamEntries
 * then checks field widths and object ranges against the table, decodes just the bytes these call
 * for, and hands them to storeEntries. The table's entries must be allocated before that. A stream
 * that fails a check or decodes too short changes no entry, so a caller can go on with what it
 * had.
 */
#include "pdf/xref_stream.h"

#include <cstdlib>

#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_parser.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/stream_data.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kFieldCount = 3;
// The offset of an entry that is set but names nothing to read.
constexpr int32_t kNoOffset = -2;

// A run of consecutive object numbers: {10, 3} stands for objects 10, 11 and 12.
struct IndexRange {
    int64_t first;
    int64_t count;
};

// A whole array of direct non-negative integers, or false.
bool directIntegers(const PdfObject& array, int64_t* values, int32_t count)
{
    if (!array.is(ObjectKind::array) || array.arrayValue()->length != count)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const PdfObject& element = array.arrayValue()->elements[i];
        if (!element.is(ObjectKind::integer) || element.integerValue() < 0)
            return false;
        values[i] = element.integerValue();
    }
    return true;
}

// The most significant byte comes first: the bytes 1 and 44 in a field of width 2 give 1 * 256 +
// 44 = 300. A width of 0 gives 0.
uint64_t field(const uint8_t* bytes, int32_t width)
{
    // Fields of up to four bytes, nearly all of them, in 32-bit arithmetic.
    if (width <= 4) {
        uint32_t value = 0;
        for (int32_t i = 0; i < width; ++i)
            value = value << 8 | bytes[i];
        return value;
    }
    uint64_t value = 0;
    for (int32_t i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

int32_t clamped(uint64_t value) { return value > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(value); }

// The entries of the ranges, each of the three fields' widths, from data
// into the table's entries that are still empty or replaceable.
void storeEntries(XrefTable& table, const uint8_t* data, const IndexRange* ranges, int32_t rangeCount,
                  const int64_t* widths)
{
    const int32_t w0 = int32_t(widths[0]);
    const int32_t w1 = int32_t(widths[1]);
    const int32_t w2 = int32_t(widths[2]);
    const uint8_t* at = data;
    for (int32_t r = 0; r < rangeCount; ++r) {
        // The data pointer advances in the loop's own step, so an entry that is passed over still
        // uses up its record.
        for (int64_t k = 0; k < ranges[r].count; ++k, at += w0 + w1 + w2) {
            // A type field of width 0 means type 1 for each record. With widths 1, 2, 1 the bytes
            // 1, 1, 44, 0 become offset 300, generation 0, in use.
            uint64_t type = w0 ? field(at, w0) : 1;
            uint64_t second = field(at + w0, w1);
            uint64_t third = field(at + w0 + w1, w2);
            XrefEntry& entry = table.entries[ranges[r].first + k];
            // Newer sections are read first and keep what they set. That is also why a free entry
            // gets kNoOffset below: with -1 it would count as empty, and an older section could
            // bring a deleted object back.
            if (entry.offset != -1 && entry.inUse != kReplaceableEntry)
                continue;
            // For type 2 the offset holds the number of the object stream and gen the index within
            // it: 2, 0, 10, 3 is the object at index 3 of stream 10. A second field too large for
            // an offset falls through to the last branch. A replaceable entry is left alone there,
            // so that readHybridStream can set it back to free.
            if (type == 1 && second <= uint64_t(INT32_MAX))
                entry = {int32_t(second), clamped(third), 1};
            else if (type == 2 && second <= uint64_t(INT32_MAX))
                entry = {int32_t(second), clamped(third), kCompressedEntry};
            else if (entry.inUse != kReplaceableEntry)
                // Free entries, and types this reader does not know, name
                // nothing: they resolve to null.
                entry = {kNoOffset, clamped(third), 0};
        }
    }
}

}  // namespace

void parseXrefStream(XrefTable& table, int64_t offset, PdfObject& streamObject)
{
    // "XRefStm" arrives here unchecked, so a negative or far too large value has to be refused. On
    // each failure streamObject is left as it was, and callers test its kind.
    int64_t at = int64_t(table.start) + offset;
    if (offset < 0 || at > INT32_MAX)
        return;
    PdfObject none;
    PdfObject slice;
    slice.setStream(table.stream->makeSlice(uint32_t(at), -1, none.setNull()));
    if (!slice.is(ObjectKind::stream))
        return;
    PdfParser parser;
    if (!parser.init(slice))
        return;
    OwnedObject number;
    OwnedObject generation;
    OwnedObject keyword;
    OwnedObject object;
    parser.nextObject(*number);
    parser.nextObject(*generation);
    parser.nextObject(*keyword);
    // The object itself is parsed only behind a full "N G obj" header; otherwise object stays
    // empty and the check below refuses it.
    if (number->is(ObjectKind::integer) && generation->is(ObjectKind::integer) && keyword->matchesCmd("obj"))
        parser.nextObject(*object);
    parser.destroy();
    if (isXrefStream(*object))
        streamObject = object.take();
}

bool isXrefStream(const PdfObject& object)
{
    if (!object.is(ObjectKind::stream))
        return false;
    const PdfObject& dictionary = object.streamValue()->dictionary();
    // The value is looked at as it stands in the dictionary; without a "Type" the answer is false.
    DictEntry* type = dictionary.is(ObjectKind::dictionary) ? dictionary.dictionaryValue()->find("Type") : nullptr;
    return type && type->value.matchesName("XRef");
}

bool readXrefStreamEntries(XrefTable& table, const PdfObject& streamObject)
{
    const PdfObject& dictionaryObject = streamObject.streamValue()->dictionary();
    if (!dictionaryObject.is(ObjectKind::dictionary))
        return false;
    const PdfDictionary& dictionary = *dictionaryObject.dictionaryValue();

    // Every number is read as written: the table is not current while it is
    // built, so references would not resolve anyway.
    PdfObject widthsObject;
    PdfObject sizeObject;
    PdfObject indexObject;
    dictionary.lookupRaw("W", widthsObject);
    dictionary.lookupRaw("Size", sizeObject);
    dictionary.lookupRaw("Index", indexObject);
    int64_t widths[kFieldCount];
    // From here on a failure only clears good, and there is no early return: the three looked-up
    // objects and both buffers are released at one place for success and failure alike.
    bool good = directIntegers(widthsObject, widths, kFieldCount) && sizeObject.is(ObjectKind::integer) &&
                sizeObject.integerValue() >= 0;
    int32_t entryWidth = 0;
    for (int32_t i = 0; good && i < kFieldCount; ++i) {
        // Checked before it is added, so that entryWidth stays small whatever the file says.
        good = widths[i] <= kMaxXrefFieldWidth;
        if (good)
            entryWidth += int32_t(widths[i]);
    }
    // Records of no width would need no data, however many entries the ranges name.
    good = good && entryWidth > 0;

    // Without "Index" there is a single range, from object 0 up to "Size". With it, each pair of
    // numbers is a range, so an odd length is refused.
    int32_t rangeCount = 1;
    if (good && indexObject.is(ObjectKind::array)) {
        int32_t length = indexObject.arrayValue()->length;
        good = length % 2 == 0;
        rangeCount = length / 2;
    } else if (good && !indexObject.is(ObjectKind::null)) {
        good = false;
    }
    IndexRange* ranges = good ? static_cast<IndexRange*>(sys::heapAlloc(size_t(rangeCount > 0 ? rangeCount : 1) *
                                                                      sizeof(IndexRange)))
                              : nullptr;
    good = good && ranges;
    if (good && indexObject.is(ObjectKind::array)) {
        for (int32_t i = 0; good && i < rangeCount; ++i) {
            const PdfObject* pair = indexObject.arrayValue()->elements + 2 * i;
            good = pair[0].is(ObjectKind::integer) && pair[0].integerValue() >= 0 && pair[1].is(ObjectKind::integer) &&
                   pair[1].integerValue() >= 0;
            if (good)
                ranges[i] = {pair[0].integerValue(), pair[1].integerValue()};
        }
    } else if (good)
        ranges[0] = {0, sizeObject.integerValue()};
    // The ranges are plain copies by now, so nothing points into these objects any more.
    widthsObject.release();
    sizeObject.release();
    indexObject.release();

    // The ranges must lie inside the table, and together name no more
    // entries than it has: that bounds the data this section may decode.
    int64_t total = 0;
    for (int32_t i = 0; good && i < rangeCount; ++i) {
        // Checked after each range, so the sum cannot run away. In a table of 100, {0, 60} and
        // {50, 50} both fit, but together they name 110 entries and are refused.
        total += ranges[i].count;
        good = ranges[i].first + ranges[i].count <= table.size && total <= table.size;
    }
    int32_t length = 0;
    uint8_t* data = nullptr;
    if (good) {
        int32_t needed = int32_t(total * entryWidth);
        // No handler is passed: cross-reference streams are not encrypted, and the password gate
        // runs only after the sections are read. Data beyond the needed bytes is cut off and
        // ignored; 300 records of width 4 read 1200 bytes, and fewer fail the next check.
        data = readStreamData(streamObject, nullptr, 0, 0, needed, true, length);
        good = data && length >= needed;
    }

    if (good)
        storeEntries(table, data, ranges, rangeCount, widths);
    std::free(ranges);
    std::free(data);
    return good;
}

}  // namespace vn
