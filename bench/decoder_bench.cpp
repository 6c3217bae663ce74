// The inflate and JPEG decoders against zlib and libjpeg-turbo on the same
// data in the same run. The decoders read their input through a file slice
// of a temporary file, as the PDF reader does; the peers get it in memory.
// Each case reports bytes of decoded output per second.
#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/flate_decoder.h"
#include "pdf/stream/jpeg_decoder.h"
#include "support/peer_codings.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vn::test::nextRandom;

// Text that ships with vim-runtime (an installed package of the project),
// and the PDF bytes of a package manual, four times over.
const std::string& plainText()
{
    // Built once, on the first call. The static string also keeps the text that gets compressed
    // and the size expected back identical for every level.
    static std::string text = [] {
        std::string all;
        for (const char* path : {"/usr/share/vim/vim90/doc/options.txt", "/usr/share/vim/vim90/doc/eval.txt"})
            all += vn::test::readFile(path);
        std::string manual = vn::test::readFile("/usr/share/doc/camlidl/camlidl-1.04.doc.pdf");
        for (int i = 0; i < 4; ++i)
            all += manual;
        return all;
    }();
    return text;
}

std::string zlibCompressed(const std::string& data, int level)
{
    // compressBound gives the worst-case length, so the output always fits. compress2 takes size
    // as the room available and overwrites it with the length written, which the resize below then
    // cuts to.
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
              level);
    out.resize(size);
    return out;
}

// A photograph-like picture: smooth shading, edges and grain.
std::string pictureJpeg(int width, int height, int components, int quality, int sampling)
{
    std::string pixels;
    // The fixed seed gives the same grain on each run, so the timings stay comparable.
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // A ramp whose slope differs by component. At x = 100, y = 40, c = 0 it gives (200
                // + 120) / 4 = 80.
                int value = (x * (c + 2) + y * (3 - c)) / 4 % 256;
                // Inverts alternate tiles of 64 x 32 pixels to make hard edges. At x = 10, y = 40
                // the tile bits are 0 and 1, so the ramp value 35 becomes 220.
                if (((x >> 6) ^ (y >> 5)) & 1)
                    value = 255 - value;
                // The grain of -8 to 8 can take the value to -8 or 263. Without the clamp on the
                // next line such pixels would wrap from black to white or back.
                value += int(nextRandom(state) % 17) - 8;
                pixels += char(value < 0 ? 0 : value > 255 ? 255 : value);
            }
    vn::test::JpegSettings settings{width, height, components == 1 ? JCS_GRAYSCALE : JCS_RGB};
    settings.quality = quality;
    // A grey picture has no colour planes to subsample, so the sampling argument is ignored for
    // it.
    settings.lumaSampling = components == 3 ? sampling : 0;
    return vn::test::libjpegCoded(pixels, settings);
}

// The IDAT data of an RGB PNG that libpng wrote with every
// filter allowed: a zlib stream of PNG-predicted rows.
std::string pngRows(int width, int height)
{
    std::string pixels;
    uint32_t state = 99;
    // Here x counts bytes, not pixels: x / 3 is the column and x % 3 the colour. Sums above 255
    // wrap on purpose of the char type: the last byte of a 1024 x 768 picture is 596 + 80 = 676
    // before noise, which is stored as 164.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            pixels += char((x / 3 + y) / 3 + (x % 3) * 40 + int(nextRandom(state) % 9));
    return vn::test::libpngIdat(pixels, width, height, PNG_COLOR_TYPE_RGB, 8);
}

// One coded input in both forms: encoded is what the peers read from memory, and file holds the
// same bytes for the project's decoders. A null file marks a static slot that has not been filled
// yet.
struct Sample {
    std::string encoded;
    size_t decodedSize;
    FILE* file;
};

Sample makeSample(const std::string& encoded, size_t decodedSize)
{
    Sample sample{encoded, decodedSize, std::tmpfile()};
    std::fwrite(encoded.data(), 1, encoded.size(), sample.file);
    // C requires a flush or a reposition between writing a stream and reading it. The flush also
    // makes the bytes visible to a reader that goes by the file descriptor.
    std::fflush(sample.file);
    return sample;
}

// The picture, the predictor's row length and the tag-byte correction in zlibInflate all depend on
// these two values, so they must keep sharing them.
constexpr int kPngWidth = 1024;
constexpr int kPngHeight = 768;

// Level 10 stands for the PNG rows: decoded with the predictor (the size
// without the tag bytes), inflated alone by zlib (with them).
const Sample& inflateSample(int level)
{
    // Must come before the array lookup, since samples has slots for levels 0 to 9 only.
    if (level == 10) {
        static Sample png = makeSample(pngRows(kPngWidth, kPngHeight), size_t(kPngWidth) * 3 * kPngHeight);
        return png;
    }
    static Sample samples[10] = {};
    if (!samples[level].file)
        samples[level] = makeSample(zlibCompressed(plainText(), level), plainText().size());
    return samples[level];
}

// 0: 1600 x 1200 RGB 4:2:0 at quality 75; 1: the same 4:4:4 at quality 90;
// 2: grey at quality 85.
const Sample& jpegSample(int which)
{
    static Sample samples[3] = {};
    // Each picture is coded on first use and kept. The expected size is 1600 * 1200 * 3 =
    // 5,760,000 bytes for colour and 1,920,000 for grey.
    if (!samples[which].file) {
        int components = which == 2 ? 1 : 3;
        samples[which] = makeSample(pictureJpeg(1600, 1200, components, which == 0 ? 75 : which == 1 ? 90 : 85,
                                                which == 0 ? 2 : 1),
                                    size_t(1600) * 1200 * size_t(components));
    }
    return samples[which];
}

