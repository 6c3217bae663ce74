#include "pdf/pdf_array.h"

#include <cstdlib>

#include "pdf/container_growth.h"

namespace vn {

namespace {

constexpr int32_t kFirstCapacity = 8;
constexpr int32_t kMaxCapacity = int32_t(INT32_MAX / sizeof(PdfObject));

}  // namespace

PdfArray* PdfArray::create()
{
    PdfArray* array = static_cast<PdfArray*>(std::malloc(sizeof(PdfArray)));
    if (!array)
        return nullptr;
    array->elements = nullptr;
    array->capacity = 0;
    array->length = 0;
    array->refCount = 1;
    return array;
}

void PdfArray::destroy(PdfArray* array)
{
    if (!array)
        return;
    for (int32_t i = 0; i < array->length; ++i)
        array->elements[i].release();
    std::free(array->elements);
    std::free(array);
}

bool PdfArray::add(PdfObject& object)
{
    if (length + 1 > capacity) {
        if (capacity >= kMaxCapacity) {
            object.release();
            return false;
        }
        int32_t grown = nextCapacity(capacity, kFirstCapacity, kMaxCapacity);
        PdfObject* run = static_cast<PdfObject*>(std::realloc(elements, size_t(grown) * sizeof(PdfObject)));
        if (!run) {
            object.release();
            return false;
        }
        elements = run;
        capacity = grown;
    }
    elements[length++] = object;
    object.kind = ObjectKind::none;
    return true;
}

void PdfArray::get(int32_t index, PdfObject& result) const
{
    if (index < 0 || index >= length) {
        result.setNull();
        return;
    }
    elements[index].fetch(result);
}

void PdfArray::getRaw(int32_t index, PdfObject& result) const
{
    if (index < 0 || index >= length) {
        result.setNull();
        return;
    }
    elements[index].copy(result);
}

}  // namespace vn
