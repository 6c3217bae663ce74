/*
 * Starts a save's state with the defaults for a new file and gives back what the save still holds
 * when it ends, by whatever path: the prepared bitmap, the file handle and the key material.
 */
#include "writer/save_context.h"

#include "platform/redirected_io.h"

#include <cstring>

namespace vn {

SaveContext::SaveContext(SaveRequest* request)
    : request(request), preparedBitmap(nullptr), conversionRecord(nullptr), file(-1), rowBuffer(nullptr),
      mode(kModeOverwrite), pageNumber(0), pageCount(1), coding(kCodingJpeg), wrap(kWrapAscii85),
      newFile(1), offsets(sizeof(ObjectOffsetEntry), 20), current{0, 0, 1}, imageIndex(1),
      pageList(sizeof(int32_t), 20), lastGroupFirst(0), obj1Offset(0), pagesOffset(0), prevStartxref(0),
      xrefSize(0), replacedOffset(0), subsampling(0)
{
    std::memset(&wrapState, 0, sizeof wrapState);
    wrapState.lineLength = 72;
    clearSecurity(security);
}

SaveContext::~SaveContext()
{
    if (rowBuffer && request->releaseBitmap) {
        // The callback gets the address of a local copy, and whatever it leaves there goes back
        // into the request.
        uint32_t flags = request->flags;
        request->releaseBitmap(request->bitmap, &preparedBitmap, &flags, &rowBuffer, &conversionRecord);
        request->flags = flags;
    }
    if (file != -1)
        redirectedClose(file);
    wipeSecurity(security);
}

}  // namespace vn
