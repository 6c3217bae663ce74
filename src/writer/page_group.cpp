#include "vnpdf/results.h"
#include "writer/image_data.h"
#include "writer/page_writer.h"
#include "writer/pdf_output.h"
#include "writer/raster_layout.h"

#include <cstdio>

namespace vn {

namespace {

int32_t pointSize(int32_t pixels, int32_t resolution, bool byResolution)
{
    if (!byResolution)
        return pixels;
    // Rounded up to a whole point.
    int64_t scaled = int64_t(pixels) * 72;
    return int32_t((scaled + resolution - 1) / resolution);
}

// Writes a length object N+k holding value.
int32_t writeLengthObject(SaveContext& context, int32_t objectNumber, int32_t value)
{
    VN_TRY(beginObject(context, objectNumber));
    return writeFormat(context, kLengthObject, objectNumber, value);
}

const char* imageTemplate(const SaveContext& context)
{
    uint32_t bitsPerPixel = context.request->bitsPerPixel;
    if (bitsPerPixel > 8)
        return kImageObjectRgb;
    if (context.coding == kCodingJpeg)
        return kImageObjectGray;
    if (bitsPerPixel == 1)
        return kImageObjectMono;
    return kImageObjectIndexed;
}

int32_t writeFilterLine(SaveContext& context)
{
    bool plain = context.coding == kCodingRaw && context.wrap == kWrapNone;
    const char* wrap = context.wrap == kWrapAscii85    ? kWrapFilterAscii85
                       : context.wrap == kWrapAsciiHex ? kWrapFilterAsciiHex
                                                       : kWrapFilterNone;
    const char* codec = context.coding == kCodingRaw    ? kCodecFilterRaw
                        : context.coding == kCodingJpeg ? kCodecFilterJpeg
                        : context.coding == kCodingLzw  ? kCodecFilterLzw
                                                        : kCodecFilterFax;
    return writeFormat(context, kFilterLine, plain ? kFilterOpenPlain : kFilterOpen, wrap, codec,
                       plain ? kFilterClosePlain : kFilterClose);
}

int32_t writeDecodeParms(SaveContext& context, int32_t width)
{
    const char* format = context.coding == kCodingFaxG3OneD   ? kDecodeParmsG3OneD
                         : context.coding == kCodingFaxG3TwoD ? kDecodeParmsG3TwoD
                         : context.coding == kCodingFaxG4     ? kDecodeParmsG4
                                                              : nullptr;
    if (!format)
        return kSuccess;
    return writeFormat(context, format, context.wrap == kWrapNone ? " " : "null", width);
}

}  // namespace

void pageSizeInPoints(SaveContext& context, int32_t* width, int32_t* height)
{
    const SaveRequest& request = *context.request;
    KernelBitmap& prepared = *context.preparedBitmap;
    bool byResolution = request.options && (request.options->flags & kSaveSizeByResolution);
    if (prepared.xResolution == 0)
        prepared.xResolution = 150;
    if (prepared.yResolution == 0)
        prepared.yResolution = 150;
    *width = pointSize(prepared.width, prepared.xResolution, byResolution);
    *height = pointSize(prepared.height, prepared.yResolution, byResolution);
}

int32_t writePageGroup(SaveContext& context, int32_t first)
{
    SaveRequest& request = *context.request;
    KernelBitmap& prepared = *context.preparedBitmap;
    int32_t pointWidth;
    int32_t pointHeight;
    pageSizeInPoints(context, &pointWidth, &pointHeight);
    uint32_t bitsPerPixel = request.bitsPerPixel;

    VN_TRY(beginObject(context, first + kGroupPage));
    VN_TRY(writeFormat(context, kPageObject, first + kGroupPage, pointWidth, pointHeight, context.imageIndex,
                       first + kGroupImage, bitsPerPixel > 8 ? "C" : "I", first + kGroupContents));

    char contents[128];
    int contentsLength = std::snprintf(contents, sizeof contents, kContentsData, pointWidth, pointHeight,
                                       context.imageIndex);
    VN_TRY(beginObject(context, first + kGroupContents));
    VN_TRY(writeFormat(context, kContentsObjectStart, first + kGroupContents, first + kGroupContentsLength));
    VN_TRY(writeStreamData(context, first + kGroupContents, contents, uint32_t(contentsLength)));
    VN_TRY(writeText(context, kStreamEnd));
    VN_TRY(writeLengthObject(context, first + kGroupContentsLength, contentsLength));

    int32_t paletteLength = 0;
    VN_TRY(beginObject(context, first + kGroupPalette));
    // The single byte of an image above 8 bits is stored as it is, so its
    // dictionary names no filter.
    const char* paletteFilter = bitsPerPixel > 8                 ? kPaletteFilterNone
                                : context.wrap == kWrapAscii85    ? kPaletteFilterAscii85
                                : context.wrap == kWrapAsciiHex ? kPaletteFilterAsciiHex
                                                                : kPaletteFilterNone;
    VN_TRY(writeFormat(context, kPaletteObjectStart, first + kGroupPalette, first + kGroupPaletteLength,
                       paletteFilter));
    VN_TRY(writePaletteData(context, first + kGroupPalette, &paletteLength));
    VN_TRY(writeText(context, kStreamEnd));
    VN_TRY(writeLengthObject(context, first + kGroupPaletteLength, paletteLength));

    int32_t imageLength = 0;
    int32_t bitsPerComponent = bitsPerPixel > 8 ? 8 : int32_t(bitsPerPixel);
    VN_TRY(beginObject(context, first + kGroupImage));
    VN_TRY(writeFormat(context, imageTemplate(context), first + kGroupImage, context.imageIndex, prepared.width,
                       prepared.height, bitsPerComponent, first + kGroupImageLength, (1 << bitsPerComponent) - 1,
                       first + kGroupPalette));
    VN_TRY(writeDecodeParms(context, prepared.width));
    VN_TRY(writeFilterLine(context));
    VN_TRY(writeImageData(context, first + kGroupImage, &imageLength));
    VN_TRY(writeText(context, kImageStreamEnd));
    return writeLengthObject(context, first + kGroupImageLength, imageLength);
}

}  // namespace vn
