// The document catalog and the table of pages its page tree yields, each
// page with the attributes it inherits.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

struct PdfDictionary;
struct PdfPage;
struct PageAttributes;

// Page tree nodes nested deeper than this make the walk fail.
constexpr int32_t kMaxPageTreeDepth = 128;

struct DocumentCatalog {
    PdfPage** pages;  // slot i holds page i + 1; owned
    int32_t pageCount;
    int32_t pageCapacity;
    int32_t ok;

    // Reads the catalog object and walks its page tree; ok tells whether
    // every node and page was usable. tableSize bounds the object numbers of
    // the nodes (those of the thread's current table). A damaged tree (of a
    // rebuilt table) gives the pages the walk can still reach: a kid that is
    // not a dictionary (its object lost) and a node without "Kids" add no
    // pages, and the root needs no "Count".
    void build(const PdfObject& catalog, int32_t tableSize, bool damaged);
    // Destroys every page and the slot table.
    void release();
};

}  // namespace vn
