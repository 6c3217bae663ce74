#include "pdf/catalog_search.h"

#include <algorithm>
#include <cstdlib>

#include "pdf/pdf_dictionary.h"
#include "pdf/scanned_objects.h"
#include "platform/heap.h"

namespace vn {

namespace {

// Where an object stands in the file: a direct object at its offset, a
// stored one at its object stream's offset, after the stream itself.
struct PlacedObject {
    int32_t position;
    int32_t index;  // -1 for a direct object, else its index in the stream
    int32_t number;
};

bool before(const PlacedObject& a, const PlacedObject& b)
{
    return a.position != b.position ? a.position < b.position : a.index < b.index;
}

// What is known of an object as the target of a catalog's "Pages".
enum NodeVerdict : uint8_t { kNodeUnknown, kNodeYes, kNodeNo };

// Keys an information dictionary holds and a catalog or page does not.
const char* const kInfoKeys[] = {"Producer", "Creator", "CreationDate", "ModDate", "Title", "Author"};

class CatalogSearch {
public:
    explicit CatalogSearch(XrefTable& table) : table_(table) {}
    ~CatalogSearch()
    {
        std::free(placed_);
        std::free(verdicts_);
    }

    bool prepare();
    bool run();

private:
    bool isPageTreeNode(const PdfObject& raw);
    static bool hasKids(const PdfObject& node);
    static bool isInfo(const PdfDictionary& dictionary);
    bool takeRoot(int32_t catalogNumber, int32_t infoNumber);
    int32_t generationOf(int32_t num) const
    {
        return table_.entries[num].inUse == kCompressedEntry ? 0 : table_.entries[num].gen;
    }

    XrefTable& table_;
    ScannedObjects scanned_;
    PlacedObject* placed_ = nullptr;  // every object found, in file order
    int32_t placedCount_ = 0;
    uint8_t* verdicts_ = nullptr;  // NodeVerdict per object number
};

bool CatalogSearch::prepare()
{
    int32_t count = 0;
    for (int32_t i = 0; i < table_.size; ++i) {
        const XrefEntry& entry = table_.entries[i];
        if ((entry.inUse == 1 && entry.offset >= 0) || entry.inUse == kCompressedEntry)
            ++count;
    }
    size_t slots = size_t(count > 0 ? count : 1);
    placed_ = static_cast<PlacedObject*>(sys::heapAlloc(slots * sizeof(PlacedObject)));
    verdicts_ = static_cast<uint8_t*>(sys::heapCalloc(size_t(table_.size > 0 ? table_.size : 1), 1));
    if (!placed_ || !verdicts_ || !scanned_.build(table_))
        return false;
    for (int32_t i = 0; i < table_.size; ++i) {
        const XrefEntry& entry = table_.entries[i];
        if (entry.inUse == 1 && entry.offset >= 0) {
            placed_[placedCount_++] = {entry.offset, -1, i};
        } else if (entry.inUse == kCompressedEntry) {
            int32_t holder = entry.offset;
            bool held = holder >= 0 && holder < table_.size && table_.entries[holder].inUse == 1;
            placed_[placedCount_++] = {held ? table_.entries[holder].offset : -1, entry.gen, i};
        }
    }
    std::sort(placed_, placed_ + placedCount_, before);
    return true;
}

bool CatalogSearch::isPageTreeNode(const PdfObject& raw)
{
    if (!raw.is(ObjectKind::ref))
        return false;
    int32_t num = raw.refNumber();
    if (num < 0 || num >= table_.size || raw.refGeneration() != generationOf(num))
        return false;
    // Many catalogs may name one object: it is parsed once for all of them,
    // and not at all when the search from the end has parsed it already.
    if (verdicts_[num] == kNodeUnknown) {
        PdfObject node;
        scanned_.parse(table_, num, node);
        verdicts_[num] = hasKids(node) ? kNodeYes : kNodeNo;
        node.release();
    }
    return verdicts_[num] == kNodeYes;
}

bool CatalogSearch::hasKids(const PdfObject& node)
{
    DictEntry* kids = node.is(ObjectKind::dictionary) ? node.dictionaryValue()->find("Kids") : nullptr;
    return kids && (kids->value.is(ObjectKind::array) || kids->value.is(ObjectKind::ref));
}

bool CatalogSearch::isInfo(const PdfDictionary& dictionary)
{
    if (dictionary.find("Type"))
        return false;
    for (const char* key : kInfoKeys)
        if (dictionary.find(key))
            return true;
    return false;
}

bool CatalogSearch::run()
{
    int32_t catalog = -1;
    int32_t info = -1;
    // From the end of the file: the first of each kind met is the last one.
    for (int32_t k = placedCount_ - 1; k >= 0 && (catalog < 0 || info < 0); --k) {
        const PlacedObject& object = placed_[k];
        int32_t num = object.number;
        // Only dictionaries can be either: other direct objects are not parsed.
        bool candidate = object.index >= 0 || opensDictionary(table_, object.position);
        if (!candidate) {
            verdicts_[num] = kNodeNo;
            continue;
        }
        PdfObject value;
        scanned_.parse(table_, num, value);
        verdicts_[num] = hasKids(value) ? kNodeYes : kNodeNo;
        if (value.is(ObjectKind::dictionary)) {
            const PdfDictionary& dictionary = *value.dictionaryValue();
            DictEntry* type = dictionary.find("Type");
            if (catalog < 0 && type && type->value.matchesName("Catalog")) {
                DictEntry* pages = dictionary.find("Pages");
                if (pages && isPageTreeNode(pages->value))
                    catalog = num;
            } else if (info < 0 && isInfo(dictionary)) {
                info = num;
            }
        }
        value.release();
    }
    return catalog >= 0 && takeRoot(catalog, info);
}

bool CatalogSearch::takeRoot(int32_t catalogNumber, int32_t infoNumber)
{
    PdfObject trailer;
    if (!trailer.setNewDictionary().is(ObjectKind::dictionary))
        return false;
    PdfObject root;
    root.setRef(catalogNumber, generationOf(catalogNumber));
    bool good = trailer.dictionaryValue()->add(duplicateText("Root"), root);
    if (good && infoNumber >= 0) {
        PdfObject info;
        info.setRef(infoNumber, generationOf(infoNumber));
        good = trailer.dictionaryValue()->add(duplicateText("Info"), info);
    }
    if (!good) {
        trailer.release();
        return false;
    }
    table_.trailer.release();
    table_.trailer = trailer;
    table_.rootNumber = catalogNumber;
    table_.rootGeneration = generationOf(catalogNumber);
    return true;
}

}  // namespace

bool findCatalog(XrefTable& table)
{
    CatalogSearch search(table);
    return search.prepare() && search.run();
}

}  // namespace vn
