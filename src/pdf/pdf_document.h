// One PDF file opened for reading: the file by name, its offsets counted
// from the "%PDF-" header, the cross-reference table with its password gate,
// the catalog and the table of pages. While a document lives its table is the
// thread's current table.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vn {

struct PdfString;
struct PdfPage;
struct DocumentCatalog;
class FileSliceStream;
struct XrefTable;

struct PdfDocument {
    PdfString* fileName;  // owned
    FILE* file;           // owned
    FileSliceStream* stream;
    XrefTable* xref;
    DocumentCatalog* catalog;
    int32_t encrypted;  // the file has an "Encrypt" dictionary (0 when the table failed first)
    int32_t ok;

    // Opens and reads fileName, which the document takes over; the passwords
    // are borrowed and go to the password gate. Every page is kept, or with
    // keptPage from 1 only that page (the last when there are fewer; see
    // DocumentCatalog). Null when the document record cannot be allocated,
    // and fileName then stays the caller's.
    static PdfDocument* open(PdfString* fileName, const PdfString* ownerPassword, const PdfString* userPassword,
                             int32_t openMode, int32_t requiredRevision, int32_t keptPage = 0);
    // Opens fileName for reading with one password (or none) that may be
    // the user or the owner password, keeping the pages as open does. The
    // password is borrowed; nothing of it stays in the document. Null only
    // when memory runs out.
    static PdfDocument* openForReading(const char* fileName, const char* password, int32_t keptPage = 0);
    // Destroys the catalog, the table, the stream, closes the file and frees
    // the name, in this order. A null document is ignored.
    static void destroy(PdfDocument* document);

    // The reading has used up its budget (see ReadBudget): what it found
    // cannot be trusted and the document does not open.
    bool overBudget() const;

    int32_t pageCount() const;
    // Page n from 1, or null outside 1..pageCount or when it is not kept.
    PdfPage* page(int32_t n) const;
};

// Offset of "%PDF-" within the first 1024 bytes of stream (it may start at
// 0 to 1018), or -1.
int32_t findHeader(FileSliceStream& stream);

}  // namespace vn
