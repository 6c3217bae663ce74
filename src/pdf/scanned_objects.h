// The objects a rebuild's scan found, each read within its own bytes: from
// its header line up to the next header the scan found. A dictionary or
// array left open then ends where the next object begins, so reading every
// object once costs time linear in the file's size, and such reads are not
// charged to the document's budget.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

struct XrefTable;

struct ScannedObjects {
    int32_t* offsets = nullptr;  // of the objects written directly, ascending; owned
    int32_t count = 0;

    ScannedObjects() = default;
    ScannedObjects(const ScannedObjects&) = delete;
    ScannedObjects& operator=(const ScannedObjects&) = delete;
    ~ScannedObjects();

    // Sorts the offsets of the table's direct entries; false when memory is short.
    bool build(const XrefTable& table);
    // The object num as its entry gives it, parsed no further than the next
    // object (a stored object through its object stream, where it ends at
    // the next one anyway); null when it cannot be read. result must hold
    // nothing.
    void parse(XrefTable& table, int32_t num, PdfObject& result) const;
};

}  // namespace vn
