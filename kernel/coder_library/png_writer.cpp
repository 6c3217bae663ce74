// Kernel bitmaps into PNG files (libpng): 1-bit black and white as 1-bit
// grey, other palette images at 8 or fewer bits per pixel, 8-bit RGB above. As in the reader, what changes after setjmp
// lives in the caller's record.
#include "coder_library/kernel_png.h"
#include "vnkernel_host.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vnk {

namespace {

constexpr double kMetresPerInch = 0.0254;

struct PngWrite {
    png_structp png;
    png_infop info;
    const Bitmap* bitmap;
    uint8_t* rgbRow;        // one RGB row for 16-bit bitmaps
    uint8_t* greyRow;       // one inverted row for 1-bit bitmaps with white first
    bool done;
};

bool isBlack(const BitmapColour& c) { return c.red == 0 && c.green == 0 && c.blue == 0; }
bool isWhite(const BitmapColour& c) { return c.red == 255 && c.green == 255 && c.blue == 255; }

// 0 for a bitmap stored as palette or RGB; 1 for a 1-bit bitmap whose index 0
// is black, -1 for one whose index 0 is white: both are stored as 1-bit grey.
int32_t greyPolarity(const Bitmap* bitmap)
{
    if (bitmap->header.bitsPerPixel != 1)
        return 0;
    const BitmapColour* c = bitmap->colours;
    if (isBlack(c[0]) && isWhite(c[1]))
        return 1;
    if (isWhite(c[0]) && isBlack(c[1]))
        return -1;
    return 0;
}

void quietError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void quietWarning(png_structp /*png*/, png_const_charp /*message*/) {}

png_uint_32 perMetre(int32_t dotsPerInch) { return png_uint_32(std::lround(double(dotsPerInch) / kMetresPerInch)); }

void encode(PngWrite* write)
{
    if (setjmp(png_jmpbuf(write->png)))
        return;
    const Bitmap* bitmap = write->bitmap;
    const KernelBitmap& header = bitmap->header;
    const int32_t polarity = greyPolarity(bitmap);
    const bool indexed = header.bitsPerPixel <= 8;
    const int colourType = polarity ? PNG_COLOR_TYPE_GRAY : indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(write->png, write->info, png_uint_32(header.width), png_uint_32(header.height),
                 indexed ? header.bitsPerPixel : 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (indexed && !polarity) {
        png_color entries[256];
        int count = 1 << header.bitsPerPixel;
        for (int i = 0; i < count; ++i)
            entries[i] = png_color{bitmap->colours[i].red, bitmap->colours[i].green, bitmap->colours[i].blue};
        png_set_PLTE(write->png, write->info, entries, count);
    }
    if (header.xResolution > 0 && header.yResolution > 0)
        png_set_pHYs(write->png, write->info, perMetre(header.xResolution), perMetre(header.yResolution),
                     PNG_RESOLUTION_METER);
    // 24- and 32-bit rows are handed to libpng as they are stored, blue
    // first, the fourth byte dropped: no pixel-by-pixel copy.
    const bool storedRgb = header.bitsPerPixel == 24 || header.bitsPerPixel == 32;
    // RGB rows each filtered by their difference from the row above: a
    // third of the time of trying every filter on every row, for files of
    // about the same size (pages of text, and smooth pictures, the smaller).
    if (!indexed)
        png_set_filter(write->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(write->png, write->info);
    if (storedRgb) {
        png_set_bgr(write->png);
        if (header.bitsPerPixel == 32)
            png_set_filler(write->png, 0, PNG_FILLER_AFTER);
    }
    for (int32_t y = 0; y < header.height; ++y) {
        int32_t stored = storedRowFromTop(&header, y);
        if (polarity < 0) {
            const uint8_t* row = bitmapRow(bitmap, stored);
            for (int32_t i = 0; i < header.bytesPerLine; ++i)
                write->greyRow[i] = uint8_t(~row[i]);
            png_write_row(write->png, write->greyRow);
            continue;
        }
        if (indexed || storedRgb) {
            png_write_row(write->png, bitmapRow(bitmap, stored));
            continue;
        }
        // 24- and 32-bit rows hold blue, green, red (and an unused byte):
        // read a row at a time, not a pixel.
        if (header.bitsPerPixel == 24 || header.bitsPerPixel == 32) {
            const size_t step = size_t(header.bitsPerPixel / 8);
            const uint8_t* pixel = bitmapRow(bitmap, stored);
            uint8_t* out = write->rgbRow;
            for (int32_t x = 0; x < header.width; ++x, pixel += step, out += 3) {
                out[0] = pixel[2];
                out[1] = pixel[1];
                out[2] = pixel[0];
            }
            png_write_row(write->png, write->rgbRow);
            continue;
        }
        for (int32_t x = 0; x < header.width; ++x) {
            BitmapColour colour = pixelColour(bitmap, x, stored);
            write->rgbRow[3 * x] = colour.red;
            write->rgbRow[3 * x + 1] = colour.green;
            write->rgbRow[3 * x + 2] = colour.blue;
        }
        png_write_row(write->png, write->rgbRow);
    }
    png_write_end(write->png, nullptr);
    write->done = true;
}

}  // namespace

int32_t encodePngFile(const char* fileName, const Bitmap* bitmap)
{
    if (!fileName || !bitmap || !bitmap->pixels)
        return -13;
    PngWrite write = {nullptr, nullptr, bitmap, nullptr, nullptr, false};
    if (bitmap->header.bitsPerPixel == 16) {
        write.rgbRow = static_cast<uint8_t*>(std::malloc(size_t(bitmap->header.width) * 3));
        if (!write.rgbRow)
            return -1;
    }
    if (greyPolarity(bitmap) < 0) {
        write.greyRow = static_cast<uint8_t*>(std::malloc(size_t(bitmap->header.bytesPerLine)));
        if (!write.greyRow)
            return -1;
    }
    FILE* file = std::fopen(fileName, "wb");
    if (!file) {
        std::free(write.rgbRow);
        std::free(write.greyRow);
        return -14;
    }
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (write.png)
        write.info = png_create_info_struct(write.png);
    int32_t result = -1;
    if (write.png && write.info) {
        png_init_io(write.png, file);
        encode(&write);
        result = write.done ? 1 : -5;
    }
    png_destroy_write_struct(write.png ? &write.png : nullptr, write.info ? &write.info : nullptr);
    std::free(write.rgbRow);
    std::free(write.greyRow);
    if (std::fclose(file) != 0 && result == 1)
        result = -5;
    if (result != 1)
        unlink(fileName);
    return result;
}

}  // namespace vnk
