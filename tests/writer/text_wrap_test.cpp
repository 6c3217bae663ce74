// The ASCII85 and ASCIIHex texts byte for byte: the encoder's line rules with
// both column starts, and whole files whose wrapped streams qpdf decodes back
// to the plain ones.
#include "coded_fixtures.h"

#include "platform/redirected_io.h"
#include "vnpdf/codecs.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"
#include "writer/save_context.h"
#include "writer/stream_output.h"
#include "writer/text_wrap.h"

#include <gtest/gtest.h>

#include <vector>

namespace vn::test {
namespace {

// The text of one wrapped stream of the bytes, given in blocks of blockSize.
std::string wrapped(int32_t wrap, int32_t startColumn, const std::string& bytes, size_t blockSize, bool lineFeeds)
{
    TempDir tmp;
    std::string path = tmp.file("stream");
    SaveRequest request{};
    {
        SaveContext context(&request);
        context.file = redirectedOpen(path.c_str(), kOpenReadWriteCreate, kModeWrite);
        EXPECT_NE(context.file, -1);
        StreamOutput out(context, 9);
        WrapEncoderState state;
        beginTextWrap(state, startColumn);
        for (size_t at = 0; at < bytes.size(); at += blockSize) {
            size_t n = std::min(blockSize, bytes.size() - at);
            EXPECT_EQ(textWrapBlock(state, wrap, out, reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                                    uint32_t(n), lineFeeds),
                      kSuccess);
        }
        EXPECT_EQ(endTextWrap(state, wrap, out), kSuccess);
        EXPECT_EQ(out.length(), readFile(path).size());
    }
    return readFile(path);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        all.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    EXPECT_EQ(start, text.size()) << "the text ends with a line feed";
    return all;
}

struct EndCase {
    size_t bytes;
    int32_t startColumn;
    std::vector<size_t> lineLengths;
};

TEST(Ascii85, LinesHold73CharactersAndTheEndTextNeverPassesColumn72)
{
    const EndCase cases[] = {
        {56, 0, {72}},             // 70 digits, then "~>" on the same line
        {57, 0, {72, 2}},          // 72 digits: "~>" would pass column 72
        {58, 0, {73, 2}},          // 73 digits fill the line
        {59, 0, {73, 3}},          // the last group's fourth digit opens the next line
        {56, 2, {70, 2}},          // coded data: column 72 is reached after 70
        {57, 2, {71, 3}},          // and the first line holds 71
        {116, 0, {73, 72, 2}},     // 145 digits: 73, then 72 and "~>" behind a line feed
    };
    for (const EndCase& c : cases) {
        std::string text = wrapped(kWrapAscii85, c.startColumn, std::string(c.bytes, '\x01'), 1024, false);
        std::vector<std::string> all = lines(text);
        std::vector<size_t> lengths;
        for (const std::string& line : all)
            lengths.push_back(line.size());
        EXPECT_EQ(lengths, c.lineLengths) << c.bytes << " bytes from column " << c.startColumn << ":\n" << text;
        EXPECT_EQ(text.substr(text.size() - 3), "~>\n");
        EXPECT_EQ(text.find('z'), std::string::npos);
    }
}

TEST(Ascii85, ZeroGroupsAndTheShortLastGroup)
{
    EXPECT_EQ(wrapped(kWrapAscii85, 0, std::string(8, '\0'), 1024, false), "zz~>\n");
    EXPECT_EQ(wrapped(kWrapAscii85, 0, std::string(4, '\0') + "\xff", 1024, false), "zrr~>\n");
    // A short last group of zeros is written out, never as "z".
    EXPECT_EQ(wrapped(kWrapAscii85, 0, std::string(3, '\0'), 1024, false), "!!!!~>\n");
    // Groups run on across the blocks they come in.
    EXPECT_EQ(wrapped(kWrapAscii85, 0, std::string(8, '\0'), 3, false), "zz~>\n");
    // 74 "z" make a line of 73 and one of 1.
    EXPECT_EQ(wrapped(kWrapAscii85, 0, std::string(4 * 74, '\0'), 1024, false), std::string(73, 'z') + "\nz~>\n");
}

TEST(AsciiHex, LowercaseDigitsAndLineFeedsPerBlock)
{
    EXPECT_EQ(wrapped(kWrapAsciiHex, 0, "\x01\xab\xff", 2, true), "01ab\nff\n");
    // Coded data: one line of digits across the 1024-byte blocks, no end mark.
    std::string coded = wrapped(kWrapAsciiHex, 2, std::string(1500, '\xc3'), 1024, false);
    EXPECT_EQ(coded, std::string(1500, 'c') == "" ? "" : [] {
        std::string digits;
        for (int i = 0; i < 1500; ++i)
            digits += "c3";
        return digits;
    }());
}

// A page whose image stream and palette stream are given.
struct SmallPage {
    std::string image;
    std::string palette;
    std::string bytes;
};

SmallPage saveSmall(vnk::Bitmap* picture, int32_t bitsPerPixel, int32_t formatCode, uint32_t options)
{
    TempDir tmp;
    SaveSettings settings;
    settings.formatCode = formatCode;
    settings.options = options;
    EXPECT_EQ(saveWith(tmp.file("page.pdf"), picture, bitsPerPixel, settings), kSuccess);
    SmallPage page;
    page.bytes = readFile(tmp.file("page.pdf"));
    page.image = streamData(page.bytes, 7);
    page.palette = streamData(page.bytes, 9);
    return page;
}

TEST(WrappedPage, MonochromeRowsInAsciiHex)
{
    BitmapHolder picture(vnk::createBitmap(8, 2, 1, vnk::kRowOrderTopDown, 0, 0));
    for (int x = 0; x < 8; ++x) {
        vnk::setPixelValue(picture.get(), x, 0, x & 1);
        vnk::setPixelValue(picture.get(), x, 1, x < 4);
    }
    SmallPage page = saveSmall(picture.get(), 1, kSaveFormatRaw, kSaveAsciiHex);
    EXPECT_EQ(page.image, "55\nf0\n");
    EXPECT_EQ(page.palette, "000000ffffff\n");
    EXPECT_NE(page.bytes.find("/Length 10 0 R\n/Filter [ /ASCIIHexDecode ]\n>>\nstream\n"), std::string::npos);
    EXPECT_NE(page.bytes.find("/ColorSpace [/DeviceGray]\n/Filter [ /ASCIIHexDecode  ]\n>>\nstream\n55\n"),
              std::string::npos);
}

TEST(WrappedPage, BlackRowsInAscii85)
{
    BitmapHolder black(vnk::createBitmap(64, 1, 1, vnk::kRowOrderTopDown, 0, 0));
    EXPECT_EQ(saveSmall(black.get(), 1, kSaveFormatRaw, kSaveAscii85).image, "zz~>\n");
    BitmapHolder mostly(vnk::createBitmap(40, 1, 1, vnk::kRowOrderTopDown, 0, 0));
    for (int x = 32; x < 40; ++x)
        vnk::setPixelValue(mostly.get(), x, 0, 1);
    SmallPage page = saveSmall(mostly.get(), 1, kSaveFormatRaw, kSaveAscii85 | kSaveAsciiHex);  // both bits: ASCII85
    EXPECT_EQ(page.image, "zrr~>\n");
    EXPECT_NE(page.bytes.find("/Filter [ /ASCII85Decode   ]\n>>\nstream\nzrr~>\n\rendstream\nendobj\n"),
              std::string::npos);
}

TEST(WrappedPage, PaletteSizesAndTheirWraps)
{
    for (int32_t bpp : {2, 4, 8}) {
        BitmapHolder picture(makePicture(9, 3, bpp, vnk::kRowOrderTopDown));
        size_t entries = size_t(1) << bpp;
        EXPECT_EQ(saveSmall(picture.get(), bpp, kSaveFormatRaw, 0).palette.size(), 3 * entries) << bpp;
        EXPECT_EQ(saveSmall(picture.get(), bpp, kSaveFormatRaw, kSaveAsciiHex).palette.size(), 6 * entries + 1) << bpp;
    }
    // Above 8 bits the palette is the single byte "A", never wrapped, so its
    // dictionary names no filter.
    BitmapHolder rgb(makePicture(9, 3, 24, vnk::kRowOrderTopDown));
    SmallPage page = saveSmall(rgb.get(), 24, kSaveFormatRaw, kSaveAscii85);
    EXPECT_EQ(page.palette, "A");
    EXPECT_NE(page.bytes.find("9 0 obj\n<<\n/Length 10 0 R\n\n>>\nstream\nA\nendstream\n"), std::string::npos);
}

// qpdf decodes the wrapped streams of raw and LZW pages to the plain raw
// rows, and the ASCII85 lines have the lengths of their column start.
TEST(WrappedPage, QpdfDecodesToThePlainRows)
{
    TempDir tmp;
    for (int32_t bpp : {1, 4, 24}) {
        BitmapHolder picture(makePicture(161, 29, bpp, vnk::kRowOrderTopDown));
        SaveSettings plain;
        ASSERT_EQ(saveWith(tmp.file("plain.pdf"), picture.get(), bpp, plain), kSuccess);
        std::string rows = streamData(readFile(tmp.file("plain.pdf")), 7);
        for (int32_t format : {kSaveFormatRaw, kSaveFormatLzw})
            for (uint32_t wrap : {kSaveAscii85, kSaveAsciiHex}) {
                SaveSettings settings;
                settings.formatCode = format;
                settings.options = wrap;
                std::string path = tmp.file("wrapped.pdf");
                ASSERT_EQ(saveWith(path, picture.get(), bpp, settings), kSuccess);
                std::string decoded;
                EXPECT_EQ(runCommand("qpdf --show-object=7 --filtered-stream-data " + shellQuoted(path) +
                                         " 2>/dev/null",
                                     &decoded),
                          0);
                EXPECT_EQ(decoded, rows) << bpp << " bits, format " << format << ", wrap " << wrap;
                if (wrap != kSaveAscii85)
                    continue;
                std::vector<std::string> all = lines(streamData(readFile(path), 7));
                ASSERT_GE(all.size(), 2u);
                if (all.size() > 2) {
                    EXPECT_EQ(all[0].size(), format == kSaveFormatRaw ? 73u : 71u);
                }
                for (size_t i = 1; i + 2 < all.size(); ++i)
                    EXPECT_EQ(all[i].size(), 73u) << i;
            }
    }
}

}  // namespace
}  // namespace vn::test
