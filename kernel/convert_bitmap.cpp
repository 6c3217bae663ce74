// convertBitmap: a new bitmap at another depth, made through the same
// prepareBitmap and getRows calls that a saver makes.
#include "vnkernel_host.h"
#include "vnpdf/results.h"

#include <cstring>

namespace vnk {

// Runs prepareBitmap, one getRows call per row, then releaseBitmap, with flags, rowBuffer and
// record carrying the preparation's state between them. The caller owns the bitmap left in
// *converted, which stays null on every failure after the argument check.
int32_t convertBitmap(KernelBitmap* source, int32_t bitsPerPixel, Bitmap** converted)
{
    if (!converted)
        return vn::kErrorInvalidRequest;
    *converted = nullptr;
    KernelBitmap* prepared = nullptr;
    uint8_t* rowBuffer = nullptr;
    uint8_t* record = nullptr;
    uint32_t flags = 0;
    int32_t result = prepareBitmap(source, &prepared, bitsPerPixel, &flags, &rowBuffer, 1, 0, 0, &record);
    if (result < 1)
        return result;
    Bitmap* bitmap = createBitmap(prepared->width, prepared->height, bitsPerPixel, prepared->rowOrder,
                                  prepared->xResolution, prepared->yResolution);
    if (!bitmap) {
        releaseBitmap(source, &prepared, &flags, &rowBuffer, &record);
        return vn::kErrorNoMemory;
    }
    if (bitsPerPixel <= 8) {
        // The colours sit inside the preparation's record, so they are copied before releaseBitmap
        // gets it.
        std::memcpy(bitmap->colours, record + kConversionColourTableOffset, sizeof bitmap->colours);
        bitmap->colourCount = 1 << bitsPerPixel;
    }
    // The new bitmap took the prepared row order, so y names the same stored row on both sides. A
    // result below 1 ends the loop.
    for (int32_t y = 0; y < bitmap->header.height && result >= 1; ++y) {
        uint8_t* row = bitmapRow(bitmap, y);
        result = getRows(source, prepared, row, y, 1, flags, 0, 0, record);
        if (bitsPerPixel == 24) {
            // Rows come red, green, blue; the bitmap keeps blue, green, red.
            for (int32_t x = 0; x < bitmap->header.width; ++x) {
                uint8_t red = row[3 * x];
                row[3 * x] = row[3 * x + 2];
                row[3 * x + 2] = red;
            }
        }
    }
    releaseBitmap(source, &prepared, &flags, &rowBuffer, &record);
    if (result < 1) {
        // A partly filled bitmap is dropped, never handed out.
        freeBitmap(bitmap);
        return result;
    }
    *converted = bitmap;
    return 1;
}

}  // namespace vnk
