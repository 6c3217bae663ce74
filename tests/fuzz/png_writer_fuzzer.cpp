// The kernel's PNG writer over bitmaps made from any bytes: the first bytes
// choose the size, depth, row order and resolutions, the rest fill the colour
// table and the pixels. What the reader reads back must show the same
// colours, pixel for pixel.
#include "vnkernel_host.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Turns the input into a bitmap, writes it to a temporary PNG, reads that back and aborts when the
// size or a pixel's colour has changed. A bitmap that cannot be created, or a write or read that
// reports failure, ends the run without an abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    static const int32_t kDepths[] = {1, 2, 4, 8, 16, 24, 32, 8};
    int32_t width = 1 + data[0] % 40;
    int32_t height = 1 + data[1] % 40;
    // The low three bits can only reach the table's eight entries, and bit 3 is left for the row
    // order: 0x0B gives depth 8, top-down.
    int32_t depth = kDepths[data[2] & 7];
    int32_t order = data[2] & 8 ? vnk::kRowOrderTopDown : vnk::kRowOrderBottomUp;
    int32_t resolution = data[3] & 0x80 ? int32_t(data[4]) * 40 : 0;
    vnk::Bitmap* bitmap = vnk::createBitmap(width, height, depth, order, resolution, resolution);
    if (!bitmap)
        return 0;
    size_t at = 5;
    // Past the input's end the bytes come from the position, so a short input still fills
    // everything and repeats exactly: position 7 gives 259, cut to 3.
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : uint8_t(at++ * 37); };
    if (depth <= 8)
        for (int32_t i = 0; i < (1 << depth); ++i)
            bitmap->colours[i] = vnk::BitmapColour{next(), next(), next(), 0};
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* bytes = vnk::bitmapRow(bitmap, row);
        for (int32_t i = 0; i < bitmap->header.bytesPerLine; ++i)
            bytes[i] = next();
    }

    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/vnk-fuzz-XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd >= 0)
        close(fd);
    vnk::Bitmap* back = nullptr;
    if (fd >= 0 && vnk::writePngFile(name.c_str(), bitmap) == 1 &&
        vnk::readPngFile(name.c_str(), order, &back) == 1) {
        if (back->header.width != width || back->header.height != height)
            std::abort();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Each bitmap's own header maps y to its stored row, and colours are compared
                // instead of indexes, so a reordered palette passes.
                vnk::BitmapColour a = vnk::pixelColour(bitmap, x, vnk::storedRowFromTop(&bitmap->header, y));
                vnk::BitmapColour b = vnk::pixelColour(back, x, vnk::storedRowFromTop(&back->header, y));
                if (a.red != b.red || a.green != b.green || a.blue != b.blue)
                    std::abort();
            }
    }
    vnk::freeBitmap(back);
    vnk::freeBitmap(bitmap);
    if (fd >= 0)
        unlink(name.c_str());
    return 0;
}
