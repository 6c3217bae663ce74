// The part of a page that a reader shows: the media box with its corners in
// order, cut to the crop box. Either box may be written with any two
// opposite corners.
#pragma once

#include "pdf/page_attributes.h"

namespace vn {

// A box with left <= right and bottom <= top, in units of 1/72 inch.
struct PageBox {
    double left;
    double bottom;
    double right;
    double top;

    double width() const { return right - left; }
    double height() const { return top - bottom; }
    // False for a box of zero width or height (and for one of numbers that
    // are no sizes).
    bool hasArea() const { return width() > 0 && height() > 0; }
    bool contains(const PageBox& other) const
    {
        return left <= other.left && bottom <= other.bottom && right >= other.right && top >= other.top;
    }
};

struct PageRegion {
    PageBox media;
    // The crop box as stated, its corners in order; all 0 when none is.
    PageBox crop;
    // The crop box cut to the media box when that keeps some of the page;
    // otherwise the media box.
    PageBox visible;
    // 1 when visible comes from the crop box.
    int32_t cropped;
    // 1 when the page states a crop box that keeps nothing of the media box
    // (no area at all, or only an edge): it is set aside.
    int32_t cropSetAside;
    // 1 when both boxes are written lower left corner first.
    int32_t writtenInOrder;
};

// The region of a page from its attributes as the page tree gave them.
PageRegion pageRegion(const PageAttributes& attributes);

}  // namespace vn
