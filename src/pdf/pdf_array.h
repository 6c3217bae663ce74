// A shared, counted run of objects. A new array is empty with one count; the
// array owns its elements and releases them when its last count goes.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

struct PdfArray {
    PdfObject* elements;
    int32_t capacity;
    int32_t length;
    int32_t refCount;

    // A new empty array with refCount 1, or null when memory is short.
    static PdfArray* create();
    // Releases every element and frees the array, whatever refCount says.
    static void destroy(PdfArray* array);

    // Moves the object in (it is left as none). When the run cannot grow the
    // object is released instead and the answer is false.
    bool add(PdfObject& object);
    // fetch (references resolved) / copy of an element; null out of range.
    void get(int32_t index, PdfObject& result) const;
    void getRaw(int32_t index, PdfObject& result) const;
};

}  // namespace vn