// Drains a new decoder over the sample's file in each iteration, so creating, rewinding and
// destroying the decoder are part of the measured time. The total is checked against the expected
// size, which catches a decoder that stops early but not wrong bytes of the right number.
template <typename Decoder>
void readThrough(benchmark::State& state, const Sample& sample, Decoder* (*make)(vn::PdfStream*), bool byteByByte)
{
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        Decoder* stream = make(vn::FileSliceStream::create(sample.file));
        stream->rewind();
        size_t total = 0;
        if (byteByByte) {
            // Reads through the PdfStream type, whereas the block branch calls readBytes on the
            // concrete decoder type.
            vn::PdfStream* base = stream;
            uint32_t sum = 0;
            // A negative value ends the data, and total grows only after a byte was really read.
            for (int32_t c; (c = base->readByte()) >= 0; ++total)
                sum += uint32_t(c);
            // Keeps the sum in use, so that the compiler cannot drop the work on the bytes.
            benchmark::DoNotOptimize(sum);
        } else {
            for (int32_t got; (got = stream->readBytes(buffer.data(), int32_t(buffer.size()))) > 0;)
                total += size_t(got);
        }
        stream->destroy();
        if (total != sample.decodedSize)
            state.SkipWithError("decoded size differs");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.decodedSize));
}

vn::InflateDecodingStream* makeInflate(vn::PdfStream* source)
{
    // Predictor 1 means no prediction in PDF, so the inflated bytes come out unchanged.
    return vn::createDecoder<vn::InflateDecodingStream>(source, vn::PredictorParameters{1, 1, 1, 8});
}

vn::InflateDecodingStream* makePngInflate(vn::PdfStream* source)
{
    // Predictor 15 is PNG prediction. The row length follows from the other values: 1024 columns *
    // 3 colours * 8 bits is 3072 bytes, with a tag byte before each row in the inflated data.
    return vn::createDecoder<vn::InflateDecodingStream>(source, vn::PredictorParameters{15, kPngWidth, 3, 8});
}

vn::JpegDecodingStream* makeJpeg(vn::PdfStream* source) { return vn::createDecoder<vn::JpegDecodingStream>(source); }

// The sample is fetched before readThrough starts its loop, so compressing it is not timed.
void inflateBlocks(benchmark::State& state) { readThrough(state, inflateSample(int(state.range(0))), makeInflate, false); }
void inflateBytes(benchmark::State& state) { readThrough(state, inflateSample(int(state.range(0))), makeInflate, true); }

void inflatePng(benchmark::State& state) { readThrough(state, inflateSample(10), makePngInflate, false); }

void zlibInflate(benchmark::State& state)
{
    const Sample& sample = inflateSample(int(state.range(0)));
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        // Zeroed fields make zlib use its own allocator, and inflateInit reads them, so the
        // clearing must come first.
        z_stream z = {};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sample.encoded.data()));
        z.avail_in = uInt(sample.encoded.size());
        size_t total = 0;
        int result;
        // Reuses one buffer, counting what each pass filled. The end of the stream and any error
        // both leave the loop; an early error then shows up as a wrong total.
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            result = inflate(&z, Z_NO_FLUSH);
            total += buffer.size() - z.avail_out;
        } while (result == Z_OK);
        inflateEnd(&z);
        // zlib alone leaves one tag byte on each of the 768 rows: 3073 * 768 = 2,360,064, less
        // 768, is the 2,359,296 that the sample expects.
        if (state.range(0) == 10)
            total -= kPngHeight;  // the rows' tag bytes
        if (total != sample.decodedSize)
            state.SkipWithError("zlib decoded size differs");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.decodedSize));
}

void jpegBlocks(benchmark::State& state) { readThrough(state, jpegSample(int(state.range(0))), makeJpeg, false); }
void jpegBytes(benchmark::State& state) { readThrough(state, jpegSample(int(state.range(0))), makeJpeg, true); }
// Without the SSE2 paths, as on a processor that lacks them.
void jpegScalar(benchmark::State& state)
{
    // The switch belongs to no single stream, so it has to be turned back on afterwards or later
    // JPEG cases in this process would run without SIMD too.
    vn::setJpegSimd(false);
    readThrough(state, jpegSample(int(state.range(0))), makeJpeg, false);
    vn::setJpegSimd(true);
}

void libjpegDecode(benchmark::State& state)
{
    const Sample& sample = jpegSample(int(state.range(0)));
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        // The error manager must be set before the decompressor is created. The standard one exits
        // the process on a fatal error, so the calls below need no checks for that.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(sample.encoded.data()),
                     static_cast<unsigned long>(sample.encoded.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        // The output width and component count are settled by jpeg_start_decompress, so the row
        // can only be sized after it.
        std::vector<unsigned char> line(size_t(info.output_width) * size_t(info.output_components));
        size_t total = 0;
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {line.data()};
            total += jpeg_read_scanlines(&info, rows, 1) * line.size();
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        if (total != sample.decodedSize)
            state.SkipWithError("libjpeg decoded size differs");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.decodedSize));
}

BENCHMARK(inflateBlocks)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(inflateBytes)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
// inflatePng does not read its argument; 10 labels it to match the zlibInflate case on the same
// data.
BENCHMARK(inflatePng)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(zlibInflate)->Arg(1)->Arg(6)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond);
// Equal arguments pick the same picture in all four JPEG cases, so their rates can be compared
// directly.
BENCHMARK(jpegBlocks)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegBytes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegScalar)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(libjpegDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
