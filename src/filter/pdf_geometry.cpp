/*
 * Fills FileInfo's size, page count and, where none was requested, depth from a single page query.
 * The query gets the resolutions, page number and password of the request, and its sizes are
 * rounded to whole pixels here.
 */
#include "filter/file_info.h"
#include "filter/format_detection.h"
#include "pdf/page_query.h"
#include "vnpdf/results.h"

#include <cstring>

namespace vn {

int32_t pdfGeometry(InfoRequest* request, const char* path)
{
    FileInfo* info = request->fileInfo;
    // Only raster PDFs this filter wrote are probed for their image's depth.
    int32_t probe = 0;
    if (request->bitsPerPixel == 0 && isOwnRasterPdf(request->file))
        probe = -1;
    request->flags |= kOptionWholePage;

    char password[sizeof request->password + 1];
    std::memcpy(password, request->password, sizeof request->password);
    password[sizeof request->password] = '\0';
    PageQueryResult result{};
    // -1 asks the query for the image's depth, 0 does not.
    result.bitsPerPixel = probe;
    int32_t page = request->pageSelection ? request->pageSelection->pageNumber : 1;
    int32_t status = queryPdfPage(path, &result, request->xResolution, request->yResolution, page,
                                  password[0] ? password : nullptr, 1);
    std::memset(password, 0, sizeof password);
    if (status < 1)
        return status;

    // A requested depth stands. Otherwise 2 bits become 4, and an unlisted depth leaves the 0 that
    // describePreparedFile turns into 24.
    if (request->bitsPerPixel == 0) {
        switch (result.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
        case 24:
            info->bitsPerPixel = result.bitsPerPixel;
            break;
        case 2:
            info->bitsPerPixel = 4;
            break;
        default:
            break;
        }
    }
    info->width = roundHalfDown(result.width);
    info->height = roundHalfDown(result.height);
    info->pageCount = result.pageCount;
    // A quarter turn swaps the sides: 612 x 792 becomes 792 x 612.
    if (result.rotate == 90 || result.rotate == 270) {
        info->width = roundHalfDown(result.height);
        info->height = roundHalfDown(result.width);
    }
    return kSuccess;
}

}  // namespace vn
