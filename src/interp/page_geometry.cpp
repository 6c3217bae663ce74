#include "interp/page_geometry.h"

#include "platform/raster_size.h"
#include "vnpdf/results.h"

namespace vn {

namespace {

constexpr double kPerPoint = 0.013888888888888888;  // 1/72

// The interpreter's crop box switch cuts the crop box to the media box
// rightly when both are written lower left corner first. With one of them
// written the other way round it was seen to draw the whole crop box, off
// the page where that reaches past the media box; a crop box inside the
// media box needs no cut and is drawn rightly however it is written.
bool interpreterDrawsVisibleBox(const PageRegion& region)
{
    return !region.cropped || region.writtenInOrder || region.media.contains(region.crop);
}

}  // namespace

int32_t pdfPageGeometry(const PageQueryResult& query, int32_t xResolution, int32_t yResolution,
                        PdfPageGeometry* geometry)
{
    const PageRegion& region = query.region;
    *geometry = PdfPageGeometry{};
    if (interpreterDrawsVisibleBox(region)) {
        geometry->width = roundHalfDown(query.width);
        geometry->height = roundHalfDown(query.height);
        // A crop box that keeps nothing would be drawn as its empty remnant,
        // or the page refused.
        geometry->useCropBox = region.cropSetAside ? 0 : 1;
        return kSuccess;
    }

    // The media box is drawn, and the visible part taken from it where the
    // page's rotation puts it. In points from the media box's lower left:
    const PageBox& media = region.media;
    const double left = region.visible.left - media.left;
    const double right = region.visible.right - media.left;
    const double bottom = region.visible.bottom - media.bottom;
    const double top = region.visible.top - media.bottom;
    double x = left;
    double y = bottom;
    switch (query.rotate) {
    case 90:
        x = bottom;
        y = media.width() - right;
        break;
    case 180:
        x = media.width() - right;
        y = media.height() - top;
        break;
    case 270:
        x = media.height() - top;
        y = left;
        break;
    default:
        break;
    }
    const double width = media.width() * xResolution * kPerPoint;
    const double height = media.height() * yResolution * kPerPoint;
    if (!pixelSizeFits(width) || !pixelSizeFits(height))
        return kErrorInvalidRequest;
    geometry->width = roundHalfDown(width);
    geometry->height = roundHalfDown(height);
    geometry->useCropBox = 0;
    geometry->xOffset = roundHalfDown(x * xResolution * kPerPoint);
    geometry->yOffset = roundHalfDown(y * yResolution * kPerPoint);
    return kSuccess;
}

}  // namespace vn
