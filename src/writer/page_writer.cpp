#include "writer/page_writer.h"

#include "platform/io_context.h"
#include "platform/redirected_io.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"
#include "writer/own_file.h"
#include "writer/page_update.h"
#include "writer/raster_layout.h"
#include "writer/security.h"
#include "writer/stored_length.h"
#include "writer/update_commit.h"

namespace vn {

namespace {

constexpr int32_t kOpenTruncate = 0x200;

// The kernel callbacks the coding needs: a request without them is refused
// before the file is touched.
bool hasCodingCallbacks(const SaveContext& context)
{
    const SaveRequest& request = *context.request;
    bool throughKernel = request.options && (request.options->flags & kSaveThroughKernel);
    if (context.coding == kCodingLzw)
        return request.saveToMemory != nullptr;
    if (context.coding != kCodingRaw && throughKernel)
        return request.saveToFile != nullptr;
    return true;
}

int32_t choosePageMode(SaveContext& context)
{
    const SaveRequest& request = *context.request;
    const SaveOptions* options = request.options;
    context.pageNumber = options ? options->pageNumber : -1;
    uint32_t optionFlags = options ? options->flags : 0;
    if ((request.flags & kSaveFlagAppend) || context.pageNumber == -1)
        return kModeAppend;
    if (optionFlags & kSaveReplace)
        return kModeReplace;
    if (optionFlags & kSaveInsert)
        return kModeInsert;
    if (context.pageNumber <= 1)
        return kModeOverwrite;
    return kModeAppend;
}

// A new file's security, with its fresh identifier. Set up before the file
// is created or emptied: without randomness nothing may be written, and
// what was there stays.
int32_t setUpNewFileSecurity(SaveContext& context)
{
    uint8_t identifier[kFileIdentifierLength] = {};
    if (wantsSecurity(*context.request))
        VN_TRY(makeFileIdentifier(identifier));
    setUpSecurity(context.security, *context.request, identifier);
    return kSuccess;
}

int32_t openTarget(SaveContext& context)
{
    const char* name = context.request->fileName;
    context.file = redirectedOpen(name, kOpenReadWrite, kModeWrite);
    if (context.file != -1) {
        context.newFile = 0;
        context.mode = choosePageMode(context);
        if (context.mode != kModeOverwrite)
            return kSuccess;
        redirectedClose(context.file);
        context.file = -1;
        context.newFile = 1;
        VN_TRY(setUpNewFileSecurity(context));
        context.file = redirectedOpen(name, kOpenReadWriteCreate | kOpenTruncate, kModeWrite);
    } else {
        VN_TRY(setUpNewFileSecurity(context));
        context.file = redirectedOpen(name, kOpenReadWriteCreate, kModeWrite);
    }
    return context.file == -1 ? kErrorCreateFailed : kSuccess;
}

// Whether the raw picture fits beside what the file opened for update holds
// already; the position goes back to the file's start.
int32_t checkRoomInFile(SaveContext& context)
{
    int32_t size = redirectedSeek(context.file, 0, kSeekEnd);
    if (size < 0 || redirectedSeek(context.file, 0, kSeekStart) != 0)
        return kErrorReadFailed;
    return checkRawPictureFits(context, uint64_t(size));
}

int32_t recordFileLength(SaveContext& context)
{
    int32_t size = redirectedSeek(context.file, 0, kSeekEnd);
    if (size < 0)
        return kErrorShortWrite;
    return writeBlockValue(context.file, kFileLengthAt, uint32_t(size));
}

}  // namespace

int32_t savePage(SaveRequest* request)
{
    if (!request)
        return kErrorInvalidRequest;
    bindThreadContext(reinterpret_cast<const void*>(uintptr_t(request->threadValue)));
    if (!request->fileName || !request->bitmap || !request->prepareBitmap || !request->getRows)
        return kErrorInvalidRequest;

    SaveContext context(request);
    int32_t result = chooseCoding(context);
    if (result != kSuccess)
        return result;
    if (!hasCodingCallbacks(context))
        return kErrorInvalidRequest;
    if (context.coding != kCodingRaw && request->bitsPerPixel == 24)
        request->flags |= kSaveFlagConverted;

    uint32_t flags = request->flags;
    result = request->prepareBitmap(request->bitmap, &context.preparedBitmap, int32_t(request->bitsPerPixel),
                                    &flags, &context.rowBuffer, 1, request->passA, request->passB,
                                    &context.conversionRecord);
    request->flags = flags;
    if (result < 1)
        return result;
    if (!context.preparedBitmap || !context.rowBuffer || !context.conversionRecord)
        return kErrorNoMemory;

    // A picture too large for any file is refused before the file is opened,
    // one too large for the file it would join before anything is written.
    result = checkRawPictureFits(context, 0);
    if (result != kSuccess)
        return result;
    result = openTarget(context);
    if (result == kSuccess && !context.newFile)
        result = checkRoomInFile(context);
    if (result != kSuccess)
        return result;
    if (context.newFile) {
        result = writeNewFile(context);
        if (result == kSuccess)
            result = recordFileLength(context);
        return result;
    }
    // The password check sets up security once the file has opened.
    UpdateStart start;
    result = readExistingFile(context);
    if (result == kSuccess)
        result = beginUpdate(context, start);
    if (result == kSuccess)
        result = checkPasswords(context);
    if (result == kSuccess)
        result = writePageUpdate(context);
    if (result == kSuccess)
        result = commitUpdate(context);
    if (result != kSuccess)
        abandonUpdate(context, start, request->fileName);
    return result;
}

}  // namespace vn
