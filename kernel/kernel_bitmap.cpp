// Kernel bitmaps: a KernelBitmap record followed by the pixel rows it owns and
// a 256-entry colour table. A marker in the record's first kernel bytes tells
// the kernel's own bitmaps from records made elsewhere.
#include "kernel_bitmap_internal.h"
#include "vnkernel_host.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vnk {

namespace {

bool validDepth(int32_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

// Repeats the top three bits in the low ones, so the five-bit range fills the whole byte: 0 gives
// 0, 16 gives 132 and 31 gives 255.
uint8_t expandFive(uint32_t value) { return uint8_t((value << 3) | (value >> 2)); }

}  // namespace

int32_t bytesPerLineFor(int32_t width, int32_t bitsPerPixel)
{
    if (width < 0 || bitsPerPixel < 0)
        return -1;
    // Rows are padded to whole 32-bit words: 33 pixels at 1 bit take 8 bytes, 10 pixels at 24 bits
    // take 32. The 64-bit product keeps a large width from overflowing before the range test.
    int64_t bytes = (int64_t(width) * bitsPerPixel + 31) / 32 * 4;
    return bytes > INT32_MAX ? -1 : int32_t(bytes);
}

void setGreyRamp(Bitmap* bitmap)
{
    std::memset(bitmap->colours, 0, sizeof bitmap->colours);
    int32_t bits = bitmap->header.bitsPerPixel;
    if (bits > 8) {
        bitmap->colourCount = 0;
        return;
    }
    int32_t count = 1 << bits;
    for (int32_t i = 0; i < count; ++i) {
        // Spreads the levels evenly from black to white: at 2 bits they are 0, 85, 170 and 255, at
        // 4 bits they go up in steps of 17.
        uint8_t level = uint8_t(i * 255 / (count - 1));
        bitmap->colours[i] = BitmapColour{level, level, level, 0};
    }
    bitmap->colourCount = count;
}

// Gives null for a size below 1, an unknown depth, pixel data above INT32_MAX bytes or a failed
// allocation. The caller releases the result with freeBitmap.
Bitmap* createBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowOrder,
                     int32_t xResolution, int32_t yResolution)
{
    if (width < 1 || height < 1 || !validDepth(bitsPerPixel))
        return nullptr;
    int32_t bytesPerLine = bytesPerLineFor(width, bitsPerPixel);
    if (bytesPerLine < 0 || int64_t(bytesPerLine) * height > INT32_MAX)
        return nullptr;
    Bitmap* bitmap = new (std::nothrow) Bitmap();
    if (!bitmap)
        return nullptr;
    // Zeroed pixels mean that a new bitmap is black at every depth, since index 0 of the grey ramp
    // is black too.
    bitmap->pixels = static_cast<uint8_t*>(std::calloc(size_t(bytesPerLine), size_t(height)));
    if (!bitmap->pixels) {
        delete bitmap;
        return nullptr;
    }
    KernelBitmap& header = bitmap->header;
    std::memcpy(header.reserved0, kBitmapMarker, sizeof kBitmapMarker);
    header.width = width;
    header.height = height;
    header.bitsPerPixel = bitsPerPixel;
    header.bytesPerLine = bytesPerLine;
    header.rowOrder = rowOrder;
    header.xResolution = xResolution;
    header.yResolution = yResolution;
    // Reads the depth from the header, so it has to come after the header is filled.
    setGreyRamp(bitmap);
    bitmap->delivery.failResult = -7;
    bitmap->deliveryLog.callsBeforePalette = -1;
    return bitmap;
}

Bitmap* createPageBitmap(const FileInfo* fileInfo)
{
    if (!fileInfo)
        return nullptr;
    return createBitmap(fileInfo->width, fileInfo->height, fileInfo->bitsPerPixel, kRowOrderBottomUp,
                        fileInfo->xResolution, fileInfo->yResolution);
}

// The pixels came from calloc and the record from new, so each goes back by its own route. Null is
// accepted.
void freeBitmap(Bitmap* bitmap)
{
    if (!bitmap)
        return;
    std::memset(bitmap->header.reserved0, 0, sizeof kBitmapMarker);
    std::free(bitmap->pixels);
    delete bitmap;
}

// Recognises the kernel's own records by the marker and gives null for others. The cast back
// relies on the header standing at the very start of Bitmap.
Bitmap* asBitmap(KernelBitmap* bitmap)
{
    if (!bitmap || std::memcmp(bitmap->reserved0, kBitmapMarker, sizeof kBitmapMarker) != 0)
        return nullptr;
    return reinterpret_cast<Bitmap*>(bitmap);
}

const Bitmap* asBitmap(const KernelBitmap* bitmap) { return asBitmap(const_cast<KernelBitmap*>(bitmap)); }

