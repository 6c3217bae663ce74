/*
 * Maps names to objects in a plain run of entries, kept in the order they were added and searched
 * from the front. The first 8 entries share the dictionary's block, and a ninth moves them all to
 * a separate one. Adding takes over both the key text and the value, whether it succeeds or not,
 * so a caller has nothing to clean up after a failure.
 */
#include "pdf/pdf_dictionary.h"

#include <cstdlib>
#include <cstring>

#include "pdf/container_growth.h"
#include "pdf/shared_text.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kFirstCapacity = 8;
constexpr int32_t kMaxCapacity = int32_t(INT32_MAX / sizeof(DictEntry));

// The first run of entries lies in the same block as the dictionary, just
// after it: most dictionaries never grow past it, and cost one allocation.
DictEntry* firstRun(PdfDictionary* dictionary) { return reinterpret_cast<DictEntry*>(dictionary + 1); }

}  // namespace

PdfDictionary* PdfDictionary::create()
{
    static_assert(sizeof(PdfDictionary) % alignof(DictEntry) == 0, "the first run follows the dictionary aligned");
    PdfDictionary* dictionary = static_cast<PdfDictionary*>(
        sys::heapAlloc(sizeof(PdfDictionary) + size_t(kFirstCapacity) * sizeof(DictEntry)));
    if (!dictionary)
        return nullptr;
    dictionary->entries = firstRun(dictionary);
    dictionary->capacity = kFirstCapacity;
    dictionary->length = 0;
    dictionary->refCount = 1;
    return dictionary;
}

void PdfDictionary::destroy(PdfDictionary* dictionary)
{
    if (!dictionary)
        return;
    // Keys are counted texts and are released through their own function, not freed directly.
    for (int32_t i = 0; i < dictionary->length; ++i) {
        releaseText(dictionary->entries[i].key);
        dictionary->entries[i].value.release();
    }
    if (dictionary->entries != firstRun(dictionary))
        std::free(dictionary->entries);
    std::free(dictionary);
}

// Equal keys are not looked for: a second "Length" is stored behind the first, and find then keeps
// answering with the first.
bool PdfDictionary::add(char* key, PdfObject& value)
{
    // A key text that could not be made (memory) adds nothing.
    if (!key) {
        value.release();
        return false;
    }
    if (length + 1 > capacity) {
        int32_t grown = nextCapacity(capacity, kFirstCapacity, kMaxCapacity);
        // Stays null at the largest capacity, so a full dictionary and a failed allocation leave
        // by the same path.
        DictEntry* run = nullptr;
        bool first = entries == firstRun(this);
        if (capacity < kMaxCapacity)
            run = static_cast<DictEntry*>(first ? sys::heapAlloc(size_t(grown) * sizeof(DictEntry))
                                                : sys::heapRealloc(entries, size_t(grown) * sizeof(DictEntry)));
        if (!run) {
            releaseText(key);
            value.release();
            return false;
        }
        // Entries move as raw bytes and no count changes; heapRealloc has already done this for a
        // separate run.
        if (first)
            std::memcpy(static_cast<void*>(run), entries, size_t(length) * sizeof(DictEntry));
        entries = run;
        capacity = grown;
    }
    entries[length].key = key;
    entries[length].value = value;
    ++length;
    value.kind = ObjectKind::none;
    return true;
}

// The pointer leads into the run and holds only until an add moves it. Comparing first characters
// spares most calls to strcmp; for two empty keys both are the closing zero, so they still match.
DictEntry* PdfDictionary::find(const char* key) const
{
    for (int32_t i = 0; i < length; ++i)
        if (entries[i].key[0] == key[0] && std::strcmp(entries[i].key, key) == 0)
            return &entries[i];
    return nullptr;
}

// A missing key and a stored null look the same to the caller.
void PdfDictionary::lookup(const char* key, PdfObject& result) const
{
    if (DictEntry* entry = find(key))
        entry->value.fetch(result);
    else
        result.setNull();
}

// Leaves a reference as it is, for callers that need the reference and not its target.
void PdfDictionary::lookupRaw(const char* key, PdfObject& result) const
{
    if (DictEntry* entry = find(key))
        entry->value.copy(result);
    else
        result.setNull();
}

}  // namespace vn
