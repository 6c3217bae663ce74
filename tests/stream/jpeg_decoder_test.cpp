// The baseline JPEG decoder against libjpeg-turbo's decoding of the same
// files: cjpeg's output in grey and RGB at every sampling and with restart
// intervals, CMYK and YCCK files written through libjpeg, and Ghostscript's
// CMYK JPEG output. libjpeg-turbo runs with its defaults (accurate integer
// inverse DCT, triangle-filter upsampling), which this decoder follows
// sample for sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/stream/jpeg_decoder.h"
#include "stream_fixtures.h"
#include "support/filter_library.h"
#include "support/ghostscript_conversions.h"
#include "support/peer_codings.h"
#include "support/temp_dir.h"

namespace vn {
namespace {

// Largest difference allowed in any sample: the same arithmetic gives the
// same samples.
constexpr int kTolerance = 0;

using test::nextRandom;

// Gradients, hard edges and some noise in each of the components.
std::string testPicture(int width, int height, int components, uint32_t seed)
{
    std::string pixels;
    uint32_t state = seed;
    // The value is a ramp across x, steeper in higher components, plus a ramp down y, wrapped at
    // 256 into hard edges. With width 97, x = 48, y = 2 and c = 1, it is 48 * 255 / 96 = 127,
    // times 2, plus 6, which is 260 and wraps to 4. The max keeps a picture one pixel wide from
    // dividing by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                int value = (x * 255 / std::max(width - 1, 1) * (c + 1) + y * 3 * (2 - c % 2)) % 256;
                // Tiles of 13 by 7 pixels are inverted in a pattern that shifts with the
                // component. Neither side is a multiple of 8, so many tile edges fall inside the
                // 8x8 blocks of the transform.
                if ((x / 13 + y / 7 + c) % 5 == 0)
                    value = 255 - value;
                if (nextRandom(state) % 7 == 0)
                    value = int(nextRandom(state) % 256);
                pixels += char(value);
            }
    return pixels;
}

// A decoded picture: pixels holds height rows of width * components bytes, interleaved and without
// padding between rows.
struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    std::string pixels;
};

// The colour space of the output stays at libjpeg's default, so YCbCr files come out as RGB and
// YCCK files as CMYK. The standard error handler ends the process on a fatal error, so only files
// libjpeg can decode may be passed here.
Decoded decodeWithLibjpeg(const std::string& file)
{
    Decoded result;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    // Messages are dropped, among them the warning libjpeg gives for data that stops before the
    // end marker, a case the last test decodes.
    errors.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&info);
    // The source reads straight from the string's bytes, so file must stay unchanged until
    // decompression is finished.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size and component count are final only once decompression has started, so the
    // row buffer is sized after that call.
    result.width = int(info.output_width);
    result.height = int(info.output_height);
    result.components = info.output_components;
    std::vector<unsigned char> line(size_t(result.width) * size_t(result.components));
    // Reading a row advances output_scanline, which ends the loop; jpeg_finish_decompress needs
    // all rows to have been read first.
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {line.data()};
        jpeg_read_scanlines(&info, rows, 1);
        result.pixels.append(reinterpret_cast<char*>(line.data()), line.size());
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return result;
}

// Here input is the colour space of the given pixels and stored that of the file. When they differ
// libjpeg converts while writing; when they are equal the samples go in unconverted.
std::string encodeWithLibjpeg(const std::string& pixels, int width, int height, J_COLOR_SPACE input,
                              J_COLOR_SPACE stored, int quality)
{
    test::JpegSettings settings{width, height, input, stored};
    settings.quality = quality;
    return test::libjpegCoded(pixels, settings);
}

// Compares this decoder's data with libjpeg's and answers the largest
// difference (1000 when the sizes differ).
int largestDifference(const std::string& file, std::string* detail = nullptr)
{
    // libjpeg runs first, so the file must be one it accepts even when only this decoder is in
    // question.
    Decoded expected = decodeWithLibjpeg(file);
    std::string decoded = test::decodeStream("/Filter /DCTDecode", file);
    if (decoded.size() != expected.pixels.size()) {
        if (detail)
            *detail = "decoded " + std::to_string(decoded.size()) + " bytes, libjpeg " +
                      std::to_string(expected.pixels.size());
        // No two bytes differ by more than 255, so 1000 can't be mistaken for a difference between
        // samples. Returning here also lets the loop below index both strings with the same i.
        return 1000;
    }
    // The samples go through uint8_t because char may be signed: 200 would otherwise read as -56
    // and falsify the difference.
    int largest = 0;
    for (size_t i = 0; i < decoded.size(); ++i)
        largest = std::max(largest, std::abs(int(uint8_t(decoded[i])) - int(uint8_t(expected.pixels[i]))));
    return largest;
}

// One component gives a binary grey file; any other count gets the RGB header, so the pixels must
// then have three.
std::string netpbm(const std::string& pixels, int width, int height, int components)
{
    return std::string(components == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) +
           "\n255\n" + pixels;
}

class JpegDecoderTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so no test below checks for cjpeg itself.
    void SetUp() override
    {
        if (!test::havePeer("cjpeg"))
            GTEST_SKIP() << "cjpeg is not installed";
    }
    // Each call overwrites the same two files in the test's directory, so the result is returned
    // as bytes and not as a path. A failing cjpeg marks the test as failed but doesn't stop it.
    std::string cjpeg(const std::string& options, int width, int height, int components, uint32_t seed = 1)
    {
        std::string input = dir.write("in.pnm", netpbm(testPicture(width, height, components, seed), width, height,
                                                       components));
        std::string output = dir.file("out.jpg");
        EXPECT_EQ(test::runCommand("cjpeg " + options + " -outfile " + output + " " + input), 0) << options;
        return test::readFile(output);
    }
    test::TempDir dir;
};

TEST_F(JpegDecoderTest, MatchesLibjpegOnCjpegFilesAtEverySampling)
{
    struct Case {
        const char* options;
        int components;
    };
    // The components are those of the picture given to cjpeg, not of the file: -grayscale turns
    // three into one, while -rgb stores them without the colour transform. With -optimize the file
    // carries Huffman tables made for its own data.
    const Case cases[] = {
        {"-quality 90 -sample 1x1", 3},
        {"-quality 90 -sample 2x1", 3},
        {"-quality 90 -sample 2x2", 3},
        {"-quality 75 -sample 1x2", 3},
        {"-quality 75 -sample 4x1", 3},
        {"-quality 100 -sample 2x2", 3},
        {"-quality 5 -sample 2x2", 3},
        {"-quality 85 -optimize -sample 2x2", 3},
        {"-quality 85 -rgb", 3},
        {"-quality 90", 1},
        {"-quality 90 -grayscale", 3},
        {"-quality 50 -optimize", 1},
    };
    // The sizes cover whole and partial blocks: 8x8 is exactly one block, 17x9 goes one pixel past
    // a block edge both ways, and 16x33 at 2x2 sampling is one 16x16 unit wide and one row more
    // than two units high.
    const std::pair<int, int> sizes[] = {{97, 61}, {1, 1}, {8, 8}, {17, 9}, {16, 33}};
    for (const Case& c : cases)
        for (const auto& size : sizes) {
            std::string file = cjpeg(std::string("-baseline ") + c.options, size.first, size.second, c.components);
            // Both ways: the processor's vector paths and the scalar ones.
            for (bool simd : {true, false}) {
                setJpegSimd(simd);
                std::string detail;
                EXPECT_LE(largestDifference(file, &detail), kTolerance)
                    << c.options << " " << size.first << "x" << size.second << (simd ? "" : " scalar ") << detail;
            }
            // The inner loop ends with the scalar paths chosen; the switch belongs to no single
            // decoder, so it is set back for the decoding that follows.
            setJpegSimd(true);
        }
}

TEST_F(JpegDecoderTest, MatchesLibjpegWithRestartIntervals)
{
    // A plain number counts rows of coding units and a B counts units. The picture is 203 wide, 13
    // units of 16 pixels, so an interval of 7 restarts within rows. With 1B the 13 * 5 = 65 units
    // need 64 restart markers, whose numbers repeat after eight.
    for (const char* options : {"-restart 1", "-restart 2 -sample 1x1", "-restart 1B", "-restart 7B -sample 2x1",
                                "-restart 5B -grayscale"}) {
        std::string file = cjpeg(std::string("-baseline -quality 80 ") + options, 203, 75, 3, 9);
        // FF DD is the marker that defines a restart interval; without this check the test could
        // pass on files that have none.
        ASSERT_NE(file.find("\xff\xdd"), std::string::npos) << options;
        std::string detail;
        EXPECT_LE(largestDifference(file, &detail), kTolerance) << options << " " << detail;
    }
}

TEST_F(JpegDecoderTest, MatchesLibjpegOnCmykAndYcckFiles)
{
    // The samples are arbitrary bytes compared as they come out, so it doesn't matter whether 0 or
    // 255 means full ink.
    std::string cmyk = testPicture(45, 29, 4, 3);
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        std::string file = encodeWithLibjpeg(cmyk, 45, 29, JCS_CMYK, stored, 90);
        std::string detail;
        EXPECT_LE(largestDifference(file, &detail), kTolerance) << (stored == JCS_CMYK ? "CMYK" : "YCCK") << detail;
    }
    // An RGB file stored without the transform.
    std::string rgb = testPicture(30, 20, 3, 4);
    EXPECT_LE(largestDifference(encodeWithLibjpeg(rgb, 30, 20, JCS_RGB, JCS_RGB, 90)), kTolerance);

    // Ghostscript is optional here: without it the comparisons above still count, where a skip
    // would mark the whole test as skipped.
    if (test::havePeer("gs")) {
        std::string output = dir.file("gs.jpg");
        ASSERT_EQ(test::convertWithGhostscript("jpegcmyk", std::string(VN_TEST_DATA_DIR) + "/png_reader/shapes.ps",
                                               output, "-r30"),
                  0);
        std::string detail;
        EXPECT_LE(largestDifference(test::readFile(output), &detail), kTolerance) << "Ghostscript CMYK " << detail;
    }
}

