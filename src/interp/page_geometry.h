// What the PDF render job asks of the interpreter for a page's boxes: the
// device size, whether it draws the crop box itself, and which part of its
// raster the delivery hands to the kernel.
#pragma once

#include "pdf/page_query.h"

#include <cstdint>

namespace vn {

struct PdfPageGeometry {
    // The page the interpreter draws, in pixels, not swapped for rotation.
    int32_t width;
    int32_t height;
    // 1: the interpreter's crop box switch is given and it draws the visible
    // box itself. 0: it draws the media box.
    int32_t useCropBox;
    // Pixels of the drawn raster (rotated as shown) left of and below the
    // part delivered to the kernel.
    int32_t xOffset;
    int32_t yOffset;
};

// The geometry of a page that queryPdfPage described with useCropBox 1:
// kSuccess, or kErrorInvalidRequest when the page drawn is 2^31 pixels wide
// or high.
int32_t pdfPageGeometry(const PageQueryResult& query, int32_t xResolution, int32_t yResolution,
                        PdfPageGeometry* geometry);

}  // namespace vn
