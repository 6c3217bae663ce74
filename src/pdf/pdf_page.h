// One page of a document: its number, its inherited attributes, and its
// "Annots" and "Contents" values as written (references unresolved).
#pragma once

#include <cstdint>

#include "pdf/page_attributes.h"
#include "pdf/pdf_object.h"

namespace vn {

struct PdfPage {
    int32_t number;  // from 1
    PageAttributes attributes;
    PdfObject annots;    // a ref, an array or null
    PdfObject contents;  // a ref, an array or null
    int32_t ok;

    // A new page that takes ownership of attributes (released when memory
    // is short, answering null). ok is 0 when "Annots" or "Contents" is of
    // another kind.
    static PdfPage* create(int32_t number, const PdfDictionary& page, PageAttributes& attributes);
    static void destroy(PdfPage* page);
    // Whether the page's "Annots" and "Contents" are of the kinds create
    // takes (a ref, an array, or absent or null).
    static bool hasContentKinds(const PdfDictionary& page);
};

}  // namespace vn
