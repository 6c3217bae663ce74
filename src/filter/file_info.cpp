/*
 * Answers an information request: which format a file has, how many pages, and how large the
 * chosen page is in pixels and bytes. describeFile binds the thread's context, has the named file
 * prepared and releases it again whatever the description gave. In between, the file must open,
 * must not be the kernel's own EPS output and must be of a known format; then the PDF or the
 * PostScript branch fills FileInfo. The image size comes last, since it depends on the width,
 * height and depth left by the branch.
 */
#include "filter/file_info.h"

#include "filter/entry_points.h"
#include "filter/format_detection.h"
#include "platform/io_context.h"
#include "platform/named_file.h"
#include "platform/raster_size.h"
#include "platform/redirected_io.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"

namespace vn {

namespace {

int32_t describePreparedFile(InfoRequest* request, const char* path)
{
    // Opened and closed at once: this only proves that the name opens, the reading goes through
    // request->file.
    int32_t probe = redirectedOpen(request->fileName, kOpenReadOnly, kModeRead);
    if (probe == -1)
        return kErrorCreateFailed;
    redirectedClose(probe);

    char text[kFirstBytesLength + 1];
    int32_t got = readFirstBytes(request->file, text);
    if (got < 0)
        return kErrorReadFailed;
    if (isOwnEpsFile(text, uint32_t(got)))
        return kErrorFileRefused;
    // readFirstBytes moved the position, and detectFormat reads from wherever the file stands.
    if (redirectedSeek(request->file, 0, kSeekStart) != 0)
        return kErrorReadFailed;
    FileInfo* info = request->fileInfo;
    FileKind kind;
    int32_t result = detectFormat(request->file, info, &kind);
    if (result < 1)
        return result;

    info->bitsPerPixel = request->bitsPerPixel;
    info->rowOrder = 4;
    if (kind == kKindPdf) {
        result = pdfGeometry(request, path);
        if (result < 1)
            return result;
        info->formatCode = kFormatPdf;
        // Needs the pageCount pdfGeometry has just stored; psGeometry makes this call itself.
        choosePage(request);
    } else {
        result = psGeometry(request, request->yResolution);
        if (result < 1)
            return result;
        // psGeometry has already stored kFormatPostScript, so only EPS needs another code.
        if (kind == kKindEps)
            info->formatCode = kFormatEps;
    }
    if (info->bitsPerPixel == 0)
        info->bitsPerPixel = 24;
    info->xResolution = request->xResolution;
    info->yResolution = request->yResolution;
    // A host allocates the page by imageSize: a size that wrapped would give
    // it a buffer smaller than the rows delivered into it.
    int32_t imageSize = imageSizeFor(info->width, info->height, info->bitsPerPixel);
    if (imageSize < 0)
        return kErrorInvalidRequest;
    info->imageSize = imageSize;
    return kSuccess;
}

}  // namespace

void choosePage(InfoRequest* request)
{
    FileInfo* info = request->fileInfo;
    PageSelection* selection = request->pageSelection;
    int32_t page = selection ? selection->pageNumber : 1;
    if (page >= 1 && page <= info->pageCount) {
        info->pageNumber = page;
        return;
    }
    // With 5 pages, a request for page 9 gives 5 and one for page 0 or -2 gives 1.
    int32_t chosen = page > info->pageCount ? info->pageCount : 1;
    info->pageNumber = chosen;
    if (selection)
        selection->pageNumber = chosen;
}

int32_t describeFile(InfoRequest* request)
{
    if (!request)
        return kErrorInvalidRequest;
    bindThreadContext(request->threadValue);
    if (!request->fileName || !request->fileInfo)
        return kErrorInvalidRequest;
    char path[kNamedFileSize];
    int32_t madeCopy = 0;
    int32_t result = prepareNamedFile(request->fileName, request->file, path, &madeCopy);
    if (result < kNamedFileCopied)
        return result;
    result = describePreparedFile(request, path);
    releaseNamedFile(path, madeCopy);
    return result;
}

}  // namespace vn
