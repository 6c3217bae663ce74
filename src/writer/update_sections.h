// The pieces every incremental update writes: object 1 again, the new page
// tree root, cross-reference entries and the trailer. Each answers 1, -5 on a
// short write or -1 when memory runs out.
#pragma once

#include "writer/save_context.h"

namespace vn {

// Object 1 in its update form, its offset into obj1Offset.
int32_t writeInfoUpdate(SaveContext& context);

// Points pagesOffset (file and context) at the end of the file, then writes
// object 3 there with count kids: the page list in order, without the page
// at index skip (-1: none), with page inserted before index insertAt (-1:
// none; pageList.count: after the last).
int32_t writePagesUpdate(SaveContext& context, int32_t count, int32_t skip, int32_t page, int32_t insertAt);

// "xref\r0 2\r", the free head and object 1's entry; answers the section's
// offset in xrefOffset.
int32_t writeXrefUpdateStart(SaveContext& context, int32_t* xrefOffset);
// The in-use entries of objects first .. first + count - 1 as recorded.
int32_t writeXrefUpdateEntries(SaveContext& context, int32_t first, int32_t count);

// The trailer of an append, insert or delete; /Encrypt and /ID when
// security is on.
int32_t writeTrailerUpdate(SaveContext& context, int32_t size, int32_t xrefOffset);

// The append or insert update, and the replace update (page_update.cpp).
int32_t writeAppendSection(SaveContext& context);
int32_t writeReplaceSection(SaveContext& context);

}  // namespace vn
