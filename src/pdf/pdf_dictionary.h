// A shared, counted run of key/value entries kept in the order added. A new
// dictionary is empty with one count; it owns its keys and values.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

struct DictEntry {
    char* key;  // without the slash, owned
    PdfObject value;
};

struct PdfDictionary {
    DictEntry* entries;
    int32_t capacity;
    int32_t length;
    int32_t refCount;

    // A new empty dictionary with refCount 1, or null when memory is short.
    static PdfDictionary* create();
    // Frees every key, releases every value and frees the dictionary.
    static void destroy(PdfDictionary* dictionary);

    // Takes ownership of the key and moves the value in; no test for a key
    // already present. When the run cannot grow both are freed and the
    // answer is false.
    bool add(char* key, PdfObject& value);
    // The first entry with this key (exact byte comparison), or null.
    DictEntry* find(const char* key) const;
    // fetch / copy of the first matching value; null when absent.
    void lookup(const char* key, PdfObject& result) const;
    void lookupRaw(const char* key, PdfObject& result) const;
};

}  // namespace vn
