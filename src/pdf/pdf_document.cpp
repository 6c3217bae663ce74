/*
 * Opens a PDF in stages: the file by name, a stream over it, the cross-reference table, then the
 * catalog. Each stage stores its part in a zeroed record, so an attempt that fails part way still
 * gives a document, with ok at 0, that destroy can take apart. setUp does the parsing stages and
 * its answer becomes ok, which the page accessors test before they use the catalog.
 */
#include "pdf/pdf_document.h"

#include <cstdlib>
#include <cstring>

#include "pdf/document_catalog.h"
#include "pdf/pdf_page.h"
#include "pdf/pdf_string.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_table.h"
#include "platform/file_reader.h"
#include "platform/heap.h"
#include "platform/system_services.h"

namespace vn {

namespace {

constexpr int32_t kHeaderWindow = 1024;
// The last comparison reads bytes 1018 to 1022, which stays inside the 1024-byte window.
constexpr int32_t kLastHeaderOffset = 1018;

// The name as given, then all in lowercase, then that copy in uppercase.
FILE* openByName(const PdfString& name)
{
    FILE* file = sys::openFileForReading(name.chars);
    if (file)
        return file;
    PdfString* changed = PdfString::copyOf(name);
    if (!changed)
        return nullptr;
    // Only ASCII letters change, over the whole name including any directories: "Docs/A.PDF" is
    // tried next as "docs/a.pdf", then as "DOCS/A.PDF".
    for (int32_t i = 0; i < changed->length; ++i)
        if (changed->chars[i] >= 'A' && changed->chars[i] <= 'Z')
            changed->chars[i] = char(changed->chars[i] - 'A' + 'a');
    file = sys::openFileForReading(changed->chars);
    if (!file) {
        for (int32_t i = 0; i < changed->length; ++i)
            if (changed->chars[i] >= 'a' && changed->chars[i] <= 'z')
                changed->chars[i] = char(changed->chars[i] - 'a' + 'A');
        file = sys::openFileForReading(changed->chars);
    }
    PdfString::destroy(changed);
    return file;
}

bool setUp(PdfDocument& document, const PdfString* ownerPassword, const PdfString* userPassword, int32_t openMode,
           int32_t requiredRevision, int32_t keptPage)
{
    // Without a header the start stays where it is and reading goes on. With one at byte 10, a
    // file offset of 200 means byte 210.
    int32_t header = findHeader(*document.stream);
    if (header >= 0)
        document.stream->advanceStart(header);

    document.xref = createXrefTable(document.stream, ownerPassword, userPassword, openMode, requiredRevision);
    if (!document.xref)
        return false;
    // Copied before the table can be destroyed below, so a caller can still learn that a file
    // which did not open is encrypted.
    document.encrypted = document.xref->encrypted;
    if (!document.xref->ok || document.overBudget()) {
        destroyXrefTable(document.xref);
        // Cleared so that PdfDocument::destroy does not destroy the same table again.
        document.xref = nullptr;
        return false;
    }

    // This memory is not zeroed, and destroy releases any catalog that is not null, so no return
    // may come between this allocation and build.
    document.catalog = static_cast<DocumentCatalog*>(sys::heapAlloc(sizeof(DocumentCatalog)));
    if (!document.catalog)
        return false;
    PdfObject root;
    document.xref->fetch(document.xref->rootNumber, document.xref->rootGeneration, root);
    document.catalog->build(root, *document.xref, keptPage);
    root.release();
    // Building the catalog reads more of the file, so the budget is tested a second time.
    return document.catalog->ok != 0 && !document.overBudget();
}

}  // namespace

int32_t findHeader(FileSliceStream& stream)
{
    uint8_t head[kHeaderWindow];
    for (int32_t i = 0; i < kHeaderWindow; ++i) {
        // Reading past the end gives a negative value, stored as 255. That byte is not in the
        // marker, so a short file needs no length test.
        int32_t c = stream.readByte();
        head[i] = uint8_t(c < 0 ? 255 : c);
    }
    for (int32_t at = 0; at <= kLastHeaderOffset; ++at)
        if (std::memcmp(head + at, "%PDF-", 5) == 0)
            return at;
    return -1;
}

PdfDocument* PdfDocument::open(PdfString* fileName, const PdfString* ownerPassword, const PdfString* userPassword,
                               int32_t openMode, int32_t requiredRevision, int32_t keptPage)
{
    // Zeroed memory gives ok 0 and null parts, which the early returns below rely on.
    PdfDocument* document = static_cast<PdfDocument*>(sys::heapCalloc(1, sizeof(PdfDocument)));
    if (!document)
        return nullptr;
    document->fileName = fileName;
    if (!fileName)
        return document;
    document->file = openByName(*fileName);
    if (!document->file)
        return document;
    document->stream = FileSliceStream::create(document->file);
    if (!document->stream)
        return document;
    document->ok = setUp(*document, ownerPassword, userPassword, openMode, requiredRevision, keptPage);
    return document;
}

PdfDocument* PdfDocument::openForReading(const char* fileName, const char* password, int32_t keptPage)
{
    if (!fileName)
        return nullptr;
    PdfString* name = PdfString::create(fileName);
    if (!name)
        return nullptr;
    PdfString* given = nullptr;
    // An empty password is not null, so it is passed on as a given password of length 0.
    if (password && !(given = PdfString::create(password))) {
        PdfString::destroy(name);
        return nullptr;
    }
    // The gate tries the owner password and then the user password; for
    // reading either one opens the file. The empty user password is tried
    // only when no password was given: a wrong password stays wrong.
    PdfDocument* document = open(name, given, given, -1, 0, keptPage);
    // A null answer means the name was not taken over, so it is freed here; otherwise the document
    // owns it.
    if (!document)
        PdfString::destroy(name);
    if (given) {
        // Wiped before it is freed, so the password does not linger in released heap memory.
        sys::wipeMemory(given->chars, size_t(given->length));
        PdfString::destroy(given);
    }
    return document;
}

void PdfDocument::destroy(PdfDocument* document)
{
    if (!document)
        return;
    if (document->catalog) {
        // release lets go of what the catalog holds; the record itself came from the heap and is
        // freed separately.
        document->catalog->release();
        std::free(document->catalog);
    }
    destroyXrefTable(document->xref);
    if (document->stream)
        document->stream->destroy();
    if (document->file)
        std::fclose(document->file);
    PdfString::destroy(document->fileName);
    std::free(document);
}

bool PdfDocument::overBudget() const { return stream && stream->budget().exceeded; }

// A catalog may exist although setUp failed, so ok is tested too and such a document reports 0
// pages.
int32_t PdfDocument::pageCount() const { return catalog && ok ? catalog->pageCount : 0; }

PdfPage* PdfDocument::page(int32_t n) const { return pageCount() > 0 ? catalog->page(n) : nullptr; }

}  // namespace vn
