#include "pdf/xref_table.h"

#include <cstdlib>
#include <cstring>

#include "pdf/catalog_search.h"
#include "pdf/current_xref.h"
#include "pdf/fetch_cache.h"
#include "pdf/object_stream.h"
#include "pdf/offset_set.h"
#include "pdf/password_check.h"
#include "pdf/pdf_parser.h"
#include "pdf/plain_page_text.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_reader.h"
#include "platform/heap.h"

namespace vn {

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