// Takes a row index in storage order, not from the top of the picture; storedRowFromTop converts.
// Null for a null bitmap or a row out of range.
uint8_t* bitmapRow(Bitmap* bitmap, int32_t storedRow)
{
    if (!bitmap || storedRow < 0 || storedRow >= bitmap->header.height)
        return nullptr;
    return bitmap->pixels + size_t(storedRow) * size_t(bitmap->header.bytesPerLine);
}

const uint8_t* bitmapRow(const Bitmap* bitmap, int32_t storedRow)
{
    return bitmapRow(const_cast<Bitmap*>(bitmap), storedRow);
}

int32_t storedRowFromTop(const KernelBitmap* bitmap, int32_t y)
{
    // With 10 rows stored bottom-up, the top row y = 0 is stored row 9.
    return bitmap->rowOrder == kRowOrderTopDown ? y : bitmap->height - 1 - y;
}

uint32_t pixelValue(const Bitmap* bitmap, int32_t x, int32_t storedRow)
{
    // bitmapRow also answers null for a null bitmap, so this must be tested before the header is
    // read.
    const uint8_t* row = bitmapRow(bitmap, storedRow);
    if (!row || x < 0 || x >= bitmap->header.width)
        return 0;
    int32_t bits = bitmap->header.bitsPerPixel;
    switch (bits) {
    case 1: case 2: case 4: {
        uint32_t bit = uint32_t(x) * uint32_t(bits);
        // The leftmost pixel sits in the highest bits of its byte. At 2 bits, x = 1 starts at bit
        // 2 and is shifted down by 8 - 2 - 2 = 4.
        uint32_t shift = 8 - uint32_t(bits) - bit % 8;
        return (row[bit / 8] >> shift) & ((1u << bits) - 1);
    }
    case 8: return row[x];
    case 16: return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    case 24: {
        const uint8_t* p = row + 3 * size_t(x);
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    default: {
        const uint8_t* p = row + 4 * size_t(x);
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    }
}

void setPixelValue(Bitmap* bitmap, int32_t x, int32_t storedRow, uint32_t value)
{
    uint8_t* row = bitmapRow(bitmap, storedRow);
    if (!row || x < 0 || x >= bitmap->header.width)
        return;
    int32_t bits = bitmap->header.bitsPerPixel;
    switch (bits) {
    case 1: case 2: case 4: {
        uint32_t bit = uint32_t(x) * uint32_t(bits);
        uint32_t shift = 8 - uint32_t(bits) - bit % 8;
        uint32_t mask = ((1u << bits) - 1) << shift;
        // Only this pixel's bits change: its neighbours in the byte are kept, and bits of value
        // beyond the depth are masked off.
        row[bit / 8] = uint8_t((row[bit / 8] & ~mask) | ((value << shift) & mask));
        break;
    }
    case 8: row[x] = uint8_t(value); break;
    case 16:
        row[2 * x] = uint8_t(value);
        row[2 * x + 1] = uint8_t(value >> 8);
        break;
    case 24: {
        uint8_t* p = row + 3 * size_t(x);
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        break;
    }
    default: {
        uint8_t* p = row + 4 * size_t(x);
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        // The fourth byte is not part of the value: it is cleared here and ignored by pixelValue.
        p[3] = 0;
        break;
    }
    }
}

BitmapColour pixelColour(const Bitmap* bitmap, int32_t x, int32_t storedRow)
{
    // A position outside the bitmap reads as value 0, so it yields colour table entry 0, or black
    // above 8 bits, not an error.
    uint32_t value = pixelValue(bitmap, x, storedRow);
    if (!bitmap)
        return BitmapColour{0, 0, 0, 0};
    switch (bitmap->header.bitsPerPixel) {
    case 1: case 2: case 4: case 8: return bitmap->colours[value & 0xFF];
    case 16:
        // Five bits for each colour, lowest first; the top bit of the 16 is ignored. 0x7FFF gives
        // 255 in all three.
        return BitmapColour{expandFive(value & 31), expandFive((value >> 5) & 31), expandFive((value >> 10) & 31), 0};
    default: return BitmapColour{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), 0};
    }
}

int32_t flipBitmapRows(Bitmap* bitmap)
{
    if (!bitmap)
        return -13;
    int32_t height = bitmap->header.height;
    size_t bytes = size_t(bitmap->header.bytesPerLine);
    // Swaps from both ends inwards; with 5 rows, 0 and 4 then 1 and 3 change places and row 2
    // stays.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = bitmapRow(bitmap, top);
        uint8_t* b = bitmapRow(bitmap, bottom);
        std::swap_ranges(a, a + bytes, b);
    }
    // Changing the order along with the rows keeps the picture the same way up: only its storage
    // differs.
    bitmap->header.rowOrder =
        bitmap->header.rowOrder == kRowOrderTopDown ? kRowOrderBottomUp : kRowOrderTopDown;
    return 1;
}

}  // namespace vnk
