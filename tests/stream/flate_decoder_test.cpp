// The inflate decoder against zlib: streams zlib made at every level and
// strategy, with and without the PNG and TIFF row predictors.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdf/stream/flate_decoder.h"
#include "stream_fixtures.h"
#include "support/peer_codings.h"

namespace vn {
namespace {

using test::decodeStream;

using test::nextRandom;

// Text-like runs with repeats near and far, random bytes, and long fills:
// literals, short and long matches, distances up to the whole window.
std::string mixedData(size_t size, uint32_t seed)
{
    std::string data;
    uint32_t state = seed;
    static const char* const kWords[] = {"stream ", "endobj\n", "/Filter ", "/FlateDecode ", "0 0 612 792 ", "BT /F1 "};
    while (data.size() < size) {
        switch (nextRandom(state) % 5) {
        case 0:
            for (int i = 0; i < 40; ++i)
                data += kWords[nextRandom(state) % 6];
            break;
        case 1:
            for (int i = 0; i < 300; ++i)
                data += char(nextRandom(state));
            break;
        case 2:
            data.append(nextRandom(state) % 1000, char(nextRandom(state)));
            break;
        default:
            if (data.size() > 100) {
                size_t from = nextRandom(state) % data.size();
                size_t length = 1 + nextRandom(state) % 400;
                data += data.substr(from, length);
            }
        }
    }
    data.resize(size);
    return data;
}

std::string zlibCompress(const std::string& data, int level, int strategy, int windowBits = 15, int memLevel = 8,
                         size_t flushEvery = 0)
{
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, strategy), Z_OK);
    std::string out;
    size_t at = 0;
    std::vector<unsigned char> chunk(65536);
    for (;;) {
        size_t piece = flushEvery ? std::min(flushEvery, data.size() - at) : data.size() - at;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = uInt(piece);
        at += piece;
        int flush = at == data.size() ? Z_FINISH : (at / flushEvery) % 2 ? Z_SYNC_FLUSH : Z_FULL_FLUSH;
        int result;
        do {
            z.next_out = chunk.data();
            z.avail_out = uInt(chunk.size());
            result = deflate(&z, flush);
            out.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    return out;
}

const char kFlate[] = "/Filter /FlateDecode";

TEST(InflateDecoder, DecodesWhatZlibMadeAtEveryLevelAndStrategy)
{
    const std::string data = mixedData(70000, 7);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int strategy : strategies) {
        for (int level = 0; level <= 9; ++level) {
            std::string encoded = zlibCompress(data, level, strategy);
            EXPECT_TRUE(decodeStream(kFlate, encoded) == data) << "level " << level << " strategy " << strategy;
        }
    }
}

TEST(InflateDecoder, DecodesSmallWindowsFlushesAndOddSizes)
{
    struct Case {
        size_t size;
        int windowBits;
        int memLevel;
        size_t flushEvery;
    };
    const Case cases[] = {
        {0, 15, 8, 0},      {1, 15, 8, 0},       {257, 9, 1, 0},         {40000, 9, 1, 0},
        {40000, 12, 9, 0},  {100000, 15, 9, 0},  {50000, 15, 8, 1000},   {32768, 15, 8, 32768},
        {65536 + 3, 15, 8, 0},
    };
    for (const Case& c : cases) {
        std::string data = mixedData(c.size, uint32_t(c.size) + 1);
        for (int level : {1, 6, 9}) {
            std::string encoded = zlibCompress(data, level, Z_DEFAULT_STRATEGY, c.windowBits, c.memLevel, c.flushEvery);
            EXPECT_TRUE(decodeStream(kFlate, encoded) == data)
                << c.size << " bytes, window " << c.windowBits << ", flush " << c.flushEvery << ", level " << level;
        }
    }
}

TEST(InflateDecoder, BlockReadsPeeksAndRewindsAgreeWithByteReads)
{
    const std::string data = mixedData(90000, 3);
    const std::string encoded = zlibCompress(data, 6, Z_DEFAULT_STRATEGY);
    test::withStream(kFlate, encoded, [&](PdfStream* stream) {
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(stream->kind(), StreamKind::inflate);
        auto* inflate = static_cast<InflateDecodingStream*>(stream);
        stream->rewind();
        std::string head;
        for (int i = 0; i < 1000; ++i) {
            int32_t peeked = stream->peekByte();
            int32_t read = stream->readByte();
            ASSERT_EQ(peeked, read);
            head += char(read);
        }
        std::vector<uint8_t> rest(data.size());
        int32_t got = inflate->readBytes(rest.data(), int32_t(rest.size()));
        ASSERT_EQ(size_t(got), data.size() - 1000);
        EXPECT_TRUE(head + std::string(rest.begin(), rest.begin() + got) == data);
        EXPECT_EQ(stream->readByte(), -1);
        EXPECT_EQ(stream->peekByte(), -1);

        stream->rewind();
        EXPECT_TRUE(test::readAll(stream) == data);
        stream->rewind();
        EXPECT_EQ(stream->readRawByte(), uint8_t(data[0]));
    });
}

TEST(InflateDecoder, HeaderChecksDecideWhetherThereIsData)
{
    std::string good = zlibCompress("abc", 6, Z_DEFAULT_STRATEGY);
    std::string body = good.substr(2);
    struct Case {
        std::string header;
        bool decodes;
    };
    const Case cases[] = {
        {good.substr(0, 2), true},
        {"\x08\x1d", true},     // 0x081D = 31 * 67, smallest window
        {"\x78\xbb", false},    // preset dictionary announced (and a valid check)
        {"\x79\x9c", false},    // compression method 9
        {"\x78\x9d", false},    // check not a multiple of 31
        {"\x78", false},        // the second header byte is missing
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeStream(kFlate, c.header + body), c.decodes ? "abc" : "") << test::decodeStream("", c.header);
}

TEST(InflateDecoder, DamagedDataEndsAfterTheBytesDecodedSoFar)
{
    const std::string data = mixedData(60000, 11);
    const std::string encoded = zlibCompress(data, 9, Z_DEFAULT_STRATEGY);
    for (size_t cut : {size_t(2), size_t(3), encoded.size() / 3, encoded.size() / 2, encoded.size() - 12}) {
        std::string decoded = decodeStream(kFlate, encoded.substr(0, cut));
        EXPECT_LT(decoded.size(), data.size()) << cut << " of " << encoded.size();
        EXPECT_TRUE(data.compare(0, decoded.size(), decoded) == 0) << cut;
    }
    // Without the Adler-32 trailer the data is whole: the trailer is not read.
    EXPECT_TRUE(decodeStream(kFlate, encoded.substr(0, encoded.size() - 4)) == data);

    struct Case {
        const char* what;
        std::string bytes;
        std::string decoded;
    };
    const Case cases[] = {
        // Fixed block: literal 'a', then length 3 at distance 2 with one byte of history.
        {"distance beyond the data", std::string("\x78\x9c\x4b\x04\x42\x00", 6), "a"},
        {"block type 3", std::string("\x78\x9c\x07", 3), ""},
        // Stored block of 5 bytes of which only 2 are there.
        {"short stored block", std::string("\x78\x9c\x01\x05\x00\xfa\xff" "ab", 9), "ab"},
        // A stored block's complement is not checked.
        {"unchecked complement", std::string("\x78\x9c\x01\x02\x00\x00\x00" "ab", 9), "ab"},
        // Dynamic block with 30 literal/length codes... beyond 286.
        {"too many length codes", std::string("\x78\x9c\xfd\xff", 4), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeStream(kFlate, c.bytes), c.decoded) << c.what;
}

// A zlib stream of one block in the fixed codes: literals below 144 and
// matches, each appended to expected as the decoder must give it back.
class FixedBlock {
public:
    void literal(uint8_t value)
    {
        codeBits(0x30 + value, 8);
        expected += char(value);
    }
    // Length 258 only, at any distance: symbol 285 and its five-bit distance
    // code with the extra bits. One that reaches before the data adds
    // nothing to expected.
    void longMatch(int32_t distance)
    {
        static const int32_t kBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                          193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        int32_t code = 29;
        while (kBase[code] > distance)
            --code;
        codeBits(0xC5, 8);
        codeBits(uint32_t(code), 5);
        bits(uint32_t(distance - kBase[code]), code < 4 ? 0 : code / 2 - 1);
        for (int32_t i = 0; i < 258 && size_t(distance) <= expected.size(); ++i)
            expected += expected[expected.size() - size_t(distance)];
    }
    std::string finish()
    {
        codeBits(0, 7);  // the end of the block
        std::string out = "\x78\x9c" + bytes_;
        if (count_)
            out += char(pending_);
        return out;
    }
    std::string expected;

    FixedBlock() { bits(3, 3); }  // the final block, fixed codes

private:
    void bits(uint32_t value, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            pending_ |= ((value >> i) & 1) << count_;
            if (++count_ == 8) {
                bytes_ += char(pending_);
                pending_ = 0;
                count_ = 0;
            }
        }
    }
    // Huffman codes go in from their top bit.
    void codeBits(uint32_t code, int32_t count)
    {
        for (int32_t i = count - 1; i >= 0; --i)
            bits((code >> i) & 1, 1);
    }
    std::string bytes_;
    uint32_t pending_ = 0;
    int32_t count_ = 0;
};

TEST(InflateDecoder, MatchesReachBackTheWholeWindowAcrossRefills)
{
    // zlib never reaches back further than 32506 bytes; the format allows
    // 32768. Matches at that distance and at others run on past three times
    // the window, so that they cross every refill of it.
    uint32_t state = 21;
    FixedBlock block;
    for (int32_t i = 0; i < 32768; ++i)
        block.literal(uint8_t(nextRandom(state) % 144));
    for (int32_t i = 0; i < 400; ++i) {
        block.longMatch(i % 3 ? 32768 : 1 + int32_t(nextRandom(state) % 32768));
        block.literal(uint8_t(i % 144));
    }
    ASSERT_GT(block.expected.size(), size_t(3 * 32768));
    EXPECT_TRUE(decodeStream(kFlate, block.finish()) == block.expected);

    // One byte short of the history a match needs: the data ends before it.
    FixedBlock cut;
    for (int32_t i = 0; i < 32767; ++i)
        cut.literal(uint8_t(i % 144));
    std::string history = cut.expected;
    cut.longMatch(32768);
    cut.literal(1);
    EXPECT_TRUE(decodeStream(kFlate, cut.finish()) == history);
}

// PNG files as libpng writes them with every filter allowed; the IDAT data
// is a zlib stream of filtered rows.
struct PngImage {
    int width;
    int height;
    int colorType;
    int bitDepth;
    int channels;
    std::string rows;  // what the predictor must give back
    std::string idat;
};

PngImage makePng(int width, int height, int colorType, int bitDepth, uint32_t seed)
{
    PngImage image{width, height, colorType, bitDepth, 0, {}, {}};
    image.channels = colorType == PNG_COLOR_TYPE_GRAY ? 1 : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                     : colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    size_t rowBytes = (size_t(width) * image.channels * bitDepth + 7) / 8;
    uint32_t state = seed;
    for (int y = 0; y < height; ++y)
        for (size_t x = 0; x < rowBytes; ++x)
            // Smooth gradients with some noise, so that every filter gets chosen.
            image.rows += char((x * 3 + y * 5) / 4 + (nextRandom(state) % 5 == 0 ? nextRandom(state) % 64 : 0));

    image.idat = test::libpngIdat(image.rows, width, height, colorType, bitDepth);
    return image;
}

std::string parametersOf(int predictor, int columns, int colors, int bits)
{
    return std::string(kFlate) + " /DecodeParms << /Predictor " + std::to_string(predictor) + " /Columns " +
           std::to_string(columns) + " /Colors " + std::to_string(colors) + " /BitsPerComponent " +
           std::to_string(bits) + " >>";
}

TEST(InflateDecoder, PngPredictorsGiveBackLibpngsRows)
{
    struct Case {
        int colorType;
        int bitDepth;
        int width;
    };
    const Case cases[] = {
        {PNG_COLOR_TYPE_GRAY, 1, 33},       {PNG_COLOR_TYPE_GRAY, 2, 17},  {PNG_COLOR_TYPE_GRAY, 4, 9},
        {PNG_COLOR_TYPE_GRAY, 8, 1},        {PNG_COLOR_TYPE_GRAY, 8, 100}, {PNG_COLOR_TYPE_GRAY, 16, 31},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 20}, {PNG_COLOR_TYPE_RGB, 8, 64},   {PNG_COLOR_TYPE_RGB, 16, 13},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, 45},
    };
    for (const Case& c : cases) {
        PngImage image = makePng(c.width, 40, c.colorType, c.bitDepth, uint32_t(c.width * 7 + c.bitDepth));
        // Whatever PNG predictor is named, each row's own tag byte decides.
        for (int predictor : {10, 12, 15}) {
            EXPECT_TRUE(decodeStream(parametersOf(predictor, c.width, image.channels, c.bitDepth), image.idat) ==
                        image.rows)
                << "type " << c.colorType << " depth " << c.bitDepth << " width " << c.width << " predictor "
                << predictor;
        }
    }
}

