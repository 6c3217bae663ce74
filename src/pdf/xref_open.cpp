// The open of a table: its sections read, or the file rebuilt, then the
// password gate and the entries of the objects stored in object streams.
// It stands above both the table and the object streams read through it.
#include <cstdlib>

#include "pdf/catalog_search.h"
#include "pdf/current_xref.h"
#include "pdf/fetch_cache.h"
#include "pdf/object_stream.h"
#include "pdf/offset_set.h"
#include "pdf/password_check.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_reader.h"
#include "pdf/xref_table.h"
#include "platform/heap.h"

namespace vn {

namespace {

// Drops every decoded object stream and every kept fetch, so that later
// fetches parse again under what the table knows now.
void forgetFetches(XrefTable& table)
{
    destroyObjectStreamCache(table.objectStreams);
    table.objectStreams = nullptr;
    destroyFetchCache(table.fetchCache);
    table.fetchCache = nullptr;
}

// Reads the newest section, at offset, and the older ones its "Prev" chain
// reaches; ok drops to 0 when one cannot be read.
void readSectionChain(XrefTable& table, TableReader& reader, int64_t offset)
{
    FileSliceStream& stream = *table.stream;
    const int64_t mostSections = table.fileLength / kMinXrefSectionLength + 1;
    OffsetSet visited;
    int32_t added = visited.add(offset);
    int64_t loads = stream.window->loads();
    while (added == 1 && reader.readSection(offset)) {
        // A chain that comes back to a section already read ends there:
        // its entries are all in the table already.
        added = visited.add(offset);
        if (added == 1 && visited.count > mostSections)
            break;
        // Sections that a writer appended one after another share their
        // windows; a chain built to jump between distant ones brings one
        // in for every section, and pays for it.
        int64_t now = stream.window->loads();
        stream.budget().chargeBytes((now - loads) * ReadBudget::kChainWindowWeight);
        loads = now;
    }
    if (added < 0)
        table.ok = 0;
}

// Drops what the sections gave and scans the file instead; false when the
// scan found no root.
bool rebuildTable(XrefTable& table, TableReader& reader)
{
    std::free(table.entries);
    table.entries = nullptr;
    table.size = 0;
    // A section that failed for want of memory is no damage to scan past.
    return !sys::outOfMemory() && reader.rebuild();
}

// After the password gate: the entries of stored objects, and the catalog
// of a rebuilt table that found no root; false when there is none.
bool completeEntries(XrefTable& table, bool rooted)
{
    // Object streams decoded while the gate looked up its entries were read
    // without the key it has found since, and so were the objects fetched
    // from them.
    forgetFetches(table);
    if (table.form == kXrefRebuilt) {
        addObjectStreamEntries(table);
        // Those fetches ran before the stored objects had entries: a stream
        // whose "Length" is one of them was read short.
        forgetFetches(table);
    }
    if (!rooted) {
        table.ok = findCatalog(table);
        forgetFetches(table);
    }
    return table.ok != 0;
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
    table->storedObjects = &kObjectStreamAccess;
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
    if (offset != 0)
        readSectionChain(*table, reader, offset);
    if (offset == 0 || !table->ok)
        table->ok = rebuildTable(*table, reader);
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
    if (!completeEntries(*table, rooted))
        setCurrentXref(record, previous);
    return table;
}

}  // namespace vn
