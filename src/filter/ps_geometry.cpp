#include "dsc/dsc_scanner.h"
#include "filter/file_info.h"
#include "filter/format_detection.h"
#include "platform/heap.h"
#include "platform/raster_size.h"
#include "platform/redirected_io.h"
#include "vnpdf/results.h"

#include <algorithm>
#include <cstdlib>

namespace vn {

namespace {

constexpr uint32_t kHeaderChunk = 1024;
constexpr int32_t kHeaderChunks = 5;
// 1/72 as the page sizes are scaled with it.
constexpr double kPerPoint = 0.013888888888888888;

// A size of at least one pixel and below 2^31 into size: the letter
// default's product truncated, a box's product by r(). False otherwise.
bool truncatedSize(double pixels, int32_t* size)
{
    if (!(pixels >= 1 && pixels < kPixelSizeLimit))
        return false;
    *size = int32_t(pixels);
    return true;
}

bool roundedSize(double pixels, int32_t* size)
{
    if (!pixelSizeFits(pixels))
        return false;
    *size = roundHalfDown(pixels);
    return true;
}

// A box's width in pixels as a double; its height first held as a 32-bit
// float.
double widthPixels(double points, int32_t resolution) { return points * resolution * kPerPoint; }
double heightPixels(double points, int32_t resolution) { return float(points * resolution * kPerPoint); }

// Two carriage returns in a row would hide a line from the scanner.
void markDoubledCarriageReturns(char* chunk, int32_t length)
{
    for (int32_t i = 1; i < length; ++i)
        if (chunk[i] == '\r' && chunk[i - 1] == '\r')
            chunk[i] = '%';
}

}  // namespace

int32_t scanDscHeader(int32_t file, DscScanner** out)
{
    *out = nullptr;
    uint8_t magic[4];
    if (redirectedSeek(file, 0, kSeekStart) != 0 || !redirectedReadExact(file, magic, 4))
        return kErrorReadFailed;
    uint32_t start = 0;
    if ((uint32_t(magic[0]) | uint32_t(magic[1]) << 8 | uint32_t(magic[2]) << 16 | uint32_t(magic[3]) << 24) ==
        kDosEpsMagic) {
        uint8_t offset[4];
        if (!redirectedReadExact(file, offset, 4))
            return kErrorReadFailed;
        start = uint32_t(offset[0]) | uint32_t(offset[1]) << 8 | uint32_t(offset[2]) << 16 |
                uint32_t(offset[3]) << 24;
    }
    if (start > 0x7FFFFFFFu || redirectedSeek(file, int32_t(start), kSeekStart) != int32_t(start))
        return kErrorReadFailed;

    auto* scanner = static_cast<DscScanner*>(sys::heapCalloc(1, sizeof(DscScanner)));
    if (!scanner || !dscCreate(scanner))
        return kErrorNoMemory;
    char chunk[kHeaderChunk];
    for (int32_t chunks = 1;; ++chunks) {
        int32_t got = redirectedRead(file, chunk, kHeaderChunk);
        if (got < 0 || got > int32_t(kHeaderChunk)) {
            dscDestroy(scanner);
            return kErrorReadFailed;
        }
        markDoubledCarriageReturns(chunk, got);
        int32_t fed = dscFeed(scanner, chunk, uint32_t(got));
        if (fed < 0) {
            dscDestroy(scanner);
            return kErrorDscScan;
        }
        if (fed == 1 || chunks == kHeaderChunks || got == 0)
            break;
    }
    dscFinish(scanner);
    *out = scanner;
    return kSuccess;
}

int32_t psGeometry(InfoRequest* request, int32_t yResolution)
{
    FileInfo* info = request->fileInfo;
    const int32_t xResolution = request->xResolution;
    // 8.5 x 11 inches at 96 units per inch, scaled to the resolution.
    const float perInch = 0.010416667f;
    info->pageCount = 1;
    bool fits = truncatedSize(float(xResolution) * perInch * 816.0f, &info->width) &&
                truncatedSize(float(yResolution) * perInch * 1056.0f, &info->height);

    DscScanner* scanner = nullptr;
    if (scanDscHeader(request->file, &scanner) == kSuccess) {
        // A count below 1 would make every page number invalid.
        if (scanner->pagesValue > 0)
            info->pageCount = scanner->pagesValue;
        const DscBox* box = scanner->bbox;
        // Either pair of opposite corners may be written first; a box without
        // area says nothing about the page, and the letter size stands.
        if (box && scanner->isDsc && box->llx != box->urx && box->lly != box->ury) {
            const double llx = std::min(box->llx, box->urx);
            const double lly = std::min(box->lly, box->ury);
            const double urx = std::max(box->llx, box->urx);
            const double ury = std::max(box->lly, box->ury);
            if (llx == 0 && lly == 0) {
                fits = roundedSize(widthPixels(urx, xResolution), &info->width) &&
                       roundedSize(heightPixels(ury, yResolution), &info->height);
            } else if (!(request->flags & kOptionWholePage)) {
                fits = roundedSize(widthPixels(urx - llx, xResolution), &info->width) &&
                       roundedSize(heightPixels(ury - lly, yResolution), &info->height);
            }
        }
        dscDestroy(scanner);
    }
    if (!fits)
        return kErrorInvalidRequest;
    choosePage(request);
    info->formatCode = kFormatPostScript;
    return kSuccess;
}

}  // namespace vn
