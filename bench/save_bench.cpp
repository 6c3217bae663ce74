// fltSave of a raw 2550 x 3300 page (US letter at 300 dots per inch) at 24
// and at 1 bit per pixel, against writing the same file's bytes with plain
// write calls, one row at a time, in the same run.
#include "bench_support.h"
#include "vnkernel_host.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using vn::bench::filterLibrary;
using vn::bench::outputPath;

constexpr int32_t kWidth = 2550;
constexpr int32_t kHeight = 3300;

// Both benchmarks fill their page here before timing starts, so the pixel loop costs them nothing.
// The caller frees the bitmap.
vnk::Bitmap* page(int32_t bitsPerPixel)
{
    vnk::Bitmap* bitmap = vnk::createBitmap(kWidth, kHeight, bitsPerPixel, vnk::kRowOrderBottomUp, 300, 300);
    // At 1 bit the pixels form a checkerboard of cells 7 wide and 5 high. Otherwise x is
    // multiplied as unsigned, so the product wraps instead of overflowing.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            vnk::setPixelValue(bitmap, x, y,
                               bitsPerPixel == 1 ? uint32_t((x / 7 + y / 5) & 1) : uint32_t(x * 2654435761u ^ y));
    return bitmap;
}

// Returns fltSave's own result, 1 for success; the request is freed either way and the bitmap
// stays the caller's.
int32_t save(vnk::Bitmap* bitmap, int32_t bitsPerPixel, const std::string& path)
{
    SaveRequest* request = vnk::createSaveRequest(path.c_str(), &bitmap->header, bitsPerPixel, kFormatPdf, nullptr);
    request->options->pageNumber = 1;
    int32_t result = filterLibrary().fltSave(request);
    vnk::freeSaveRequest(request);
    return result;
}

void fltSaveRaw(benchmark::State& state)
{
    int32_t bitsPerPixel = int32_t(state.range(0));
    vnk::Bitmap* bitmap = page(bitsPerPixel);
    std::string path = outputPath("save.pdf");
    for (auto _ : state)
        if (save(bitmap, bitsPerPixel, path) != 1)
            state.SkipWithError("fltSave failed");
    // Counts pixel bytes, not file size: a row is 7650 bytes at 24 bits and 319 at 1 bit, rounded
    // up from 318.75. The cast comes first so that the whole product is 64-bit.
    state.SetBytesProcessed(int64_t(state.iterations()) * kHeight * ((kWidth * bitsPerPixel + 7) / 8));
    unlink(path.c_str());
    vnk::freeBitmap(bitmap);
}

// The same file's bytes, written with one write call per image row.
void plainWrite(benchmark::State& state)
{
    int32_t bitsPerPixel = int32_t(state.range(0));
    vnk::Bitmap* bitmap = page(bitsPerPixel);
    std::string path = outputPath("plain.pdf");
    // One untimed save makes the file, which is then read into memory; the timed loop rewrites the
    // same path.
    save(bitmap, bitsPerPixel, path);
    std::vector<char> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
    }
    vnk::freeBitmap(bitmap);
    size_t rowBytes = size_t(kWidth * bitsPerPixel + 7) / 8;
    for (auto _ : state) {
        int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        // Pieces are one row long but counted from the start of the file, so they need not line up
        // with image rows. The min keeps the last write inside the buffer.
        for (size_t at = 0; at < bytes.size(); at += rowBytes)
            if (write(file, bytes.data() + at, std::min(rowBytes, bytes.size() - at)) < 0)
                state.SkipWithError("write failed");
        close(file);
    }
    // The same pixel count as in fltSaveRaw, not bytes.size(), so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kHeight * int64_t(rowBytes));
    unlink(path.c_str());
}

// The argument is the bits per pixel.
BENCHMARK(fltSaveRaw)->Arg(24)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(plainWrite)->Arg(24)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
