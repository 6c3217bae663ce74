#include "filter/file_info.h"

namespace vn {

int32_t psGeometry(InfoRequest* request, int32_t yResolution)
{
    FileInfo* info = request->fileInfo;
    const float perInch = 0.010416667f;
    info->pageCount = 1;
    info->width = int32_t(float(request->xResolution) * perInch * 816.0f);
    info->height = int32_t(float(yResolution) * perInch * 1056.0f);
    choosePage(request);
    info->formatCode = 222;
    return 1;
}

}  // namespace vn
