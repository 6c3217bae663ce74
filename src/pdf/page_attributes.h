// The attributes a page inherits through the page tree: media box, crop box,
// rotation and resources, the nearest node that states one winning.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

struct PdfDictionary;

struct PageAttributes {
    double mediaBox[4];  // x1, y1, x2, y2 in units of 1/72 inch
    double cropBox[4];   // all 0 when no crop box applies
    int32_t rotate;      // degrees, 0 to 359
    PdfObject resources; // a resource dictionary (one count of it) or null

    // parent's attributes (or the defaults: US Letter, no crop box, no
    // rotation, no resources) overridden by what node states.
    void init(const PageAttributes* parent, const PdfDictionary& node);
    void release();
};

}  // namespace vn
