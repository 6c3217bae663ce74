#include "interp/render_job.h"

#include "vnpdf/results.h"

namespace vn {

// The interpreter is not bound yet: every render answers that it is missing.
int32_t renderPdfPage(LoadRequest*) { return kErrorInterpreterMissing; }
int32_t renderPostScriptPage(LoadRequest*) { return kErrorInterpreterMissing; }

}  // namespace vn
