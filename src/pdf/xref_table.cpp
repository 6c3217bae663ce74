/*
 * Resolves an object number and generation to a parsed object, and frees the table that makes this
 * possible. A fetch checks the entry, the nesting depth and the cache in that order, then reads
 * from an object stream or from a slice of the file at the entry's offset. The plain-page test
 * applies the same entry checks but reads text without building an object. Both share fetchDepth,
 * raised around the nested reads.
 */
#include "pdf/xref_table.h"

#include <cstdlib>

#include "pdf/current_xref.h"
#include "pdf/fetch_cache.h"
#include "pdf/pdf_parser.h"
#include "pdf/plain_page_text.h"
#include "pdf/stream/file_slice_stream.h"
#include "platform/heap.h"

namespace vn {

namespace {

void freeTable(XrefTable* table)
{
    if (table->storedObjects)
        table->storedObjects->destroyCache(table->objectStreams);
    std::free(table->security);
    std::free(table->entries);
    table->trailer.release();
    destroyFetchCache(table->fetchCache);
    std::free(table);
}

}  // namespace

void destroyXrefTable(XrefTable* table)
{
    if (!table)
        return;
    ThreadRecord* record = existingThreadRecord();
    // Clearing the slot before the free keeps the thread from resolving references through a dead
    // table; a different current table stays current.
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
    // The offset test belongs to the second branch alone. A compressed entry's gen is an index, so
    // one with gen 3 still answers a request for generation 0 and refuses one for 3.
    if (entry.inUse == kCompressedEntry ? gen != 0 : entry.gen != gen || entry.offset < 0)
        return;
    // This stands before the cache lookup, so at depth 8 even an object fetched earlier comes back
    // null.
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
        storedObjects->fetch(*this, num, entry, result);
        --fetchDepth;
        endFetch(*this, frame, num, gen, result);
        return;
    }
    // Added in 64 bits because 32 could wrap: start 2147483647 with offset 1 gives 2147483648,
    // which is refused.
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
    // When the header is refused, result keeps the null set at the start, and endFetch still has
    // to close the frame.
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
        bool found = storedObjects->text(*this, num, entry, begin, end);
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
    // Text that is no plain page has returned by now and is charged nothing here; a refused byte
    // charge skips the object charge.
    return budget.chargeBytes(text.end - bytes) && budget.chargeObject(text.objects);
}

