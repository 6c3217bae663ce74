#include "pdf/document_catalog.h"

#include <cstdlib>
#include <cstring>

#include "pdf/container_growth.h"
#include "pdf/page_attributes.h"
#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_page.h"
#include "pdf/xref_table.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kSlotGrowth = 32;

// What the walk knows of each object number.
constexpr uint8_t kVisitedNode = 1;  // an intermediate node reached by reference
constexpr uint8_t kPlainKnown = 2;   // its text was read for a plain page (kPlainPage says how)
constexpr uint8_t kPlainPage = 4;

// The attributes in from as a second holder of their resources.
void copyAttributes(const PageAttributes& from, PageAttributes& to)
{
    to = from;
    to.resources = PdfObject();
    from.resources.copy(to.resources);
}

// The walk of one page tree. Intermediate nodes met by reference are
// remembered: a node reached a second time (a kid that refers back to an
// ancestor, or a node shared by two parents) fails the walk, so it can
// neither recurse without end nor grow exponentially.
class PageTreeWalk {
public:
    PageTreeWalk(DocumentCatalog& catalog, XrefTable& table, bool damaged)
        : catalog_(catalog), table_(table), tableSize_(table.size), damaged_(damaged)
    {
    }
    ~PageTreeWalk()
    {
        std::free(marks_);
        lastKid_.release();
        if (lastParentNode_ >= 0)
            lastParent_.release();
    }

    bool prepare()
    {
        marks_ = static_cast<uint8_t*>(sys::heapCalloc(size_t(tableSize_ > 0 ? tableSize_ : 1), 1));
        return marks_ != nullptr;
    }

    // Marks the node that raw names; false when it was reached before.
    bool visit(const PdfObject& raw)
    {
        if (!raw.is(ObjectKind::ref))
            return true;
        int32_t num = raw.refNumber();
        if (num < 0 || num >= tableSize_)
            return true;  // unresolvable: the kid will not be a dictionary
        if (marks_[num] & kVisitedNode)
            return false;
        marks_[num] |= kVisitedNode;
        return true;
    }

    int32_t walk(const PdfDictionary& node, const PageAttributes* parent, int32_t count, int32_t depth);

    // With one page kept: after a walk that found count pages, fewer than
    // the one asked for, the last of them becomes the kept page.
    bool keepLast(int32_t count);

private:
    bool keeps(int32_t number) const { return catalog_.keptPage == 0 || catalog_.keptPage == number; }
    bool store(PdfPage* page, int32_t count);
    // Whether the kid that raw names is a page that may be counted from its
    // text alone; read once for each object.
    bool plainPage(const PdfObject& raw);
    // Remembers a page counted but not kept, and the node it inherits from.
    void noteLast(const PdfObject& raw, const PageAttributes& parent, int32_t node);

    DocumentCatalog& catalog_;
    XrefTable& table_;
    int32_t tableSize_;
    bool damaged_;
    uint8_t* marks_ = nullptr;
    int32_t nodes_ = 0;  // nodes walked so far, each one's serial number
    PdfObject lastKid_;
    PageAttributes lastParent_;
    int32_t lastParentNode_ = -1;  // the serial number of the node lastParent_ belongs to
};

