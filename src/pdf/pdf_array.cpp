/*
 * Keeps a growable run of objects whose first 8 places share one block with the array itself. When
 * a ninth object arrives, the run moves to a block of its own, and from then on is resized there.
 * Whether elements still points just behind the array is the only record of which case holds, so
 * both growing and destroying compare it with that address.
 */
#include "pdf/pdf_array.h"

#include <cstdlib>
#include <cstring>

#include "pdf/container_growth.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kFirstCapacity = 8;
// Keeps the byte size of a full run within INT32_MAX.
constexpr int32_t kMaxCapacity = int32_t(INT32_MAX / sizeof(PdfObject));

// The first run of elements lies in the same block as the array, just
// after it: most arrays never grow past it, and cost one allocation.
PdfObject* firstRun(PdfArray* array) { return reinterpret_cast<PdfObject*>(array + 1); }

}  // namespace

PdfArray* PdfArray::create()
{
    static_assert(sizeof(PdfArray) % alignof(PdfObject) == 0, "the first run follows the array aligned");
    PdfArray* array =
        static_cast<PdfArray*>(sys::heapAlloc(sizeof(PdfArray) + size_t(kFirstCapacity) * sizeof(PdfObject)));
    if (!array)
        return nullptr;
    array->elements = firstRun(array);
    array->capacity = kFirstCapacity;
    array->length = 0;
    array->refCount = 1;
    return array;
}

void PdfArray::destroy(PdfArray* array)
{
    if (!array)
        return;
    // The elements must go first, as they may lie in the very block that is freed last.
    for (int32_t i = 0; i < array->length; ++i)
        array->elements[i].release();
    if (array->elements != firstRun(array))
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
        bool first = elements == firstRun(this);
        // The first run cannot be resized, being the inside of another block. If resizing a
        // separate run fails, the old one stays valid and the array is unchanged.
        PdfObject* run = static_cast<PdfObject*>(
            first ? sys::heapAlloc(size_t(grown) * sizeof(PdfObject))
                  : sys::heapRealloc(elements, size_t(grown) * sizeof(PdfObject)));
        if (!run) {
            object.release();
            return false;
        }
        if (first)
            std::memcpy(static_cast<void*>(run), elements, size_t(length) * sizeof(PdfObject));
        elements = run;
        capacity = grown;
    }
    elements[length++] = object;
    // The bitwise copy now holds the count; without this the caller's release would drop it a
    // second time.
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
