// PNG files into kernel bitmaps (libpng). libpng reports errors by a long
// jump, so everything the decoder changes after setjmp lives in a record of
// the caller's, never in locals of the function that calls setjmp.
#include "coder_library/kernel_png.h"
#include "vnkernel_host.h"
#include "vnpdf/results.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vnk {

namespace {

// Pictures past kPngMaxSide, kPngMaxBitmapBytes or kPngMaxSampleBytes are
// refused before any pixel memory is taken: a few bytes of PNG header can
// announce terabytes.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
constexpr double kMetresPerInch = 0.0254;

// How the decoded samples become bitmap pixels.
enum class Samples {
    direct,     // rows decode straight into the bitmap
    greyAlpha,  // grey and alpha, composited onto white into 8-bit grey
    rgbAlpha,   // red, green, blue and alpha, composited onto white into 24 bits
};

struct PngRead {
    png_structp png;
    png_infop info;
    Bitmap* bitmap;
    png_bytep* rows;
    png_bytep samples;      // the decoded image, when it is composited afterwards
    int32_t rowOrder;
    Samples kind;
    int32_t failure;        // the result when decoding stops early
};

void quietError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void quietWarning(png_structp /*png*/, png_const_charp /*message*/) {}

int32_t dotsPerInch(png_uint_32 perMetre) { return int32_t(std::lround(double(perMetre) * kMetresPerInch)); }

// A sample over white paper: value x alpha + 255 x (1 - alpha), rounded.
inline png_byte onWhite(unsigned value, unsigned alpha)
{
    return png_byte((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Chooses the transforms and the bitmap depth; 0 for an image it cannot take.
// Sixteen-bit samples are scaled to eight bits with rounding (v x 255 / 65535),
// not cut to their high byte. Transparency (an alpha channel, or a tRNS
// colour of a grey or colour image) is composited onto white afterwards;
// palette images keep their indexes and get composited palette colours.
int32_t setUp(PngRead* read)
{
    png_structp png = read->png;
    png_infop info = read->info;
    int colourType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (depth == 16)
        png_set_scale_16(png);
    png_set_interlace_handling(png);
    bool keyColour = colourType != PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS);
    if ((colourType & PNG_COLOR_MASK_ALPHA) || keyColour) {
        png_set_expand(png);  // low-depth grey to 8 bits, a tRNS colour to alpha
        if (colourType & PNG_COLOR_MASK_COLOR) {
            read->kind = Samples::rgbAlpha;
            return 24;
        }
        read->kind = Samples::greyAlpha;
        return 8;
    }
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return depth == 16 ? 8 : depth;
    case PNG_COLOR_TYPE_PALETTE: return depth;
    case PNG_COLOR_TYPE_RGB: png_set_bgr(png); return 24;
    default: return 0;
    }
}

// Writes the decoded samples into the bitmap, each over white.
void composite(PngRead* read, png_uint_32 width, png_uint_32 height, size_t sampleRowBytes)
{
    for (png_uint_32 y = 0; y < height; ++y) {
        const png_byte* from = read->samples + size_t(y) * sampleRowBytes;
        uint8_t* to = bitmapRow(read->bitmap, storedRowFromTop(&read->bitmap->header, int32_t(y)));
        if (read->kind == Samples::greyAlpha) {
            for (png_uint_32 x = 0; x < width; ++x, from += 2)
                to[x] = onWhite(from[0], from[1]);
        } else {
            for (png_uint_32 x = 0; x < width; ++x, from += 4, to += 3) {
                to[0] = onWhite(from[2], from[3]);
                to[1] = onWhite(from[1], from[3]);
                to[2] = onWhite(from[0], from[3]);
            }
        }
    }
}

void takePalette(PngRead* read)
{
    png_colorp entries = nullptr;
    int count = 0;
    Bitmap* bitmap = read->bitmap;
    std::memset(bitmap->colours, 0, sizeof bitmap->colours);
    bitmap->colourCount = 0;
    if (!png_get_PLTE(read->png, read->info, &entries, &count) || !entries)
        return;
    if (count > 256)
        count = 256;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (!png_get_tRNS(read->png, read->info, &alphas, &alphaCount, nullptr) || !alphas)
        alphaCount = 0;
    for (int i = 0; i < count; ++i) {
        unsigned alpha = i < alphaCount ? alphas[i] : 255u;
        bitmap->colours[i] = BitmapColour{onWhite(entries[i].blue, alpha), onWhite(entries[i].green, alpha),
                                          onWhite(entries[i].red, alpha), 0};
    }
    bitmap->colourCount = count;
}

// Reads the chunks before the image data, refusing sides past sideCap
// (libpng's errors jump to the caller's setjmp).
void readHeaderChunks(PngRead* read, png_uint_32 sideCap)
{
    png_set_user_limits(read->png, sideCap, sideCap);
    // A chunk's length field alone must not make libpng take gigabytes, and
    // the ancillary chunks that carry compressed text or profiles are never
    // used here: they are passed over unread.
    png_set_chunk_malloc_max(read->png, kMaxChunkBytes);
    static const png_byte kIgnored[] = "iCCP\0zTXt\0iTXt\0tEXt\0sPLT\0eXIf\0";
    png_set_keep_unknown_chunks(read->png, PNG_HANDLE_CHUNK_NEVER, kIgnored, 6);
    png_read_info(read->png, read->info);
}

// The picture's sizes once its header chunks are read and setUp chose the
// bitmap's depth, in 64 bits whatever the sides.
PngPictureSize pictureSize(const PngRead* read, int32_t bits)
{
    PngPictureSize size{};
    size.width = png_get_image_width(read->png, read->info);
    size.height = png_get_image_height(read->png, read->info);
    size.bitsPerPixel = bits;
    size.bitmapBytes = (uint64_t(size.width) * uint64_t(bits) + 31) / 32 * 4 * size.height;
    if (read->kind != Samples::direct)
        size.sampleBytes = uint64_t(size.width) * (read->kind == Samples::greyAlpha ? 2 : 4) * size.height;
    return size;
}

void decode(PngRead* read)
{
    if (setjmp(png_jmpbuf(read->png)))
        return;
    readHeaderChunks(read, kPngMaxSide);
    int32_t bits = setUp(read);
    if (bits == 0)
        return;
    const PngPictureSize size = pictureSize(read, bits);
    if (size.bitmapBytes > kPngMaxBitmapBytes || size.sampleBytes > kPngMaxSampleBytes) {
        read->failure = vn::kErrorNoMemory;
        return;
    }
    png_read_update_info(read->png, read->info);
    const png_uint_32 width = size.width;
    const png_uint_32 height = size.height;

    int32_t xResolution = 0;
    int32_t yResolution = 0;
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int unit = 0;
    if (png_get_pHYs(read->png, read->info, &xPerMetre, &yPerMetre, &unit) && unit == PNG_RESOLUTION_METER) {
        xResolution = dotsPerInch(xPerMetre);
        yResolution = dotsPerInch(yPerMetre);
    }
    read->bitmap = createBitmap(int32_t(width), int32_t(height), bits, read->rowOrder, xResolution, yResolution);
    if (!read->bitmap) {
        read->failure = vn::kErrorNoMemory;
        return;
    }
    size_t sampleRowBytes = png_get_rowbytes(read->png, read->info);
    if (read->kind == Samples::direct && sampleRowBytes > size_t(read->bitmap->header.bytesPerLine))
        return;
    // New bitmaps already carry the grey ramp that grey images need.
    if (png_get_color_type(read->png, read->info) == PNG_COLOR_TYPE_PALETTE)
        takePalette(read);

    read->rows = static_cast<png_bytep*>(std::calloc(height, sizeof(png_bytep)));
    if (!read->rows) {
        read->failure = vn::kErrorNoMemory;
        return;
    }
    if (read->kind != Samples::direct) {
        if (uint64_t(sampleRowBytes) * height != size.sampleBytes)
            return;
        read->samples = static_cast<png_bytep>(std::malloc(sampleRowBytes * height));
        if (!read->samples) {
            read->failure = vn::kErrorNoMemory;
            return;
        }
        for (png_uint_32 y = 0; y < height; ++y)
            read->rows[y] = read->samples + size_t(y) * sampleRowBytes;
    } else {
        for (png_uint_32 y = 0; y < height; ++y)
            read->rows[y] = bitmapRow(read->bitmap, storedRowFromTop(&read->bitmap->header, int32_t(y)));
    }
    png_read_image(read->png, read->rows);
    if (read->kind != Samples::direct)
        composite(read, width, height, sampleRowBytes);
    read->failure = 1;
}

// Only the header chunks: the sides may be any PNG allows.
void measure(PngRead* read, PngPictureSize* size)
{
    if (setjmp(png_jmpbuf(read->png)))
        return;
    readHeaderChunks(read, PNG_UINT_31_MAX);
    int32_t bits = setUp(read);
    if (bits == 0)
        return;
    *size = pictureSize(read, bits);
    read->failure = 1;
}

// Opens the file and checks its signature, then makes libpng's records for
// reading the rest: 1, or the failure with nothing left open.
int32_t openPng(const char* fileName, PngRead* read, FILE** file)
{
    *file = std::fopen(fileName, "rb");
    if (!*file)
        return vn::kErrorCreateFailed;
    uint8_t signature[8];
    if (std::fread(signature, 1, sizeof signature, *file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        std::fclose(*file);
        return vn::kErrorReadFailed;
    }
    read->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (read->png)
        read->info = png_create_info_struct(read->png);
    if (!read->png || !read->info) {
        png_destroy_read_struct(read->png ? &read->png : nullptr, nullptr, nullptr);
        std::fclose(*file);
        return vn::kErrorNoMemory;
    }
    png_init_io(read->png, *file);
    png_set_sig_bytes(read->png, sizeof signature);
    return 1;
}

}  // namespace

int32_t decodePngFile(const char* fileName, int32_t rowOrder, Bitmap** bitmap)
{
    if (!bitmap)
        return vn::kErrorInvalidRequest;
    *bitmap = nullptr;
    if (!fileName)
        return vn::kErrorInvalidRequest;
    PngRead read = {nullptr, nullptr, nullptr, nullptr, nullptr, rowOrder, Samples::direct, vn::kErrorReadFailed};
    FILE* file = nullptr;
    int32_t opened = openPng(fileName, &read, &file);
    if (opened != 1)
        return opened;
    decode(&read);
    png_destroy_read_struct(&read.png, &read.info, nullptr);
    std::fclose(file);
    std::free(read.rows);
    std::free(read.samples);
    if (read.failure != 1) {
        freeBitmap(read.bitmap);
        return read.failure;
    }
    *bitmap = read.bitmap;
    return 1;
}

int32_t measurePngFile(const char* fileName, PngPictureSize* size)
{
    if (!fileName || !size)
        return vn::kErrorInvalidRequest;
    *size = PngPictureSize{};
    PngRead read = {nullptr, nullptr, nullptr, nullptr, nullptr, kRowOrderTopDown, Samples::direct,
                    vn::kErrorReadFailed};
    FILE* file = nullptr;
    int32_t opened = openPng(fileName, &read, &file);
    if (opened != 1)
        return opened;
    measure(&read, size);
    png_destroy_read_struct(&read.png, &read.info, nullptr);
    std::fclose(file);
    return read.failure;
}

}  // namespace vnk
