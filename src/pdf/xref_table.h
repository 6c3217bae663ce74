// Where every indirect object of one open document lies: read from the
// newest cross-reference section (a classic "xref" table, a cross-reference
// stream, or a table with its "XRefStm") and the older ones reached through
// "Prev", or rebuilt by scanning the file's lines for object headers,
// trailers and cross-reference streams when that fails. Objects stored in
// object streams are fetched through them. The table built last on a thread
// is that thread's current table, through which references are resolved.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

class FileSliceStream;
struct FetchCache;
struct PdfString;
struct SecurityHandler;
struct ObjectStreamCache;

struct XrefEntry {
    int32_t offset;  // from the table's start; -1 = no entry yet
    int32_t gen;
    int32_t inUse;   // 1 for an "n" entry, 0 for "f", kCompressedEntry below
};

// inUse of an object stored in an object stream: offset then holds the
// object stream's number and gen the object's index within it (its own
// generation is 0).
constexpr int32_t kCompressedEntry = 2;

// How the newest section of a table was read.
enum XrefForm : int32_t {
    kXrefClassic,  // an "xref" table
    kXrefStream,   // a cross-reference stream
    kXrefHybrid,   // an "xref" table whose trailer names a stream by "XRefStm"
    kXrefRebuilt,  // no section could be read: the file was scanned
};

// The most entries a table takes, from a "Size" or grown by a rebuild: the
// largest object number the format allows, plus one.
constexpr int32_t kMaxXrefSize = 8388608;
// The fewest bytes a section of a "Prev" chain takes ("xref", "trailer" and
// a dictionary with its "Prev" take more): a chain holds at most one section
// for every so many bytes of the file, so that however many updates a file
// has had, its chain is read whole, and a longer one comes back to a section
// already read or is not a chain of sections at all.
constexpr int32_t kMinXrefSectionLength = 16;
// Fetches nested inside one another (a stream "Length" resolved while its
// object is being parsed); deeper ones answer null.
constexpr int32_t kMaxFetchDepth = 8;

struct XrefTable;

// How the table reaches the objects stored in object streams. Those streams
// are themselves read through the table's fetch, so their reader stands
// above the table and lends it these when the table is opened.
struct StoredObjectAccess {
    // The object of a compressed entry, or null. result holds nothing on entry.
    void (*fetch)(XrefTable& table, int32_t num, const XrefEntry& entry, PdfObject& result);
    // Where the object's text lies within its decoded object stream,
    // [begin, end), valid until the next fetch; false when it cannot be read.
    bool (*text)(XrefTable& table, int32_t num, const XrefEntry& entry, const uint8_t*& begin, const uint8_t*& end);
    // Frees the decoded streams; a null cache is ignored.
    void (*destroyCache)(ObjectStreamCache* cache);
};

struct XrefTable {
    vn::FileSliceStream* stream;  // the document's stream, not owned
    uint32_t start;               // offsets in entries count from here
    vn::XrefEntry* entries;       // owned, size of them
    int32_t size;
    int32_t rootNumber;
    int32_t rootGeneration;
    int32_t ok;
    vn::PdfObject trailer;  // the trailer dictionary, owned
    int32_t encrypted;      // the trailer has an "Encrypt" dictionary
    int32_t fetchDepth;
    vn::FetchCache* fetchCache;           // owned; made at the first fetch
    int32_t form;                          // XrefForm
    int64_t fileLength;                    // bytes in the file, taken when the table is built
    vn::SecurityHandler* security;         // owned; null unless an encrypted document opened
    vn::ObjectStreamCache* objectStreams;  // owned; decoded object streams, made on first use
    const vn::StoredObjectAccess* storedObjects;  // set when the table is opened

    // The object (num, gen) parsed from its entry's offset; null when it
    // cannot be resolved. result must hold nothing.
    void fetch(int32_t num, int32_t gen, vn::PdfObject& result);
    // Whether the object fetch would give for (num, gen) is, as its text
    // stands, a page a page tree may hold (see plain_page_text.h), told
    // without building it and charged to the budget as its parse would be;
    // false also when that cannot be told.
    bool isPlainPage(int32_t num, int32_t gen);
};

// Builds the table of stream and runs the password gate. Null only when
// the record cannot be allocated; otherwise ok tells whether the table, its
// root reference and the passwords are all good. A good table becomes the
// thread's current table; a failed one leaves the previous one current.
// The passwords are borrowed.
XrefTable* createXrefTable(FileSliceStream* stream, const PdfString* ownerPassword, const PdfString* userPassword,
                           int32_t openMode, int32_t requiredRevision);

// Whether the object whose header line ("N G obj" at its start) a rebuild
// found at offset opens a dictionary, as every stream does. Reads only up to
// that object's first token, past white space and comments.
bool opensDictionary(XrefTable& table, int32_t offset);

// Frees the entries, the trailer and the table; clears the thread's current
// table when it is this one. A null table is ignored.
void destroyXrefTable(XrefTable* table);

}  // namespace vn
