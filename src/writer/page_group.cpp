/*
 * Writes a page as seven objects: the page, its contents, palette and image, and a separate length
 * object after each of the three streams. Object numbers are fixed offsets from the group's first
 * number, so the page can refer to objects that follow it. Each object is announced with
 * beginObject before its text goes out, because that call records the file position for the
 * cross-reference entry. Picture data passes row by row from the request's getRows callback
 * through the context's row buffer to the file.
 */
#include "vnpdf/results.h"
#include "writer/page_writer.h"
#include "writer/pdf_output.h"
#include "writer/raster_layout.h"

#include <cstdio>

namespace vn {

namespace {

// Without byResolution one pixel counts as one point and resolution is not read. Otherwise
// resolution must be above zero, as it is the divisor. For example, 1240 pixels at 150 dots per
// inch give 89280 / 150 = 595.2, which becomes 596.
int32_t pointSize(int32_t pixels, int32_t resolution, bool byResolution)
{
    // The product is taken in 64 bits because pixels * 72 can exceed 32 bits.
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

// The raw rows, top row first whatever the source's row order: answers 1 and
// the data length, or the first failure.
int32_t writeRawRows(SaveContext& context, int32_t* length)
{
    SaveRequest& request = *context.request;
    KernelBitmap* source = request.bitmap;
    // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    uint32_t rowBytes = (uint32_t(context.preparedBitmap->width) * request.bitsPerPixel + 7) / 8;
    int32_t height = source->height;
    for (int32_t i = 0; i < height; ++i) {
        // A rowOrder other than 1 is read from the last row down: with height 3 the rows asked for
        // are 2, 1, 0.
        int32_t row = source->rowOrder == 1 ? i : height - 1 - i;
        // One row is fetched per call, and each must be written before the next call reuses
        // rowBuffer.
        int32_t got = request.getRows(source, context.preparedBitmap, context.rowBuffer, row, 1,
                                      request.flags, request.passA, request.passB, context.conversionRecord);
        // The callback's own code is passed on, and *length stays unset.
        if (got < 1)
            return got;
        VN_TRY(writeBytes(context, context.rowBuffer, rowBytes));
    }
    *length = int32_t(rowBytes * uint32_t(height));
    return kSuccess;
}

// Palette bytes red, green, blue per entry; the single byte "A" above 8 bits.
int32_t writePaletteData(SaveContext& context, int32_t* length)
{
    uint32_t bitsPerPixel = context.request->bitsPerPixel;
    // The palette object is written even when the picture has no palette, so the group keeps its
    // fixed count of objects and its numbering.
    if (bitsPerPixel > 8) {
        *length = 1;
        return writeBytes(context, kNoPaletteData, 1);
    }
    uint32_t entries = 1u << bitsPerPixel;
    // Large enough for the deepest case that gets here, 8 bits: 256 entries of 3 bytes.
    uint8_t palette[256 * 3];
    // The range test relies on the fax coding values being contiguous, from kCodingFaxG3OneD to
    // kCodingFaxG4.
    bool fax = context.coding >= kCodingFaxG3OneD && context.coding <= kCodingFaxG4;
    for (uint32_t i = 0; i < entries; ++i) {
        // Fax pictures ignore the colour table: entry 0 is black and the other entries are white.
        if (fax) {
            uint8_t level = i == 0 ? 0 : 255;
            palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = level;
        } else {
            // Table entries are 4 bytes apart with blue first, so the bytes are swapped into red,
            // green, blue order and the fourth is dropped.
            const uint8_t* entry = context.conversionRecord + kConversionColourTableOffset + 4 * i;
            palette[3 * i] = entry[2];
            palette[3 * i + 1] = entry[1];
            palette[3 * i + 2] = entry[0];
        }
    }
    *length = int32_t(entries * 3);
    return writeBytes(context, palette, entries * 3);
}

// The order of the tests matters: depth above 8 bits wins over the coding, and JPEG wins over the
// 1-bit case.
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
    // Only raw data without a wrap takes the plain opening and closing; a codec or a wrap alone is
    // enough for the other pair.
    bool plain = context.coding == kCodingRaw && context.wrap == kWrapNone;
    const char* wrap = context.wrap == kWrapAscii85    ? kWrapFilterAscii85
                       : context.wrap == kWrapAsciiHex ? kWrapFilterAsciiHex
                                                       : kWrapFilterNone;
    // Whatever is not raw, JPEG or LZW is named as fax here.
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
    // Only the fax codings have parameters; for the others nothing is written and the call
    // succeeds.
    if (!format)
        return kSuccess;
    // With a wrap there are two filters, so "null" holds the wrap's place and the fax parameters
    // line up with the codec.
    return writeFormat(context, format, context.wrap == kWrapNone ? " " : "null", width);
}

}  // namespace

int32_t writePageGroup(SaveContext& context, int32_t first)
{
    SaveRequest& request = *context.request;
    KernelBitmap& prepared = *context.preparedBitmap;
    // A request without options gets a page size equal to its pixels.
    bool byResolution = request.options && (request.options->flags & kSaveSizeByResolution);
    // The default is stored in the prepared bitmap itself, so later readers of its resolution see
    // 150 too, and pointSize never divides by zero.
    if (prepared.xResolution == 0)
        prepared.xResolution = 150;
    if (prepared.yResolution == 0)
        prepared.yResolution = 150;
    int32_t pointWidth = pointSize(prepared.width, prepared.xResolution, byResolution);
    int32_t pointHeight = pointSize(prepared.height, prepared.yResolution, byResolution);
    uint32_t bitsPerPixel = request.bitsPerPixel;

    VN_TRY(beginObject(context, first + kGroupPage));
    VN_TRY(writeFormat(context, kPageObject, first + kGroupPage, pointWidth, pointHeight, context.imageIndex,
                       first + kGroupImage, bitsPerPixel > 8 ? "C" : "I", first + kGroupContents));

    char contents[128];
    // Formatted in memory first, which yields the byte count that the length object needs after
    // the stream.
    int contentsLength = std::snprintf(contents, sizeof contents, kContentsData, pointWidth, pointHeight,
                                       context.imageIndex);
    VN_TRY(beginObject(context, first + kGroupContents));
    VN_TRY(writeFormat(context, kContentsObjectStart, first + kGroupContents, first + kGroupContentsLength));
    VN_TRY(writeBytes(context, contents, uint32_t(contentsLength)));
    VN_TRY(writeText(context, kStreamEnd));
    VN_TRY(writeLengthObject(context, first + kGroupContentsLength, contentsLength));

    int32_t paletteLength = 0;
    VN_TRY(beginObject(context, first + kGroupPalette));
    VN_TRY(writeFormat(context, kPaletteObjectStart, first + kGroupPalette, first + kGroupPaletteLength,
                       kPaletteFilterNone));
    VN_TRY(writePaletteData(context, &paletteLength));
    VN_TRY(writeText(context, kStreamEnd));
    VN_TRY(writeLengthObject(context, first + kGroupPaletteLength, paletteLength));

    int32_t imageLength = 0;
    // Above 8 bits a pixel is split into 8-bit components; up to 8 bits it is a single component
    // of its full depth.
    int32_t bitsPerComponent = bitsPerPixel > 8 ? 8 : int32_t(bitsPerPixel);
    VN_TRY(beginObject(context, first + kGroupImage));
    // One argument list serves every template imageTemplate can return, so their conversions must
    // follow this order. The value before the palette number is the highest sample: 255 for 8
    // bits, 15 for 4.
    VN_TRY(writeFormat(context, imageTemplate(context), first + kGroupImage, context.imageIndex, prepared.width,
                       prepared.height, bitsPerComponent, first + kGroupImageLength, (1 << bitsPerComponent) - 1,
                       first + kGroupPalette));
    VN_TRY(writeDecodeParms(context, prepared.width));
    VN_TRY(writeFilterLine(context));
    VN_TRY(writeRawRows(context, &imageLength));
    VN_TRY(writeText(context, kImageStreamEnd));
    // The image length is known only once the rows are out, so it goes into an object of its own
    // after the stream.
    return writeLengthObject(context, first + kGroupImageLength, imageLength);
}

}  // namespace vn