// TIFF predictor 2: every component minus the same component one pixel to
// the left, modulo its range.
std::string tiffDifferences(const std::string& rows, int columns, int colors, int bits, int height)
{
    std::string out = rows;
    size_t rowBytes = (size_t(columns) * colors * bits + 7) / 8;
    auto value = [&](const std::string& s, size_t row, int index) -> uint32_t {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(s.data()) + row * rowBytes;
        if (bits == 16)
            return uint32_t(r[2 * index] << 8 | r[2 * index + 1]);
        int bit = index * bits;
        return (uint32_t(r[bit / 8]) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* r = reinterpret_cast<uint8_t*>(&out[0]) + y * rowBytes;
        for (int i = columns * colors - 1; i >= colors; --i) {
            uint32_t difference = (value(rows, size_t(y), i) - value(rows, size_t(y), i - colors)) & ((1u << bits) - 1);
            if (bits == 16) {
                r[2 * i] = uint8_t(difference >> 8);
                r[2 * i + 1] = uint8_t(difference);
            } else {
                int bit = i * bits;
                int shift = 8 - bits - bit % 8;
                r[bit / 8] = uint8_t((r[bit / 8] & ~(((1u << bits) - 1) << shift)) | difference << shift);
            }
        }
    }
    return out;
}

TEST(InflateDecoder, TiffPredictorUndoesHorizontalDifferences)
{
    struct Case {
        int columns;
        int colors;
        int bits;
    };
    const Case cases[] = {{50, 1, 1}, {13, 3, 1}, {21, 1, 2}, {11, 2, 4}, {40, 3, 8}, {7, 4, 8}, {9, 3, 16}, {1, 1, 8}};
    uint32_t state = 5;
    for (const Case& c : cases) {
        const int height = 12;
        std::string rows;
        size_t rowBytes = (size_t(c.columns) * c.colors * c.bits + 7) / 8;
        for (size_t i = 0; i < rowBytes * height; ++i)
            rows += char(nextRandom(state));
        // Bits past the last value of a row are not data: keep them zero.
        int spare = int(rowBytes * 8) - c.columns * c.colors * c.bits;
        for (int y = 0; y < height && spare; ++y)
            rows[y * rowBytes + rowBytes - 1] = char(uint8_t(rows[y * rowBytes + rowBytes - 1]) & (0xFF << spare));
        std::string encoded = zlibCompress(tiffDifferences(rows, c.columns, c.colors, c.bits, height), 6,
                                           Z_DEFAULT_STRATEGY);
        EXPECT_TRUE(decodeStream(parametersOf(2, c.columns, c.colors, c.bits), encoded) == rows)
            << c.columns << " columns, " << c.colors << " colours, " << c.bits << " bits";
    }
}

TEST(InflateDecoder, PredictorRowsEndWithTheData)
{
    // Three rows of 4 bytes with "up" tags, the last one cut short.
    std::string rows = std::string("\x02" "abcd" "\x02" "\x01\x01\x01\x01" "\x02" "\x01\x01", 13);
    EXPECT_EQ(decodeStream(parametersOf(12, 4, 1, 8), zlibCompress(rows, 6, Z_DEFAULT_STRATEGY)), "abcdbcde");
    // Unknown tags and predictors copy the row.
    EXPECT_EQ(decodeStream(parametersOf(15, 2, 1, 8), zlibCompress("\x07xy", 6, Z_DEFAULT_STRATEGY)), "xy");
    EXPECT_EQ(decodeStream(parametersOf(3, 2, 1, 8), zlibCompress("xyz", 6, Z_DEFAULT_STRATEGY)), "xy");
}

TEST(InflateDecoder, UnusableRowParametersGiveNoData)
{
    std::string encoded = zlibCompress(std::string(64, 'x'), 6, Z_DEFAULT_STRATEGY);
    const char* const cases[] = {
        "/Predictor 12 /Columns 0",
        "/Predictor 12 /Colors -3",
        "/Predictor 2 /BitsPerComponent 3",
        "/Predictor 15 /Columns 2000000000 /Colors 4",
        "/Predictor 15 /Columns 65536 /Colors 32 /BitsPerComponent 16",
    };
    for (const char* parameters : cases)
        EXPECT_EQ(decodeStream(std::string(kFlate) + " /DecodeParms << " + parameters + " >>", encoded), "")
            << parameters;
    EXPECT_EQ(decodeStream(std::string(kFlate) + " /DecodeParms << /Predictor 1 /Columns 0 >>", encoded),
              std::string(64, 'x'));
}

}  // namespace
}  // namespace vn
