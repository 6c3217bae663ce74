// fltSave: one bitmap as one page of a raster PDF.
#pragma once

#include "vnpdf/records.h"
#include "writer/save_context.h"

namespace vn {

// 1, or a negative code; see the page writer's failure table.
int32_t savePage(SaveRequest* request);

// Chooses coding, wrap and sub-sampling from the request: 1, or -13 for a
// format code or bit depth the writer does not take.
int32_t chooseCoding(SaveContext& context);

// The page's width and height in points: the prepared bitmap's pixels, or
// scaled by its resolution (150 dots per inch when it has none).
void pageSizeInPoints(SaveContext& context, int32_t* width, int32_t* height);

// Writes the seven objects of a page group starting at object first: 1, -5, or
// an encoder's failure.
int32_t writePageGroup(SaveContext& context, int32_t first);

// Writes a whole new one-page file into the context's (empty) file.
int32_t writeNewFile(SaveContext& context);

}  // namespace vn
