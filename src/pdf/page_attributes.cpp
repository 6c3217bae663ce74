/*
 * Builds the attributes of one page tree node by starting from its parent's values, or from fixed
 * defaults when there is no parent, and then letting the node's own entries replace them. A
 * missing or unusable entry leaves the inherited value standing, so calling init from the root
 * downwards carries each value to the pages.
 */
#include "pdf/page_attributes.h"

#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"

namespace vn {

namespace {

// A box of exactly four elements replaces each coordinate that is a number;
// anything else leaves the box as it was.
void readBox(const PdfDictionary& node, const char* key, double box[4])
{
    PdfObject value;
    node.lookup(key, value);
    if (value.is(ObjectKind::array) && value.arrayValue()->length == 4) {
        for (int32_t i = 0; i < 4; ++i) {
            PdfObject element;
            value.arrayValue()->get(i, element);
            if (element.isNumber())
                box[i] = element.numberValue();
            element.release();
        }
    }
    value.release();
}

}  // namespace

void PageAttributes::init(const PageAttributes* parent, const PdfDictionary& node)
{
    // What resources held before is overwritten without being released, so an object already
    // initialised needs release() before another init.
    resources = PdfObject();
    if (parent) {
        for (int32_t i = 0; i < 4; ++i) {
            mediaBox[i] = parent->mediaBox[i];
            cropBox[i] = parent->cropBox[i];
        }
        rotate = parent->rotate;
        parent->resources.copy(resources);
    } else {
        static const double kLetter[4] = {0, 0, 612, 792};
        for (int32_t i = 0; i < 4; ++i) {
            mediaBox[i] = kLetter[i];
            cropBox[i] = 0;
        }
        rotate = 0;
        resources.setNull();
    }

    readBox(node, "MediaBox", mediaBox);
    readBox(node, "CropBox", cropBox);

    PdfObject value;
    node.lookup("Rotate", value);
    if (value.is(ObjectKind::integer))
        rotate = value.integerValue();
    value.release();
    // The remainder keeps its sign, hence the correction after it: 450 gives 90, while -90 stays
    // -90 and becomes 270.
    rotate %= 360;
    if (rotate < 0)
        rotate += 360;

    node.lookup("Resources", value);
    if (value.is(ObjectKind::dictionary)) {
        resources.release();
        // The count that lookup gave to value passes to resources here, which is why only the
        // other branch releases value.
        resources = value;
    } else {
        value.release();
    }
}

void PageAttributes::release() { resources.release(); }

}  // namespace vn
