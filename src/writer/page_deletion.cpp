// fltDeletePage: a new page tree root without the page, the page object
// freed, by an incremental update. Only the OwnFileBlock, the Pages object and
// the file's tail are read; the document is never parsed.
#include "platform/io_context.h"
#include "platform/redirected_io.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"
#include "writer/own_file.h"
#include "writer/page_update.h"
#include "writer/raster_layout.h"
#include "writer/section_chain.h"
#include "writer/update_commit.h"
#include "writer/update_sections.h"

#include <cstring>

namespace vn {

namespace {

// The previous trailer's /Encrypt and the first /ID string: an encrypted
// file's deletion carries both over, since a newest trailer without /Encrypt
// makes readers take the encrypted streams as plain. identifier stays empty
// for a file without encryption. 1, or -7.
int32_t readPreviousEncryption(SaveContext& context, char identifier[kIdentifierHexLength + 1])
{
    identifier[0] = '\0';
    int32_t size = redirectedSeek(context.file, 0, kSeekEnd);
    if (size < 0 || context.prevStartxref >= size)
        return kErrorReadFailed;
    // A section of this writer holds at most twelve entries and its trailer.
    char text[1024];
    uint32_t length = uint32_t(size - context.prevStartxref);
    if (length > sizeof text - 1)
        length = sizeof text - 1;
    if (redirectedSeek(context.file, context.prevStartxref, kSeekStart) != context.prevStartxref ||
        !redirectedReadExact(context.file, text, length))
        return kErrorReadFailed;
    text[length] = '\0';
    const char* trailer = std::strstr(text, "trailer");
    if (!trailer || !std::strstr(trailer, kEncryptEntry))
        return kSuccess;
    const char* id = std::strstr(trailer, kIdEntryStart);
    if (!id)
        return kSuccess;
    id += sizeof kIdEntryStart - 1;
    size_t digits = std::strspn(id, "0123456789abcdefABCDEF");
    if (digits == 0 || digits > kIdentifierHexLength || id[digits] != '>')
        return kSuccess;
    std::memcpy(identifier, id, digits);
    identifier[digits] = '\0';
    return kSuccess;
}

int32_t writeDeletion(SaveContext& context, int32_t index, const char* identifier)
{
    int32_t deleted = *static_cast<const int32_t*>(context.pageList.at(uint32_t(index)));
    VN_TRY(writeInfoUpdate(context));
    UpdateTail tail(context);
    VN_TRY(tail.addPagesObject(context.pageCount - 1, index, 0, -1));
    int32_t xrefOffset;
    tail.addXrefStart(&xrefOffset);
    tail.add("%s", kXrefSubsectionPages);
    tail.addXrefEntries(3, 1);
    tail.add(kXrefSubsectionDeleted, deleted);
    tail.add("%s", kXrefFreedEntry);
    tail.add(kTrailerUpdateStart, context.xrefSize);
    if (identifier[0]) {
        tail.add("%s", kTrailerEncryptUpdate);
        tail.add(kTrailerIdUpdate, identifier, identifier);
    }
    tail.add(kTrailerUpdateEnd, context.prevStartxref, xrefOffset);
    return tail.write();
}

// Everything from the own-file check to the written tail; the caller
// commits or undoes the update.
int32_t readAndDelete(SaveContext& context, const DeleteRequest& request, UpdateStart& start)
{
    VN_TRY(checkOwnFile(context.file));
    VN_TRY(beginUpdate(context, start));
    VN_TRY(readPageList(context.file, &context.pageList, &context.pageCount));
    if (context.pageCount == 1)
        return kErrorInvalidRequest;
    int32_t index = request.pageNumber >= 1 && request.pageNumber <= context.pageCount ? request.pageNumber - 1
                                                                                        : context.pageCount - 1;
    VN_TRY(readPreviousSection(context.file, &context.prevStartxref));
    char identifier[kIdentifierHexLength + 1];
    VN_TRY(readPreviousEncryption(context, identifier));
    VN_TRY(checkSectionChain(context, request.fileName));
    return writeDeletion(context, index, identifier);
}

}  // namespace

int32_t deletePage(DeleteRequest* request)
{
    if (!request)
        return kErrorInvalidRequest;
    bindThreadContext(reinterpret_cast<const void*>(uintptr_t(request->threadValue)));
    if (!request->fileName)
        return kErrorInvalidRequest;

    // The deletion has no bitmap: of the save context it uses the file, the
    // offsets and the page list.
    SaveContext context(nullptr);
    context.file = redirectedOpen(request->fileName, kOpenReadWrite, kModeWrite);
    if (context.file == -1)
        context.file = redirectedOpen(request->fileName, kOpenReadWriteCreate, kModeWrite);
    if (context.file == -1)
        return kErrorCreateFailed;
    if (redirectedSeek(context.file, 0, kSeekStart) != 0)
        return kErrorReadFailed;

    UpdateStart start;
    int32_t result = readAndDelete(context, *request, start);
    if (result == kSuccess)
        result = commitUpdate(context);
    if (result != kSuccess)
        abandonUpdate(context, start, request->fileName);
    return result;
}

}  // namespace vn
