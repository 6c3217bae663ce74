/*
 * Builds and frees page records, and checks a page dictionary's two content entries against the
 * kinds a page may hold. The check and create share one kind test. An entry of a wrong kind still
 * yields a page, marked by ok, while a null answer means memory ran out.
 */
#include "pdf/pdf_page.h"

#include <cstdlib>

#include "pdf/pdf_dictionary.h"
#include "platform/heap.h"

namespace vn {

namespace {

bool isContentKind(const PdfObject& value)
{
    return value.is(ObjectKind::ref) || value.is(ObjectKind::array) || value.is(ObjectKind::null);
}

bool hasContentKind(const PdfDictionary& dictionary, const char* key)
{
    const DictEntry* entry = dictionary.find(key);
    return !entry || isContentKind(entry->value);
}

}  // namespace

bool PdfPage::hasContentKinds(const PdfDictionary& page)
{
    return hasContentKind(page, "Annots") && hasContentKind(page, "Contents");
}

PdfPage* PdfPage::create(int32_t number, const PdfDictionary& dictionary, PageAttributes& attributes)
{
    PdfPage* page = static_cast<PdfPage*>(sys::heapAlloc(sizeof(PdfPage)));
    if (!page) {
        attributes.release();
        return nullptr;
    }
    page->number = number;
    page->attributes = attributes;
    // The copy above is bit for bit, so the caller's resources must let go, or both sides would
    // release the same payload.
    attributes.resources.kind = ObjectKind::none;
    page->ok = 1;
    // The memory is raw, so both values are made empty before a lookup fills them.
    page->annots = PdfObject();
    page->contents = PdfObject();

    dictionary.lookupRaw("Annots", page->annots);
    if (!isContentKind(page->annots)) {
        page->annots.release();
        page->annots.setNull();
        page->contents.setNull();
        page->ok = 0;
        return page;
    }
    dictionary.lookupRaw("Contents", page->contents);
    if (!isContentKind(page->contents)) {
        page->contents.release();
        page->contents.setNull();
        page->ok = 0;
    }
    return page;
}

void PdfPage::destroy(PdfPage* page)
{
    if (!page)
        return;
    page->attributes.release();
    page->annots.release();
    page->contents.release();
    std::free(page);
}

}  // namespace vn
