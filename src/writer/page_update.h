// Incremental updates of a raster PDF this writer made: a page appended,
// inserted or replaced by fltSave, a page deleted by fltDeletePage. Each
// writes its objects, a cross-reference section and a trailer after the old
// end; the caller commits the OwnFileBlock last (update_commit.h).
#pragma once

#include "vnpdf/records.h"
#include "writer/save_context.h"

namespace vn {

// The own-file check, the page list, the previous section and the block
// values into the context, and the page mode settled against the page count:
// 1, -727, -7, -1, or -13 (replace outside 1..pageCount, or no room for one
// more page). Nothing is written.
int32_t readExistingFile(SaveContext& context);

// Opens the file as a document with the request's passwords for
// modification; the handle is closed meanwhile and reopened at its position.
// 1 when it opens (security is set up from the request), else -727 (its
// cross-reference chain reads only through a rebuild), -728, -721, -722, -14
// or -1. Nothing is written.
int32_t checkPasswords(SaveContext& context);

// The append or insert update, or the replace update, by context.mode: 1, -5,
// -1 or an encoder's failure.
int32_t writePageUpdate(SaveContext& context);

// fltDeletePage.
int32_t deletePage(DeleteRequest* request);

}  // namespace vn
