#include "pdf/object_stream.h"

#include <cstdlib>

#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_lexer.h"
#include "pdf/pdf_parser.h"
#include "pdf/scanned_objects.h"
#include "pdf/stream/memory_stream.h"
#include "pdf/stream/stream_data.h"
#include "platform/heap.h"

namespace vn {

struct ObjectStreamPair {
    int32_t number;
    int32_t offset;  // from First
};

struct DecodedObjectStream {
    int32_t number;  // -1 = empty slot
    uint8_t* data;
    int32_t length;
    int32_t first;
    int32_t count;
    ObjectStreamPair* pairs;
    uint32_t lastUse;
    // Parses reading from data now. A stored object's parse may fetch other
    // objects (a stream length) from other object streams: its own stream
    // must then stay decoded until it ends.
    int32_t readers;
};

struct ObjectStreamCache {
    DecodedObjectStream slots[kCachedObjectStreams];
    uint32_t clock;
    int64_t decodedBytes;  // all streams decoded for the table so far
    int64_t budget;        // the most they may come to
    int32_t decoding[kMaxFetchDepth];  // object streams being decoded now
    int32_t decodingCount;
};

namespace {

// Decoding may cost many times the file: a stream is decoded again when it
// fell out of the cache. Past this multiple of the file's size (plus a
// fixed allowance) compressed objects read as null.
constexpr int64_t kBudgetPerFileByte = 64;
constexpr int64_t kBudgetAllowance = int64_t(1) << 20;

bool directInteger(const PdfDictionary& dictionary, const char* key, int32_t& value)
{
    PdfObject object;
    dictionary.lookup(key, object);
    bool found = object.is(ObjectKind::integer);
    if (found)
        value = object.integerValue();
    object.release();
    return found;
}

bool openMemoryParser(const uint8_t* bytes, int32_t length, PdfParser& parser)
{
    PdfObject none;
    PdfObject stream;
    stream.setStream(MemoryStream::create(bytes, length, none.setNull(), false));
    if (!stream.is(ObjectKind::stream))
        return false;
    return parser.init(stream);
}

void clearSlot(DecodedObjectStream& slot)
{
    std::free(slot.data);
    std::free(slot.pairs);
    slot = {-1, nullptr, 0, 0, 0, nullptr, 0, 0};
}

ObjectStreamCache* cacheOf(XrefTable& table)
{
    if (table.objectStreams)
        return table.objectStreams;
    ObjectStreamCache* cache = static_cast<ObjectStreamCache*>(sys::heapCalloc(1, sizeof(ObjectStreamCache)));
    if (!cache)
        return nullptr;
    for (DecodedObjectStream& slot : cache->slots)
        slot.number = -1;
    cache->budget = kBudgetAllowance + kBudgetPerFileByte * table.fileLength;
    table.objectStreams = cache;
    return cache;
}

// Reads the offset table of a decoded object stream into slot.
bool readPairs(DecodedObjectStream& slot, int32_t count)
{
    // Each pair takes at least four bytes ("1 0 "), so no honest count
    // exceeds the bytes before First.
    if (count < 0 || slot.first < 0 || slot.first > slot.length || count > slot.first / 2 + 1)
        return false;
    slot.pairs = static_cast<ObjectStreamPair*>(sys::heapAlloc(size_t(count > 0 ? count : 1) * sizeof(ObjectStreamPair)));
    if (!slot.pairs)
        return false;
    // The table holds bare integers, read as tokens: only two integers
    // followed by "R" would have parsed as something else (a reference),
    // so three tokens are kept in view.
    PdfObject none;
    PdfObject stream;
    stream.setStream(MemoryStream::create(slot.data, slot.first, none.setNull(), false));
    PdfLexer lexer;
    if (!stream.is(ObjectKind::stream) || !lexer.init(stream))
        return false;
    // A ring of the three tokens: the oldest is read over by the next one.
    OwnedObject tokens[3];
    for (OwnedObject& token : tokens)
        lexer.nextToken(*token);
    int32_t oldest = 0;
    auto takeInteger = [&](int32_t& value) {
        const PdfObject& first = *tokens[oldest];
        const PdfObject& second = *tokens[(oldest + 1) % 3];
        const PdfObject& third = *tokens[(oldest + 2) % 3];
        bool good = first.is(ObjectKind::integer) && !(second.is(ObjectKind::integer) && third.matchesCmd("R")) &&
                    first.integerValue() >= 0;
        value = first.integerValue();
        tokens[oldest]->release();
        lexer.nextToken(*tokens[oldest]);
        oldest = (oldest + 1) % 3;
        return good;
    };
    int32_t read = 0;
    for (; read < count; ++read) {
        int32_t number = 0;
        int32_t offset = 0;
        if (!takeInteger(number) || !takeInteger(offset))
            break;
        slot.pairs[read] = {number, offset};
    }
    lexer.destroy();
    slot.count = read;
    return read == count;
}

bool isDecoding(const ObjectStreamCache& cache, int32_t number)
{
    for (int32_t i = 0; i < cache.decodingCount; ++i)
        if (cache.decoding[i] == number)
            return true;
    return false;
}

// Decodes object stream number into a free or the least used slot.
DecodedObjectStream* loadObjectStream(XrefTable& table, ObjectStreamCache& cache, int32_t number)
{
    // An object stream is never stored inside another one.
    if (number < 0 || number >= table.size || table.entries[number].inUse == kCompressedEntry ||
        isDecoding(cache, number) || cache.decodingCount >= kMaxFetchDepth)
        return nullptr;
    int32_t gen = table.entries[number].gen;
    cache.decoding[cache.decodingCount++] = number;
    OwnedObject object;
    table.fetch(number, gen, *object);
    --cache.decodingCount;

    DecodedObjectStream* slot = nullptr;
    int32_t count = 0;
    int32_t first = 0;
    const PdfObject* dictionary = object->is(ObjectKind::stream) ? &object->streamValue()->dictionary() : nullptr;
    if (dictionary && dictionary->is(ObjectKind::dictionary)) {
        const PdfDictionary& entries = *dictionary->dictionaryValue();
        OwnedObject type;
        entries.lookup("Type", *type);
        bool usable = type->matchesName("ObjStm") && directInteger(entries, "N", count) &&
                      directInteger(entries, "First", first);
        int64_t left = cache.budget - cache.decodedBytes;
        int32_t limit = left < kMaxObjectStreamData ? int32_t(left > 0 ? left : 0) : kMaxObjectStreamData;
        int32_t length = 0;
        uint8_t* data =
            usable ? readStreamData(*object, table.security, number, gen, limit, false, length) : nullptr;
        // The empty or least used slot that no parse is reading from; none
        // when every one is being read (the objects then read as null).
        if (data) {
            cache.decodedBytes += length;
            for (DecodedObjectStream& candidate : cache.slots) {
                bool better = !slot || candidate.number == -1 ||
                              (slot->number != -1 && candidate.lastUse < slot->lastUse);
                if (candidate.readers == 0 && better)
                    slot = &candidate;
            }
            if (!slot)
                std::free(data);
        }
        if (data && slot) {
            clearSlot(*slot);
            slot->data = data;
            slot->length = length;
            slot->first = first;
            if (!readPairs(*slot, count)) {
                clearSlot(*slot);
                slot = nullptr;
            } else {
                slot->number = number;
            }
        }
    }
    return slot;
}

DecodedObjectStream* findObjectStream(XrefTable& table, int32_t number)
{
    ObjectStreamCache* cache = cacheOf(table);
    if (!cache)
        return nullptr;
    DecodedObjectStream* slot = nullptr;
    for (DecodedObjectStream& candidate : cache->slots)
        if (candidate.number == number)
            slot = &candidate;
    if (!slot)
        slot = loadObjectStream(table, *cache, number);
    if (slot)
        slot->lastUse = ++cache->clock;
    return slot;
}

// Whether the object found at number's entry is a stream of "Type" "ObjStm".
bool isObjectStream(const ScannedObjects& objects, XrefTable& table, int32_t number)
{
    OwnedObject object;
    objects.parse(table, number, *object);
    const PdfObject* dictionary = object->is(ObjectKind::stream) ? &object->streamValue()->dictionary() : nullptr;
    OwnedObject type;
    if (dictionary && dictionary->is(ObjectKind::dictionary))
        dictionary->dictionaryValue()->lookup("Type", *type);
    return type->matchesName("ObjStm");
}

}  // namespace

bool storedObjectText(XrefTable& table, int32_t num, const XrefEntry& entry, const uint8_t*& begin,
                      const uint8_t*& end, DecodedObjectStream** holder)
{
    DecodedObjectStream* slot = findObjectStream(table, entry.offset);
    if (!slot)
        return false;
    // The entry's index names the pair; when that pair names another object
    // the offset table is searched for this one.
    int32_t index = entry.gen;
    if (index < 0 || index >= slot->count || slot->pairs[index].number != num) {
        index = -1;
        for (int32_t i = 0; i < slot->count && index < 0; ++i)
            if (slot->pairs[i].number == num)
                index = i;
        if (index < 0)
            return false;
    }
    int64_t at = int64_t(slot->first) + slot->pairs[index].offset;
    if (at >= slot->length)
        return false;
    // An object ends where the next one begins, so that a damaged one cannot
    // make every fetch parse the rest of the stream.
    int64_t stop = slot->length;
    if (index + 1 < slot->count) {
        int64_t next = int64_t(slot->first) + slot->pairs[index + 1].offset;
        if (next > at && next < stop)
            stop = next;
    }
    begin = slot->data + at;
    end = slot->data + stop;
    if (holder)
        *holder = slot;
    return true;
}

void fetchCompressed(XrefTable& table, int32_t num, const XrefEntry& entry, PdfObject& result)
{
    result.setNull();
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    DecodedObjectStream* slot = nullptr;
    PdfParser parser;
    if (!storedObjectText(table, num, entry, begin, end, &slot) ||
        !openMemoryParser(begin, int32_t(end - begin), parser))
        return;
    OwnedObject object;
    ++slot->readers;
    parser.nextObject(*object);
    parser.destroy();
    --slot->readers;
    // Objects inside object streams are never streams (those parse as
    // errors here) nor keywords.
    if (object->is(ObjectKind::error) || object->is(ObjectKind::eof) || object->is(ObjectKind::cmd) ||
        object->is(ObjectKind::stream) || object->is(ObjectKind::none))
        return;
    result = object.take();
}

void destroyObjectStreamCache(ObjectStreamCache* cache)
{
    if (!cache)
        return;
    for (DecodedObjectStream& slot : cache->slots)
        clearSlot(slot);
    std::free(cache);
}

namespace {

bool objectText(XrefTable& table, int32_t num, const XrefEntry& entry, const uint8_t*& begin, const uint8_t*& end)
{
    return storedObjectText(table, num, entry, begin, end);
}

}  // namespace

const StoredObjectAccess kObjectStreamAccess = {fetchCompressed, objectText, destroyObjectStreamCache};

void addObjectStreamEntries(XrefTable& table)
{
    ScannedObjects objects;
    if (!objects.build(table))
        return;
    int32_t scanned = table.size;
    for (int32_t number = 0; number < scanned; ++number) {
        // Objects that cannot be streams are not parsed, and the others only
        // within their own bytes until they show to be object streams: one
        // left open would be read to the end of the file.
        if (table.entries[number].inUse != 1 || !opensDictionary(table, table.entries[number].offset) ||
            !isObjectStream(objects, table, number))
            continue;
        DecodedObjectStream* slot = findObjectStream(table, number);
        if (!slot)
            continue;
        for (int32_t i = 0; i < slot->count; ++i) {
            int32_t inside = slot->pairs[i].number;
            // Objects written directly in the file win over stored copies,
            // and the first object stream to claim a number keeps it.
            if (inside >= table.size || table.entries[inside].offset != -1)
                continue;
            table.entries[inside] = {number, i, kCompressedEntry};
        }
    }
}

}  // namespace vn
