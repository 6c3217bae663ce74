#include "pdf/document_catalog.h"

#include <cstdlib>
#include <cstring>

#include "pdf/container_growth.h"
#include "pdf/page_attributes.h"
#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_page.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kSlotGrowth = 32;

// The walk of one page tree. Intermediate nodes met by reference are
// remembered: a node reached a second time (a kid that refers back to an
// ancestor, or a node shared by two parents) fails the walk, so it can
// neither recurse without end nor grow exponentially.
class PageTreeWalk {
public:
    PageTreeWalk(DocumentCatalog& catalog, int32_t tableSize, bool damaged)
        : catalog_(catalog), tableSize_(tableSize), damaged_(damaged)
    {
    }
    ~PageTreeWalk() { std::free(visited_); }

    bool prepare()
    {
        visited_ = static_cast<uint8_t*>(sys::heapCalloc(size_t(tableSize_ > 0 ? tableSize_ : 1), 1));
        return visited_ != nullptr;
    }

    // Marks the node that raw names; false when it was reached before.
    bool visit(const PdfObject& raw)
    {
        if (!raw.is(ObjectKind::ref))
            return true;
        int32_t num = raw.refNumber();
        if (num < 0 || num >= tableSize_)
            return true;  // unresolvable: the kid will not be a dictionary
        if (visited_[num])
            return false;
        visited_[num] = 1;
        return true;
    }

    int32_t walk(const PdfDictionary& node, const PageAttributes* parent, int32_t count, int32_t depth);

private:
    bool store(PdfPage* page, int32_t count);

    DocumentCatalog& catalog_;
    int32_t tableSize_;
    bool damaged_;
    uint8_t* visited_ = nullptr;
};

bool PageTreeWalk::store(PdfPage* page, int32_t count)
{
    if (count >= catalog_.pageCapacity) {
        constexpr int32_t kMaxSlots = INT32_MAX / int32_t(sizeof(PdfPage*));
        if (catalog_.pageCapacity >= kMaxSlots)
            return false;
        int32_t grown = nextCapacity(catalog_.pageCapacity, kSlotGrowth, kMaxSlots);
        PdfPage** slots = static_cast<PdfPage**>(sys::heapRealloc(catalog_.pages, size_t(grown) * sizeof(PdfPage*)));
        if (!slots)
            return false;
        for (int32_t i = catalog_.pageCapacity; i < grown; ++i)
            slots[i] = nullptr;
        catalog_.pages = slots;
        catalog_.pageCapacity = grown;
    }
    catalog_.pages[count] = page;
    return true;
}

int32_t PageTreeWalk::walk(const PdfDictionary& node, const PageAttributes* parent, int32_t count, int32_t depth)
{
    if (depth > kMaxPageTreeDepth)
        return -1;
    PageAttributes attributes;
    attributes.init(parent, node);
    PdfObject kids;
    node.lookup("Kids", kids);
    if (!kids.is(ObjectKind::array)) {
        attributes.release();
        kids.release();
        return damaged_ ? count : -1;
    }

    for (int32_t i = 0; count >= 0 && i < kids.arrayValue()->length; ++i) {
        PdfObject raw;
        PdfObject kid;
        kids.arrayValue()->getRaw(i, raw);
        kids.arrayValue()->get(i, kid);
        if (!kid.is(ObjectKind::dictionary)) {
            // In a damaged file a kid whose object was lost, or the rest of
            // a reference cut short, adds no page.
            if (!damaged_)
                count = -1;
        } else {
            const PdfDictionary& dictionary = *kid.dictionaryValue();
            DictEntry* type = dictionary.find("Type");
            if (type && type->value.matchesName("Page")) {
                PageAttributes pageAttributes;
                pageAttributes.init(&attributes, dictionary);
                PdfPage* page = PdfPage::create(count + 1, dictionary, pageAttributes);
                if (!page || !page->ok || !store(page, count)) {
                    PdfPage::destroy(page);
                    count = -1;
                } else {
                    ++count;
                }
            } else if (!visit(raw)) {
                count = -1;
            } else {
                count = walk(dictionary, &attributes, count, depth + 1);
            }
        }
        raw.release();
        kid.release();
    }
    attributes.release();
    kids.release();
    return count;
}

}  // namespace

void DocumentCatalog::build(const PdfObject& catalog, int32_t tableSize, bool damaged)
{
    ok = 1;
    pages = nullptr;
    pageCount = 0;
    pageCapacity = 0;

    PdfObject rawPages;
    PdfObject root;
    PdfObject count;
    if (catalog.is(ObjectKind::dictionary)) {
        catalog.dictionaryValue()->lookupRaw("Pages", rawPages);
        rawPages.fetch(root);
    }
    if (root.is(ObjectKind::dictionary))
        root.dictionaryValue()->lookup("Count", count);
    if (!count.is(ObjectKind::integer) && !(damaged && root.is(ObjectKind::dictionary))) {
        ok = 0;
    } else {
        // "Count" only sizes the first slot table: a negative one gives none,
        // and one larger than the objects in the file cannot all be pages
        // that exist.
        int32_t capacity = count.is(ObjectKind::integer) ? count.integerValue() : 0;
        if (capacity < 0)
            capacity = 0;
        if (capacity > tableSize)
            capacity = tableSize > 0 ? tableSize : 0;
        if (capacity > 0) {
            pages = static_cast<PdfPage**>(sys::heapCalloc(size_t(capacity), sizeof(PdfPage*)));
            if (pages)
                pageCapacity = capacity;
        }
        PageTreeWalk walk(*this, tableSize, damaged);
        int32_t found = -1;
        if (walk.prepare() && walk.visit(rawPages))
            found = walk.walk(*root.dictionaryValue(), nullptr, 0, 0);
        if (found < 0) {
            ok = 0;
        } else {
            pageCount = found;
        }
    }
    rawPages.release();
    root.release();
    count.release();
}

void DocumentCatalog::release()
{
    for (int32_t i = 0; i < pageCapacity; ++i)
        PdfPage::destroy(pages[i]);
    std::free(pages);
    pages = nullptr;
    pageCount = 0;
    pageCapacity = 0;
}

}  // namespace vn
