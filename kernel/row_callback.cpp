// rowCallback: stores the rows a filter delivers into a kernel bitmap. Rows
// are numbered from the bottom of the picture; the bitmap's delivery options
// let tests make a call stop (-29) or fail.
#include "vnkernel_host.h"
#include "vnpdf/results.h"

#include <cstring>

namespace vnk {

namespace {

using vn::kErrorInvalidRequest;
using vn::kErrorKernelStop;

}  // namespace

// Logs each call on a kernel bitmap first, then applies the forced failure, the range check, the
// copy and the forced stop, in that order. Refused calls therefore still count and still move the
// expected position.
int32_t VN_STDCALL rowCallback(FileInfo* fileInfo, KernelBitmap* kernelBitmap, uint8_t* row, uint32_t rowFlags,
                               int32_t rowIndex, int32_t rowCount, uint32_t callbackData)
{
    Bitmap* bitmap = asBitmap(kernelBitmap);
    if (!bitmap)
        return kErrorInvalidRequest;
    RowDeliveryLog& log = bitmap->deliveryLog;
    int32_t call = ++log.calls;
    // The first call should start at row 0, later ones right after the previous rows: after index
    // 16 with 8 rows, 24 is expected. A mismatch is only counted; the rows are still stored.
    const int32_t expectedIndex = call == 1 ? 0 : log.lastRowIndex + log.lastRowCount;
    if (rowIndex != expectedIndex)
        ++log.rowsOutOfSequence;
    if (call == 1) {
        log.firstFlags = rowFlags;
        log.firstRowIndex = rowIndex;
    }
    log.lastFlags = rowFlags;
    log.lastRowIndex = rowIndex;
    log.lastRowCount = rowCount;
    log.lastCallbackData = callbackData;
    log.lastFileInfo = fileInfo;

    const RowDeliveryOptions& options = bitmap->delivery;
    if (options.failAtCall > 0 && call == options.failAtCall)
        return options.failResult;
    int32_t height = bitmap->header.height;
    // Written as height - rowCount so that a huge rowIndex cannot overflow a sum. With height 100
    // and 8 rows, the highest index accepted is 92.
    if (!row || rowCount < 1 || rowIndex < 0 || rowIndex > height - rowCount)
        return kErrorInvalidRequest;
    size_t bytes = size_t(bitmap->header.bytesPerLine);
    for (int32_t i = 0; i < rowCount; ++i) {
        int32_t fromBottom = rowIndex + i;
        // At height 100, row 0 from the bottom goes to stored row 99 of a top-down bitmap.
        int32_t stored = bitmap->header.rowOrder == kRowOrderTopDown ? height - 1 - fromBottom : fromBottom;
        std::memcpy(bitmapRow(bitmap, stored), row + size_t(i) * bytes, bytes);
    }
    log.rowsStored += rowCount;
    if (options.stopAtCall > 0 && call == options.stopAtCall)
        return kErrorKernelStop;
    return 1;
}

}  // namespace vnk
