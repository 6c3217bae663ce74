// fltSave of a 2550 x 3300 page (US letter at 300 dots per inch) with coded
// image data against the peers that make the same kind of file from the same
// pixels, in the same run: a Group 4 page against tiff2pdf of the Group 4
// TIFF (its PDF holds the same kind of data), and a JPEG page against cjpeg
// of the same RGB pixels at the same quality and 4:4:4. The counter "bytes"
// is the size of what each one wrote.
#include "bench_support.h"
#include "scanned_page.h"
#include "vnkernel_host.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

using vn::bench::filterLibrary;
using vn::bench::inkAt;
using vn::bench::outputPath;

constexpr int32_t kWidth = 2550;
constexpr int32_t kHeight = 3300;

double fileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

// A photograph-like RGB page: smooth gradients with texture.
void rgbAt(int32_t x, int32_t y, uint8_t* rgb)
{
    rgb[0] = uint8_t(128 + 100 * std::sin(x * 0.004) * std::cos(y * 0.003));
    rgb[1] = uint8_t(40 + 180.0 * y / kHeight);
    rgb[2] = uint8_t(128 + 60 * std::sin((x + y) * 0.01) + 20 * std::sin(x * 0.3));
}

vnk::Bitmap* monoPage()
{
    vnk::Bitmap* bitmap = vnk::createBitmap(kWidth, kHeight, 1, vnk::kRowOrderBottomUp, 300, 300);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            vnk::setPixelValue(bitmap, x, vnk::storedRowFromTop(&bitmap->header, y), inkAt(x, y) ? 0 : 1);
    return bitmap;
}

vnk::Bitmap* rgbPage()
{
    vnk::Bitmap* bitmap = vnk::createBitmap(kWidth, kHeight, 24, vnk::kRowOrderBottomUp, 300, 300);
    uint8_t rgb[3];
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            rgbAt(x, y, rgb);
            vnk::setPixelValue(bitmap, x, vnk::storedRowFromTop(&bitmap->header, y),
                               uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
        }
    return bitmap;
}

int32_t save(vnk::Bitmap* bitmap, int32_t bitsPerPixel, int32_t formatCode, const std::string& path)
{
    SaveRequest* request = vnk::createSaveRequest(path.c_str(), &bitmap->header, bitsPerPixel, formatCode, nullptr);
    request->options->pageNumber = 1;
    request->qualityFactor = 2;
    int32_t result = filterLibrary().fltSave(request);
    vnk::freeSaveRequest(request);
    return result;
}

void fltSaveG4(benchmark::State& state)
{
    vnk::Bitmap* bitmap = monoPage();
    std::string path = outputPath("g4.pdf");
    for (auto _ : state)
        if (save(bitmap, 1, 149, path) != 1)
            state.SkipWithError("fltSave failed");
    state.counters["bytes"] = fileSize(path);
    unlink(path.c_str());
    vnk::freeBitmap(bitmap);
}

// The page as a one-strip TIFF file with the given compression.
void writeMonoTiff(const std::string& tiffPath, uint16_t compression)
{
    TIFF* tiff = TIFFOpen(tiffPath.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    uint8_t row[(kWidth + 7) / 8];
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t b = 0; b < (kWidth + 7) / 8; ++b) {
            uint8_t byte = 0;
            for (int32_t bit = 0; bit < 8 && b * 8 + bit < kWidth; ++bit)
                byte = uint8_t(byte | (inkAt(b * 8 + bit, y) ? 0x80 >> bit : 0));
            row[b] = byte;
        }
        TIFFWriteScanline(tiff, row, uint32_t(y), 0);
    }
    TIFFClose(tiff);
}

// The same page as a Group 4 TIFF (libtiff, once), made a PDF by tiff2pdf,
// which copies the coded strip into the PDF.
void tiff2pdfG4(benchmark::State& state)
{
    std::string tiffPath = outputPath("g4.tif");
    std::string pdfPath = outputPath("tiff2pdf.pdf");
    writeMonoTiff(tiffPath, COMPRESSION_CCITTFAX4);
    std::string command = "tiff2pdf -o '" + pdfPath + "' '" + tiffPath + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("tiff2pdf failed");
    state.counters["bytes"] = fileSize(pdfPath);
    unlink(tiffPath.c_str());
    unlink(pdfPath.c_str());
}

// Group 4 coding of the same page by libtiff's own tool, from an
// uncompressed TIFF: the coding work without a PDF around it.
void tiffcpG4(benchmark::State& state)
{
    std::string rawPath = outputPath("raw.tif");
    std::string g4Path = outputPath("tiffcp.tif");
    writeMonoTiff(rawPath, COMPRESSION_NONE);
    std::string command = "tiffcp -c g4 '" + rawPath + "' '" + g4Path + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("tiffcp failed");
    state.counters["bytes"] = fileSize(g4Path);
    unlink(rawPath.c_str());
    unlink(g4Path.c_str());
}

void fltSaveJpeg(benchmark::State& state)
{
    vnk::Bitmap* bitmap = rgbPage();
    std::string path = outputPath("jpeg.pdf");
    for (auto _ : state)
        if (save(bitmap, 24, 150, path) != 1)
            state.SkipWithError("fltSave failed");
    state.counters["bytes"] = fileSize(path);
    unlink(path.c_str());
    vnk::freeBitmap(bitmap);
}

// The same pixels as a PPM file (once), coded by cjpeg at the quality the
// filter gives compression factor 2 (97) with 4:4:4.
void cjpegJpeg(benchmark::State& state)
{
    std::string ppmPath = outputPath("picture.ppm");
    std::string jpegPath = outputPath("cjpeg.jpg");
    FILE* ppm = std::fopen(ppmPath.c_str(), "wb");
    std::fprintf(ppm, "P6\n%d %d\n255\n", kWidth, kHeight);
    uint8_t rgb[3];
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            rgbAt(x, y, rgb);
            std::fwrite(rgb, 1, 3, ppm);
        }
    std::fclose(ppm);
    std::string command = "cjpeg -quality 97 -sample 1x1 -outfile '" + jpegPath + "' '" + ppmPath + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cjpeg failed");
    state.counters["bytes"] = fileSize(jpegPath);
    unlink(ppmPath.c_str());
    unlink(jpegPath.c_str());
}

BENCHMARK(fltSaveG4)->Unit(benchmark::kMillisecond);
BENCHMARK(tiff2pdfG4)->Unit(benchmark::kMillisecond);
BENCHMARK(tiffcpG4)->Unit(benchmark::kMillisecond);
BENCHMARK(fltSaveJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(cjpegJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
