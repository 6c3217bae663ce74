// What the fetches of one document have parsed, so that within one reading
// no reference is parsed more than twice: shared resources, attributes and
// stream lengths come back as copies of the second parse (containers and
// streams shared by count). An object's first parse is not kept, since most
// objects are read once and are better freed at once. A fetch's result depends on the object and on how deep
// inside other fetches it runs, since nested fetches stop at a fixed depth;
// so each result is kept with the nesting it needed, and one that met that
// limit holds only at the depth it was parsed at. Answers are therefore
// exactly what parsing again would give.
//
// A stream result is one stream shared by the cache and every fetch of it,
// file position and all. Its data is therefore read only through new slices
// of the file (readStreamData), never by reading, seeking or rewinding the
// shared stream itself; only its dictionary is used as it is.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

struct FetchCache;
struct XrefTable;

// The enclosing computation's state, kept by beginFetch for endFetch.
struct FetchFrame {
    int32_t reach;  // deepest fetch depth reached, itself included
    bool cut;       // a nested fetch was refused for its depth
};

// A nested fetch refused for its depth: whatever encloses it holds only at
// its own depth.
void noteFetchCut(XrefTable& table);

// The result of an earlier parse of (num, gen) that holds at the table's
// current depth, copied into result (which must hold nothing); false when
// there is none.
bool findFetched(XrefTable& table, int32_t num, int32_t gen, PdfObject& result);

// Before a parse at the table's current depth: charges a nested fetch to
// the document's budget (false when that is used up) and starts a frame.
bool beginFetch(XrefTable& table, FetchFrame& outer);
// After the parse, with the table back at the depth beginFetch saw: keeps
// result for later fetches and ends the frame.
void endFetch(XrefTable& table, const FetchFrame& outer, int32_t num, int32_t gen, const PdfObject& result);

// Releases every kept result; a null cache is ignored.
void destroyFetchCache(FetchCache* cache);

}  // namespace vn
