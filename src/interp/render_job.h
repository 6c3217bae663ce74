// The render jobs fltLoad dispatches to by the file's format code.
#pragma once

#include "vnpdf/records.h"

namespace vn {

// Rasterise the request's page into its bitmap; the delivery status or a
// negative code.
int32_t renderPdfPage(LoadRequest* request);
int32_t renderPostScriptPage(LoadRequest* request);

}  // namespace vn
