// The document catalog and the table of pages its page tree yields, each
// page with the attributes it inherits.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

struct PdfDictionary;
struct PdfPage;
struct PageAttributes;
struct XrefTable;

// Page tree nodes nested deeper than this make the walk fail.
constexpr int32_t kMaxPageTreeDepth = 128;

struct DocumentCatalog {
    PdfPage** pages;  // every page: slot i holds page i + 1; one page: its one slot; owned
    int32_t pageCount;
    int32_t pageCapacity;
    int32_t ok;
    int32_t keptPage;  // 0 when every page is kept

    // Reads the catalog object and walks its page tree; ok tells whether
    // every node and page was usable. The table (the thread's current one)
    // bounds the object numbers of the nodes, and a rebuilt one marks the
    // tree as damaged: it gives the pages the walk can still reach, a kid
    // that is not a dictionary (its object lost) and a node without "Kids"
    // adding no pages, and the root needs no "Count". With keptPage 0 every
    // page is kept; otherwise only page keptPage, or the last page when
    // there are fewer, and the others are only counted and checked.
    void build(const PdfObject& catalog, XrefTable& table, int32_t keptPage);
    // Page n from 1 when it is kept, else null.
    PdfPage* page(int32_t n) const;
    // Destroys every page and the slot table.
    void release();
};

}  // namespace vn
