// The render jobs fltLoad dispatches to by the file's format code.
#pragma once

#include "vnpdf/records.h"

namespace vn {

// Rasterise the request's page into its bitmap through the interpreter: the
// delivery status, or a negative code. A temporary copy of the input made
// for the interpreter is deleted on every outcome.
int32_t renderPdfPage(LoadRequest* request);
int32_t renderPostScriptPage(LoadRequest* request);

// The fonts folder into buffer (260 bytes): 1, or -726 when there is none
// (the buffer is then empty).
int32_t findFontsFolder(char* buffer);

}  // namespace vn
