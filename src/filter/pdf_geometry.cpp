#include "filter/file_info.h"
#include "vnpdf/results.h"

namespace vn {

int32_t pdfGeometry(InfoRequest* request, const char*)
{
    request->flags |= 0x01;
    return kErrorPdfOpen;
}

}  // namespace vn
