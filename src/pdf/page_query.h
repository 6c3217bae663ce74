// What the file information of one PDF page needs: page count, size in
// pixels, rotation, crop box offset and, when asked, the bit depth of the
// page's image Im1. Opens, reads and destroys the document within the call.
#pragma once

#include "pdf/page_region.h"

#include <cstdint>

namespace vn {

struct PageQueryResult {
    int32_t pageCount;
    float width;           // pixels, not rounded, not swapped for rotation
    float height;
    int32_t bitsPerPixel;  // -1 on entry asks for the image probe; other values are kept
    int32_t rotate;        // degrees, 0 to 359
    float yOffset;         // lower edge of the crop box in pixels, 0 when no crop box applies
    float xOffset;         // left edge of the crop box in pixels, 0 when no crop box applies
    // 1 on entry asks whether the page may draw a font that only the fonts
    // folder holds (pageMayNeedSystemFonts), answered as 1 or 0; other
    // values are kept.
    int32_t systemFonts;
    PageRegion region{};   // the page's boxes in units of 1/72 inch
};

// pageNumber counts from 1 and is clamped to the document's pages; password
// (or null) may be the user or the owner password. The size is that of the
// media box, or with useCropBox of the crop box cut to it (the media box
// when that keeps nothing), either box taken with its corners in any order.
// Answers kSuccess; kErrorInvalidRequest without a file name or result, for
// a media box without area, and for a width or height in pixels that rounds
// to none or reaches 2^31; kErrorNoMemory; kErrorPasswordWrong when a
// password was given for an encrypted file it does not open; kErrorPdfOpen
// when the file is no usable PDF (also encrypted without a password, and a
// page tree without pages). preparedPassword (or null) is set to 1 when
// the password opened an AES-256 file only in its SASLprep form, to 0
// otherwise.
int32_t queryPdfPage(const char* fileName, PageQueryResult* result, int32_t xResolution, int32_t yResolution,
                     int32_t pageNumber, const char* password, int32_t useCropBox,
                     int32_t* preparedPassword = nullptr);

}  // namespace vn
