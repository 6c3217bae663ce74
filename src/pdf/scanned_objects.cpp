#include "pdf/scanned_objects.h"

#include <algorithm>
#include <cstdlib>

#include "pdf/pdf_parser.h"
#include "pdf/read_budget.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_table.h"
#include "platform/heap.h"

namespace vn {

ScannedObjects::~ScannedObjects() { std::free(offsets); }

bool ScannedObjects::build(const XrefTable& table)
{
    int32_t direct = 0;
    for (int32_t i = 0; i < table.size; ++i)
        if (table.entries[i].inUse == 1 && table.entries[i].offset >= 0)
            ++direct;
    std::free(offsets);
    count = 0;
    offsets = static_cast<int32_t*>(sys::heapAlloc(size_t(direct > 0 ? direct : 1) * sizeof(int32_t)));
    if (!offsets)
        return false;
    for (int32_t i = 0; i < table.size; ++i)
        if (table.entries[i].inUse == 1 && table.entries[i].offset >= 0)
            offsets[count++] = table.entries[i].offset;
    std::sort(offsets, offsets + count);
    return true;
}

void ScannedObjects::parse(XrefTable& table, int32_t num, PdfObject& result) const
{
    result.setNull();
    if (num < 0 || num >= table.size)
        return;
    const XrefEntry& entry = table.entries[num];
    if (entry.inUse == kCompressedEntry) {
        table.fetch(num, 0, result);
        return;
    }
    int64_t at = int64_t(table.start) + entry.offset;
    if (entry.inUse != 1 || entry.offset < 0 || at > INT32_MAX)
        return;
    const int32_t* next = std::upper_bound(offsets, offsets + count, entry.offset);
    int32_t length = next == offsets + count ? -1 : *next - entry.offset;
    // Each such read ends at the next object, so reading every object once
    // costs no more than the file's size: it is given back to the budget,
    // which guards the reads that could run on. One object that alone uses
    // the budget up still ends the document's reading.
    ReadBudget& budget = table.stream->budget();
    const ReadBudget before = budget;
    PdfObject none;
    PdfObject slice;
    slice.setStream(table.stream->makeSlice(uint32_t(at), length, none.setNull()));
    PdfParser parser;
    if (!slice.is(ObjectKind::stream) || !parser.init(slice))
        return;
    if (parser.objectHeader(num, entry.gen)) {
        result.release();
        parser.nextObject(result);
    }
    parser.destroy();
    if (!budget.exceeded)
        budget = before;
}

}  // namespace vn
