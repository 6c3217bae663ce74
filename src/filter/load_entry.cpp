/*
 * Checks a load request and passes it to the PDF or the PostScript renderer. The file is opened
 * here only to prove that it opens and to refuse the kernel's own EPS output, and it is closed
 * again before a renderer starts. Which renderer runs depends on the formatCode already in the
 * request's FileInfo, not on a new look at the file.
 */
#include "filter/entry_points.h"
#include "filter/file_info.h"
#include "filter/format_detection.h"
#include "interp/render_job.h"
#include "platform/io_context.h"
#include "platform/redirected_io.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"

#include <cstring>

namespace vn {

int32_t loadPage(LoadRequest* request)
{
    if (!request)
        return kErrorInvalidRequest;
    bindThreadContext(request->threadValue);
    if (request->loadOptions) {
        uint32_t options;
        // Copied rather than read through a cast pointer, so the word need not be aligned.
        std::memcpy(&options, request->loadOptions + kLoadOptionsWordOffset, sizeof options);
        if (options & kLoadOptionRefused)
            return kErrorLoadOptionRefused;
    }
    if (!request->fileName)
        return kErrorNoFileName;
    int32_t file = redirectedOpen(request->fileName, kOpenReadOnly, kModeRead);
    if (file == -1)
        return kErrorCreateFailed;
    redirectedClose(file);
    file = redirectedOpen(request->fileName, kOpenReadOnly, kModeRead);
    if (file == -1)
        return kErrorOpenFailed;
    char text[kFirstBytesLength + 1];
    int32_t got = readFirstBytes(file, text);
    if (got < 0) {
        redirectedClose(file);
        return kErrorReadFailed;
    }
    bool ownEps = isOwnEpsFile(text, uint32_t(got));
    redirectedClose(file);
    if (ownEps)
        return kErrorFileRefused;
    if (!request->fileInfo)
        return kErrorInvalidRequest;
    if (request->fileInfo->formatCode == kFormatPdf)
        return renderPdfPage(request);
    // Every formatCode other than kFormatPdf ends up here, EPS included.
    return renderPostScriptPage(request);
}

}  // namespace vn