bool PageTreeWalk::store(PdfPage* page, int32_t count)
{
    if (catalog_.keptPage != 0) {
        catalog_.pages[0] = page;
        return true;
    }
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

bool PageTreeWalk::plainPage(const PdfObject& raw)
{
    if (!raw.is(ObjectKind::ref))
        return false;
    int32_t num = raw.refNumber();
    int32_t gen = raw.refGeneration();
    if (num < 0 || num >= tableSize_)
        return false;
    uint8_t& mark = marks_[num];
    if (mark & kPlainKnown) {
        // Known plain under the generation its entry holds, the one a
        // reference must name to reach it.
        const XrefEntry& entry = table_.entries[num];
        return (mark & kPlainPage) && gen == (entry.inUse == kCompressedEntry ? 0 : entry.gen);
    }
    bool plain = table_.isPlainPage(num, gen);
    mark |= plain ? kPlainKnown | kPlainPage : kPlainKnown;
    return plain;
}

void PageTreeWalk::noteLast(const PdfObject& raw, const PageAttributes& parent, int32_t node)
{
    lastKid_.release();
    raw.copy(lastKid_);
    if (node == lastParentNode_)
        return;
    if (lastParentNode_ >= 0)
        lastParent_.release();
    copyAttributes(parent, lastParent_);
    lastParentNode_ = node;
}

bool PageTreeWalk::keepLast(int32_t count)
{
    PdfObject kid;
    lastKid_.fetch(kid);
    bool kept = false;
    if (kid.is(ObjectKind::dictionary) && lastParentNode_ >= 0) {
        PageAttributes attributes;
        attributes.init(&lastParent_, *kid.dictionaryValue());
        PdfPage* page = PdfPage::create(count, *kid.dictionaryValue(), attributes);
        kept = page && page->ok && store(page, count - 1);
        if (!kept)
            PdfPage::destroy(page);
    }
    kid.release();
    return kept;
}

int32_t PageTreeWalk::walk(const PdfDictionary& node, const PageAttributes* parent, int32_t count, int32_t depth)
{
    if (depth > kMaxPageTreeDepth)
        return -1;
    const int32_t serial = nodes_++;
    PageAttributes attributes;
    attributes.init(parent, node);
    OwnedObject kids;
    node.lookup("Kids", *kids);
    if (!kids->is(ObjectKind::array)) {
        attributes.release();
        return damaged_ ? count : -1;
    }

    for (int32_t i = 0; count >= 0 && i < kids->arrayValue()->length; ++i) {
        OwnedObject raw;
        kids->arrayValue()->getRaw(i, *raw);
        // A page that is only counted needs no attributes: when its text
        // shows it to be a usable page it is not even parsed.
        if (!keeps(count + 1) && plainPage(*raw)) {
            noteLast(*raw, attributes, serial);
            ++count;
            continue;
        }
        OwnedObject kid;
        kids->arrayValue()->get(i, *kid);
        if (!kid->is(ObjectKind::dictionary)) {
            // In a damaged file a kid whose object was lost, or the rest of
            // a reference cut short, adds no page.
            if (!damaged_)
                count = -1;
        } else {
            const PdfDictionary& dictionary = *kid->dictionaryValue();
            DictEntry* type = dictionary.find("Type");
            if (type && type->value.matchesName("Page")) {
                if (!keeps(count + 1)) {
                    if (PdfPage::hasContentKinds(dictionary)) {
                        noteLast(*raw, attributes, serial);
                        ++count;
                    } else {
                        count = -1;
                    }
                } else {
                    PageAttributes pageAttributes;
                    pageAttributes.init(&attributes, dictionary);
                    PdfPage* page = PdfPage::create(count + 1, dictionary, pageAttributes);
                    if (!page || !page->ok || !store(page, count)) {
                        PdfPage::destroy(page);
                        count = -1;
                    } else {
                        ++count;
                    }
                }
            } else if (!visit(*raw)) {
                count = -1;
            } else {
                count = walk(dictionary, &attributes, count, depth + 1);
            }
        }
    }
    attributes.release();
    return count;
}

}  // namespace

void DocumentCatalog::build(const PdfObject& catalog, XrefTable& table, int32_t kept)
{
    ok = 1;
    pages = nullptr;
    pageCount = 0;
    pageCapacity = 0;
    keptPage = kept < 0 ? 0 : kept;
    const int32_t tableSize = table.size;
    const bool damaged = table.form == kXrefRebuilt;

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
        if (keptPage != 0)
            capacity = 1;
        if (capacity > 0) {
            pages = static_cast<PdfPage**>(sys::heapCalloc(size_t(capacity), sizeof(PdfPage*)));
            if (pages)
                pageCapacity = capacity;
        }
        PageTreeWalk walk(*this, table, damaged);
        int32_t found = -1;
        if ((keptPage == 0 || pages) && walk.prepare() && walk.visit(rawPages))
            found = walk.walk(*root.dictionaryValue(), nullptr, 0, 0);
        if (found > 0 && found < keptPage && !walk.keepLast(found))
            found = -1;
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

PdfPage* DocumentCatalog::page(int32_t n) const
{
    if (n < 1 || n > pageCount)
        return nullptr;
    if (keptPage == 0)
        return pages[n - 1];
    return pages[0] && pages[0]->number == n ? pages[0] : nullptr;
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
