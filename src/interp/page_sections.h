// Where the parts of a PostScript file lie that render one of its pages,
// when its DSC comments lay the pages out: the header, prolog and setup,
// the page's own section, and what follows the last page.
#pragma once

#include <cstdint>

namespace vn {

// Bytes [begin, end) of the file.
struct ByteRange {
    uint32_t begin;
    uint32_t end;
};

// The ranges in file order, neighbours joined: one to three.
struct PageSections {
    ByteRange ranges[3];
    int32_t count;
};

// findPageSections' answer for a file whose comments do not lay its pages
// out: no failure, but the whole file has to run.
constexpr int32_t kNoPageLayout = 0;

// Scans the whole file at path. kSuccess (1) with the sections of page pageNumber
// (from 1) when the file's comments lay out exactly pageCount pages, each
// in its own section in file order: a DSC header (not EPS), "%%Pages:"
// with that count, "%%Page:" ordinals 1, 2, ... with nothing left open at a
// section's end, a prolog closed by "%%EndProlog", pages not in "Special"
// order. kNoPageLayout when they do not; -1 when
// memory runs out; -7 when the file cannot be read.
int32_t findPageSections(const char* path, int32_t pageNumber, int32_t pageCount, PageSections* sections);

}  // namespace vn
