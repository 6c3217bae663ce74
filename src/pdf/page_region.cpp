#include "pdf/page_region.h"

#include <algorithm>

namespace vn {

namespace {

PageBox ordered(const double corners[4])
{
    return PageBox{std::min(corners[0], corners[2]), std::min(corners[1], corners[3]),
                   std::max(corners[0], corners[2]), std::max(corners[1], corners[3])};
}

bool inOrder(const double corners[4]) { return corners[0] <= corners[2] && corners[1] <= corners[3]; }

PageBox intersection(const PageBox& a, const PageBox& b)
{
    return PageBox{std::max(a.left, b.left), std::max(a.bottom, b.bottom), std::min(a.right, b.right),
                   std::min(a.top, b.top)};
}

}  // namespace

PageRegion pageRegion(const PageAttributes& attributes)
{
    PageRegion region{};
    const double* crop = attributes.cropBox;
    region.media = ordered(attributes.mediaBox);
    region.crop = ordered(crop);
    region.visible = region.media;
    region.writtenInOrder = inOrder(attributes.mediaBox) && inOrder(crop);
    const bool stated = crop[0] != 0 || crop[1] != 0 || crop[2] != 0 || crop[3] != 0;
    if (!stated)
        return region;
    // A crop box that keeps nothing of the page (a line, or a box beside
    // it) is set aside rather than showing an empty page or a box off the
    // page.
    PageBox kept = intersection(region.crop, region.media);
    if (kept.hasArea()) {
        region.visible = kept;
        region.cropped = 1;
    } else {
        region.cropSetAside = 1;
    }
    return region;
}

}  // namespace vn
