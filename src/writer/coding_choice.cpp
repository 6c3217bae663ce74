/*
 * Turns a save request into the coding, subsampling and text wrap that the image writers later
 * read from the save context. The format code picks a row of kCodings, and the row's coding picks
 * a table of permitted bit depths. The context is changed only after both tests pass, so a refused
 * request leaves it as it was.
 */
#include "vnpdf/codecs.h"
#include "vnpdf/results.h"
#include "writer/page_writer.h"

namespace vn {

namespace {

// Format codes and the coding they select.
struct CodingRow {
    uint32_t formatCode;
    int32_t coding;
    int32_t subsampling;
};

// Bit depths each coding takes, indexed by bits per pixel.

constexpr bool kAnyDepth[25] = {false, true, true, false, true, false, false, false, true,
                                false, false, false, false, false, false, false, false,
                                false, false, false, false, false, false, false, true};
// Entries not listed are false, so only 1 bit per pixel passes.
constexpr bool kOneBit[25] = {false, true};
constexpr bool kJpegDepths[25] = {false, false, false, false, false, false, false, false, true,
                                  false, false, false, false, false, false, false, false,
                                  false, false, false, false, false, false, false, true};

const CodingRow kCodings[] = {
    {kSaveFormatRaw, kCodingRaw, 0},
    {kSaveFormatFaxG3OneD, kCodingFaxG3OneD, 0},
    {kSaveFormatFaxG3TwoD, kCodingFaxG3TwoD, 0},
    {kSaveFormatFaxG4, kCodingFaxG4, 0},
    {kSaveFormatJpeg444, kCodingJpeg, 0},
    {kSaveFormatJpeg422, kCodingJpeg, 1},
    {kSaveFormatJpeg420, kCodingJpeg, 2},
    {kSaveFormatLzw, kCodingLzw, 0},
};

const bool* depthsFor(int32_t coding)
{
    switch (coding) {
    case kCodingRaw:
    case kCodingLzw:
        return kAnyDepth;
    case kCodingJpeg:
        return kJpegDepths;
    default:
        return kOneBit;
    }
}

}  // namespace

int32_t chooseCoding(SaveContext& context)
{
    const SaveRequest& request = *context.request;
    for (const CodingRow& row : kCodings) {
        if (row.formatCode != request.formatCode)
            continue;
        // The limit is tested first because the depth tables end at index 24. Raw at 16 bits is
        // refused by its table, and so is fax at 8.
        if (request.bitsPerPixel > 24 || !depthsFor(row.coding)[request.bitsPerPixel])
            return kErrorInvalidRequest;
        context.coding = row.coding;
        context.subsampling = row.subsampling;
        // A request without options counts as having no flags and gets no wrap.
        uint32_t options = request.options ? request.options->flags : 0;
        // ASCII85 wins when both wrap flags are set.
        if (options & kSaveAscii85)
            context.wrap = kWrapAscii85;
        else if (options & kSaveAsciiHex)
            context.wrap = kWrapAsciiHex;
        else
            context.wrap = kWrapNone;
        return kSuccess;
    }
    return kErrorInvalidRequest;
}

}  // namespace vn