TEST_F(JpegDecoderTest, RowsComeInterleavedAndRewindStartsAgain)
{
    std::string file = cjpeg("-baseline -quality 90 -sample 2x2", 33, 21, 3);
    Decoded expected = decodeWithLibjpeg(file);
    test::withStream("/Filter /DCTDecode", file, [&](PdfStream* stream) {
        ASSERT_NE(stream, nullptr);
        // DCTDecode is the only filter, so the outermost stream of the chain is the JPEG decoder
        // itself. The pointer is good only inside this function.
        auto* jpeg = static_cast<JpegDecodingStream*>(stream);
        stream->rewind();
        EXPECT_EQ(jpeg->width, 33);
        EXPECT_EQ(jpeg->height, 21);
        EXPECT_EQ(jpeg->componentCount, 3);
        EXPECT_EQ(jpeg->transform, 1);
        // A row is 33 * 3 = 99 bytes, so 100 reads cross into the second row. Each peek must leave
        // its byte for the read that follows.
        for (int i = 0; i < 100; ++i) {
            int32_t peeked = stream->peekByte();
            ASSERT_EQ(peeked, stream->readByte());
            ASSERT_EQ(peeked, uint8_t(expected.pixels[size_t(i)]));
        }
        stream->rewind();
        // The buffer is ten bytes larger than the picture's 33 * 21 * 3 = 2079, so readBytes must
        // stop at the end and answer the smaller count.
        std::vector<uint8_t> all(expected.pixels.size() + 10);
        int32_t got = jpeg->readBytes(all.data(), int32_t(all.size()));
        EXPECT_EQ(size_t(got), expected.pixels.size());
        stream->rewind();
        std::string again = test::readAll(stream);
        EXPECT_TRUE(again == std::string(all.begin(), all.begin() + got));
    });
}

TEST_F(JpegDecoderTest, HeadersOutsideBaselineGiveNoData)
{
    std::string base = cjpeg("-baseline -quality 90", 16, 16, 3);
    std::string progressive = cjpeg("-progressive -quality 90", 16, 16, 3);
    std::string arithmetic = cjpeg("-arithmetic -quality 90", 16, 16, 3);
    std::string extended = base;
    // FF C0 starts the baseline frame header. Changing its second byte to C1 declares an extended
    // sequential frame and leaves all else as it was.
    size_t frame = extended.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    extended[frame + 1] = char(0xC1);
    const std::pair<const char*, std::string> cases[] = {
        {"progressive", progressive},
        {"arithmetic coding", arithmetic},
        {"extended sequential frame", extended},
        {"no frame", base.substr(0, frame) + base.substr(base.find("\xff\xda"))},
        {"header only", base.substr(0, base.find("\xff\xda"))},
        {"not a JPEG", "this is no picture"},
        {"empty", ""},
    };
    // The expected result is empty data and not "<chain failed>": the parser still builds a stream
    // for such a file, which then yields no bytes.
    for (const auto& c : cases)
        EXPECT_EQ(test::decodeStream("/Filter /DCTDecode", c.second), "") << c.first;
}

TEST_F(JpegDecoderTest, DamagedDataEndsAfterTheRowsDecodedSoFar)
{
    std::string file = cjpeg("-baseline -quality 90 -sample 2x2", 64, 64, 3, 5);
    Decoded expected = decodeWithLibjpeg(file);
    size_t scan = file.find("\xff\xda");
    // The scan header of three components takes 14 bytes, so the first cut leaves 6 bytes of coded
    // data. The last one removes the end marker and the 8 bytes before it.
    for (size_t cut : {scan + 20, scan + (file.size() - scan) / 2, file.size() - 10}) {
        std::string decoded = test::decodeStream("/Filter /DCTDecode", file.substr(0, cut));
        EXPECT_LT(decoded.size(), expected.pixels.size()) << cut;
        // Only whole rows of 64 * 3 = 192 bytes may come out, even when the data stops in the
        // middle of one.
        EXPECT_EQ(decoded.size() % (64 * 3), 0u) << cut;
        int largest = 0;
        for (size_t i = 0; i < decoded.size(); ++i)
            largest = std::max(largest, std::abs(int(uint8_t(decoded[i])) - int(uint8_t(expected.pixels[i]))));
        // The last rows delivered may lack the chroma row below them.
        EXPECT_LE(largest, 64) << cut;
    }
    // Without the end marker the picture is whole.
    EXPECT_LE(largestDifference(file.substr(0, file.size() - 2)), kTolerance);
}

}  // namespace
}  // namespace vn
