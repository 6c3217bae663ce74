// prepareBitmap, getRows and releaseBitmap: the converted bytes for every
// output depth from palette and colour sources, the conversion record's
// colour table, and the bookkeeping of preparations.
#include "kernel_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vnk;
using vnk::test::BitmapPtr;
using vnk::test::makePicture;
using vnk::test::rgb;

using Bytes = std::vector<uint8_t>;

// One preparation, released at the end of the scope.
struct Preparation {
    // The default member values are set before the body runs, so what prepareBitmap stores is
    // kept. A test has to check result before it uses prepared, which stays null after a failure.
    Preparation(KernelBitmap* source, int32_t bitsPerPixel) : source(source)
    {
        result = prepareBitmap(source, &prepared, bitsPerPixel, &flags, &rowBuffer, 1, 0, 0, &record);
    }
    // A null record means the preparation failed or was already released, and then there is
    // nothing to give back. The source has to outlive this object, so tests declare it first.
    ~Preparation()
    {
        if (record)
            releaseBitmap(source, &prepared, &flags, &rowBuffer, &record);
    }
    // The stored row converted, bytesPerLine bytes; empty when getRows fails.
    Bytes row(int32_t index)
    {
        // Each call converts into the same rowBuffer, so the bytes are copied out before the next
        // call overwrites them. Any result but 1 gives an empty vector, which then fails the
        // comparison with the expected row.
        if (getRows(source, prepared, rowBuffer, index, 1, flags, 0, 0, record) != 1)
            return Bytes();
        return Bytes(rowBuffer, rowBuffer + prepared->bytesPerLine);
    }
    // Colour table entry i as (red, green, blue).
    Bytes colour(int32_t i) const
    {
        // Entries are four bytes each, stored blue, green, red; the fourth byte is not looked at.
        // Entry 3, for instance, starts 12 bytes into the table.
        const uint8_t* entry = record + kConversionColourTableOffset + 4 * i;
        return Bytes{entry[2], entry[1], entry[0]};
    }

    KernelBitmap* source;
    KernelBitmap* prepared = nullptr;
    uint8_t* rowBuffer = nullptr;
    uint8_t* record = nullptr;
    // Starts as a non-zero value so that a flags word cleared by prepareBitmap can be told from
    // one left alone.
    uint32_t flags = 0x1234;
    int32_t result = 0;
};

// A 24-bit picture of eight known colours; luminances 0, 255, 76, 128 over
// 150, 29, 18, 124.
BitmapPtr colourPicture(int32_t bitsPerPixel = 24)
{
    // Pixels are written 0xRRGGBB. The last one, 0xC86432, is (200, 100, 50), whose luminance
    // 0.299 * 200 + 0.587 * 100 + 0.114 * 50 is 124.2, hence 124.
    return makePicture(bitsPerPixel, kRowOrderTopDown,
                       {{0x000000, 0xFFFFFF, 0xFF0000, 0x808080}, {0x00FF00, 0x0000FF, 0x0A141E, 0xC86432}});
}

// An 8-bit palette picture: indexes 0 red, 1 blue, 2 white, 3 black.
BitmapPtr palettePicture()
{
    // The second row is the first one reversed, so a conversion that returns the wrong row gives
    // different bytes.
    BitmapPtr bitmap = makePicture(8, kRowOrderTopDown, {{0, 1, 2, 3}, {3, 2, 1, 0}});
    bitmap->colours[0] = rgb(255, 0, 0);
    bitmap->colours[1] = rgb(0, 0, 255);
    bitmap->colours[2] = rgb(255, 255, 255);
    bitmap->colours[3] = rgb(0, 0, 0);
    return bitmap;
}

// A 5-pixel 1-bit picture with the display device's palette: 0 white, 1 black.
BitmapPtr inkPicture()
{
    // From the left the pixels are black, white, white, black, black. Packed they are 10011 and
    // three padding bits, 0x98; inverted without touching the padding they are 0x60.
    BitmapPtr bitmap = makePicture(1, kRowOrderTopDown, {{1, 0, 0, 1, 1}});
    bitmap->colours[0] = rgb(255, 255, 255);
    bitmap->colours[1] = rgb(0, 0, 0);
    return bitmap;
}

// One row of the conversion table: a source, the depth asked for and the bytes expected back.
struct ConversionCase {
    const char* name;
    // A function rather than a bitmap, so each case builds its own source when it runs.
    BitmapPtr (*source)();
    int32_t bitsPerPixel;
    Bytes row0;             // converted stored rows, padding included
    // Left empty for sources of a single row; the test then skips the second row.
    Bytes row1;
    std::vector<Bytes> colours;     // leading colour table entries, red, green, blue
};

// A function pointer does not carry default arguments, so colourPicture cannot be named in the
// table itself; these two take no argument and fix the depth.
BitmapPtr colour24() { return colourPicture(24); }
BitmapPtr colour32() { return colourPicture(32); }

// Black at 0 and white at 1: the colour table expected for 1-bit output, whatever order the source
// palette has.
const Bytes kGrey1[] = {{0, 0, 0}, {255, 255, 255}};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ConvertsRowsAndFillsTheColourTable)
{
    const ConversionCase& c = GetParam();
    BitmapPtr source = c.source();
    ASSERT_TRUE(source);
    // The preparation works on the embedded header, and is destroyed before source because it is
    // declared after it.
    Preparation p(&source->header, c.bitsPerPixel);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.prepared->width, source->header.width);
    EXPECT_EQ(p.prepared->height, source->header.height);
    EXPECT_EQ(p.prepared->bitsPerPixel, c.bitsPerPixel);
    // The line length is checked against bytesPerLineFor, since row() trusts bytesPerLine for the
    // number of bytes it copies.
    EXPECT_EQ(p.prepared->bytesPerLine, bytesPerLineFor(source->header.width, c.bitsPerPixel));
    EXPECT_EQ(p.flags, 0x1234u) << "flags come back unchanged";
    EXPECT_EQ(p.row(0), c.row0);
    if (!c.row1.empty()) {
        EXPECT_EQ(p.row(1), c.row1);
    }
    // Only the entries listed are compared, so a case may give just the start of a long table, or
    // nothing for 24-bit output.
    for (size_t i = 0; i < c.colours.size(); ++i)
        EXPECT_EQ(p.colour(int32_t(i)), c.colours[i]) << "colour table entry " << i;
}

// Grey levels are luminance * top / 255, rounded. At 4 bits 76 gives 4.47, so 4, and 128 gives
// 7.53, so 8, packed as 0x48. At 2 bits the first row 0, 255, 76, 128 becomes 0, 3, 1, 2, which is
// 00 11 01 10 or 0x36. At 1 bit 128 just passes the middle and becomes white, giving 0101 and
// 0x50. The kept 1-bit palette is different: its pixels 1, 0, 0, 1, 1 are only widened, to 0x41
// 0x40 at 2 bits.
INSTANTIATE_TEST_SUITE_P(
    Depths, ConversionTest,
    ::testing::Values(
        // Colour to 24 bits: red, green, blue order, zero padding.
        ConversionCase{"colour24_to_24", colour24, 24,
                       {0, 0, 0, 255, 255, 255, 255, 0, 0, 128, 128, 128},
                       {0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50}, {}},
        ConversionCase{"colour32_to_24", colour32, 24,
                       {0, 0, 0, 255, 255, 255, 255, 0, 0, 128, 128, 128},
                       {0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50}, {}},
        // Colour to fewer bits: luminance rounded to the grey ramp.
        ConversionCase{"colour_to_8", colour24, 8, {0, 255, 76, 128}, {150, 29, 18, 124},
                       {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
        ConversionCase{"colour_to_4", colour24, 4, {0x0F, 0x48, 0, 0}, {0x92, 0x17, 0, 0},
                       {{0, 0, 0}, {17, 17, 17}, {34, 34, 34}}},
        ConversionCase{"colour_to_2", colour24, 2, {0x36, 0, 0, 0}, {0x81, 0, 0, 0},
                       {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}},
        ConversionCase{"colour_to_1", colour24, 1, {0x50, 0, 0, 0}, {0x80, 0, 0, 0}, {kGrey1[0], kGrey1[1]}},
        // A palette at the asked depth is kept; to 24 bits its colours; to
        // fewer bits the luminance of its colours.
        ConversionCase{"palette8_to_8", palettePicture, 8, {0, 1, 2, 3}, {3, 2, 1, 0},
                       {{255, 0, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}}},
        ConversionCase{"palette8_to_24", palettePicture, 24,
                       {255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0},
                       {0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0}, {}},
        ConversionCase{"palette8_to_4", palettePicture, 4, {0x42, 0xF0, 0, 0}, {0x0F, 0x24, 0, 0},
                       {{0, 0, 0}, {17, 17, 17}}},
        ConversionCase{"palette8_to_2", palettePicture, 2, {0x4C, 0, 0, 0}, {0x31, 0, 0, 0},
                       {{0, 0, 0}, {85, 85, 85}}},
        ConversionCase{"palette8_to_1", palettePicture, 1, {0x20, 0, 0, 0}, {0x40, 0, 0, 0},
                       {kGrey1[0], kGrey1[1]}},
        // A 1-bit palette with white at index 0: 1-bit output puts black at
        // index 0 and inverts the bits (padding stays 0); deeper outputs keep
        // the indexes and the palette.
        ConversionCase{"ink1_to_1", inkPicture, 1, {0x60, 0, 0, 0}, {}, {kGrey1[0], kGrey1[1]}},
        ConversionCase{"ink1_to_2", inkPicture, 2, {0x41, 0x40, 0, 0}, {},
                       {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        ConversionCase{"ink1_to_4", inkPicture, 4, {0x10, 0x01, 0x10, 0}, {}, {{255, 255, 255}, {0, 0, 0}}},
        ConversionCase{"ink1_to_8", inkPicture, 8, {1, 0, 0, 1, 1, 0, 0, 0}, {}, {{255, 255, 255}, {0, 0, 0}}},
        ConversionCase{"ink1_to_24", inkPicture, 24,
                       {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0}, {}, {}}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(BitmapConversion, GreyOneBitSourceIsCopied)
{
    // This picture keeps the default palette with black at 0, so unlike the ink picture its bits
    // are not inverted. Nine pixels also cross a byte: the first eight make 0x9F and the ninth, 0,
    // starts the second byte.
    BitmapPtr source = makePicture(1, kRowOrderTopDown, {{1, 0, 0, 1, 1, 1, 1, 1, 0}});
    Preparation p(&source->header, 1);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.row(0), (Bytes{0x9F, 0x00, 0, 0}));
    EXPECT_EQ(p.colour(0), kGrey1[0]);
    EXPECT_EQ(p.colour(1), kGrey1[1]);
}

TEST(BitmapConversion, SixteenBitSource)
{
    // Five bits a channel, red highest: the pixels are full red, green, blue and white, and a
    // channel value of 31 has to widen to 255.
    BitmapPtr source = makePicture(16, kRowOrderTopDown, {{0x7C00, 0x03E0, 0x001F, 0x7FFF}});
    Preparation rgbRows(&source->header, 24);
    ASSERT_EQ(rgbRows.result, 1);
    EXPECT_EQ(rgbRows.row(0), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    // A second preparation of the same source while the first is still live; each has its own
    // record and row buffer.
    Preparation greyRows(&source->header, 8);
    EXPECT_EQ(greyRows.row(0), (Bytes{76, 150, 29, 255}));
}

TEST(BitmapConversion, RowsComeInStoredOrder)
{
    // Rows are given from the top of the picture. The single pixels 10, 20 and 30 name their row,
    // which shows whether getRows reorders.
    BitmapPtr source = makePicture(8, kRowOrderBottomUp, {{10}, {20}, {30}});
    Preparation p(&source->header, 8);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.prepared->rowOrder, kRowOrderBottomUp);
    EXPECT_EQ(p.row(0)[0], 30) << "stored row 0 of a bottom-up bitmap is the bottom row";
    EXPECT_EQ(p.row(2)[0], 10);
}

TEST(BitmapConversion, GetRowsFillsSeveralRows)
{
    // One 24-bit pixel takes three bytes and one of padding, so each converted row is four bytes
    // long.
    BitmapPtr source = makePicture(24, kRowOrderTopDown, {{0x010203}, {0x040506}, {0x070809}});
    Preparation p(&source->header, 24);
    uint8_t rows[12];
    std::memset(rows, 0xEE, sizeof rows);
    // Starts at row 1 and asks for two rows, which fills 8 of the 12 bytes one after the other;
    // the 0xEE filler behind them has to survive.
    ASSERT_EQ(getRows(p.source, p.prepared, rows, 1, 2, 0, 0, 0, p.record), 1);
    EXPECT_EQ(Bytes(rows, rows + 8), (Bytes{4, 5, 6, 0, 7, 8, 9, 0}));
    EXPECT_EQ(rows[8], 0xEE) << "nothing written past the rows asked for";
}

TEST(BitmapConversion, PreparedGeometryCarriesTheResolution)
{
    // The two resolutions differ so that swapping them would show. At 1 bit 300 pixels need 38
    // bytes, which rounds up to a line of 40.
    BitmapPtr source(createBitmap(300, 600, 24, kRowOrderBottomUp, 200, 100));
    Preparation p(&source->header, 1);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.prepared->xResolution, 200);
    EXPECT_EQ(p.prepared->yResolution, 100);
    EXPECT_EQ(p.prepared->bytesPerLine, 40);
}

TEST(BitmapConversion, RefusesBadRequests)
{
    BitmapPtr source = colourPicture();
    // The out pointers start as non-null markers that are never followed; starting from null could
    // not show that a failed call clears them.
    KernelBitmap* prepared = reinterpret_cast<KernelBitmap*>(1);
    uint8_t* rowBuffer = reinterpret_cast<uint8_t*>(1);
    uint8_t* record = reinterpret_cast<uint8_t*>(1);
    uint32_t flags = 0;
    KernelCounters before = kernelCounters();
    // Depths 16 and 32 are refused here as output although both are accepted as sources by other
    // tests in this suite.
    for (int32_t depth : {0, 3, 16, 32, 25})
        EXPECT_EQ(prepareBitmap(&source->header, &prepared, depth, &flags, &rowBuffer, 1, 0, 0, &record), -13)
            << depth;
    EXPECT_EQ(prepared, nullptr) << "out values cleared on failure";
    EXPECT_EQ(rowBuffer, nullptr);
    EXPECT_EQ(record, nullptr);
    // The header has a believable size and depth, but it was not made by createBitmap, and that
    // alone has to be enough to refuse it.
    KernelBitmap foreign;
    std::memset(&foreign, 0, sizeof foreign);
    foreign.width = 4;
    foreign.height = 2;
    foreign.bitsPerPixel = 8;
    EXPECT_EQ(prepareBitmap(&foreign, &prepared, 8, &flags, &rowBuffer, 1, 0, 0, &record), -13);
    EXPECT_EQ(prepareBitmap(&source->header, nullptr, 8, &flags, &rowBuffer, 1, 0, 0, &record), -13);
    KernelCounters after = kernelCounters();
    // Five depths, the foreign header and the null out pointer make 7 calls: refused calls count
    // as calls but not as preparations. Differences are compared because the counters also hold
    // what earlier tests did.
    EXPECT_EQ(after.prepareCalls - before.prepareCalls, 7);
    EXPECT_EQ(after.preparedBitmaps, before.preparedBitmaps);
    EXPECT_EQ(after.livePreparations, before.livePreparations);
}

TEST(BitmapConversion, GetRowsRefusesBadIndexesAndRecords)
{
    BitmapPtr source = colourPicture();
    // It has the same picture as source, so a refusal can only come from which bitmap it is, not
    // from its size or contents.
    BitmapPtr other = colourPicture();
    Preparation p(&source->header, 8);
    ASSERT_EQ(p.result, 1);
    uint8_t* buffer = p.rowBuffer;
    // The picture has rows 0 and 1. The refused requests are a negative start, a start past the
    // end, a range that begins inside but runs past the end, and an empty range.
    EXPECT_LT(getRows(p.source, p.prepared, buffer, -1, 1, 0, 0, 0, p.record), 1);
    EXPECT_LT(getRows(p.source, p.prepared, buffer, 2, 1, 0, 0, 0, p.record), 1);
    EXPECT_LT(getRows(p.source, p.prepared, buffer, 1, 2, 0, 0, 0, p.record), 1);
    EXPECT_LT(getRows(p.source, p.prepared, buffer, 0, 0, 0, 0, 0, p.record), 1);
    EXPECT_LT(getRows(p.source, p.prepared, nullptr, 0, 1, 0, 0, 0, p.record), 1);
    EXPECT_LT(getRows(&other->header, p.prepared, buffer, 0, 1, 0, 0, 0, p.record), 1) << "another source";
    EXPECT_LT(getRows(p.source, &other->header, buffer, 0, 1, 0, 0, 0, p.record), 1) << "another prepared bitmap";
    EXPECT_LT(getRows(p.source, p.prepared, buffer, 0, 1, 0, 0, 0, nullptr), 1);
    // A zeroed block is readable memory but was never filled by prepareBitmap, so getRows has to
    // recognise its own records and not just test for null.
    uint8_t fake[2048] = {};
    EXPECT_LT(getRows(p.source, p.prepared, buffer, 0, 1, 0, 0, 0, fake), 1);
    // Null is accepted here, while a wrong prepared bitmap was refused above: the argument is
    // checked only when it is given.
    EXPECT_EQ(getRows(p.source, nullptr, buffer, 1, 1, 0, 0, 0, p.record), 1) << "the prepared bitmap is optional";
}

TEST(BitmapConversion, ReleaseFreesAndClearsEveryPreparation)
{
    BitmapPtr source = colourPicture();
    KernelCounters before = kernelCounters();
    // These are all the output depths that prepareBitmap is shown to accept.
    for (int32_t depth : {1, 2, 4, 8, 24}) {
        KernelBitmap* prepared = nullptr;
        uint8_t* rowBuffer = nullptr;
        uint8_t* record = nullptr;
        uint32_t flags = 7;
        ASSERT_EQ(prepareBitmap(&source->header, &prepared, depth, &flags, &rowBuffer, 1, 11, 12, &record), 1);
        // Exactly one more preparation is live inside the loop, so a leak in an earlier round
        // fails here and not only at the end.
        EXPECT_EQ(kernelCounters().livePreparations, before.livePreparations + 1);
        EXPECT_EQ(releaseBitmap(&source->header, &prepared, &flags, &rowBuffer, &record), 1);
        EXPECT_EQ(prepared, nullptr);
        EXPECT_EQ(rowBuffer, nullptr);
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(flags, 7u);
        // The first release cleared all three pointers, so a repeated release finds no record and
        // is refused instead of freeing twice.
        EXPECT_EQ(releaseBitmap(&source->header, &prepared, &flags, &rowBuffer, &record), -13)
            << "nothing left to release";
    }
    KernelCounters after = kernelCounters();
    EXPECT_EQ(after.preparedBitmaps - before.preparedBitmaps, 5);
    // Five, although releaseBitmap ran ten times in the loop: refused releases are not counted.
    EXPECT_EQ(after.releasedBitmaps - before.releasedBitmaps, 5);
    EXPECT_EQ(after.livePreparations, before.livePreparations);
    EXPECT_EQ(releaseBitmap(nullptr, nullptr, nullptr, nullptr, nullptr), -13);
}

TEST(ConvertBitmap, MakesABitmapAtTheAskedDepth)
{
    BitmapPtr source = palettePicture();
    Bitmap* raw = nullptr;
    // The result comes back through raw and is put into a BitmapPtr at once, since raw is reused
    // by the next conversion.
    ASSERT_EQ(convertBitmap(&source->header, 24, &raw), 1);
    BitmapPtr colour(raw);
    EXPECT_EQ(colour->header.bitsPerPixel, 24);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_TRUE(vnk::test::sameColour(pixelColour(colour.get(), x, y), pixelColour(source.get(), x, y)))
                << x << "," << y;

    // The 24-bit result is the source here, so the red, blue, white and black pixels go through
    // both steps. White and black end as 1 and 0, the order of the grey ramp and not of the
    // original palette.
    ASSERT_EQ(convertBitmap(&colour->header, 1, &raw), 1);
    BitmapPtr mono(raw);
    EXPECT_EQ(mono->header.bitsPerPixel, 1);
    EXPECT_EQ(pixelValue(mono.get(), 2, 0), 1u) << "white";
    EXPECT_EQ(pixelValue(mono.get(), 3, 0), 0u) << "black";
    EXPECT_TRUE(vnk::test::sameColour(pixelColour(mono.get(), 2, 0), rgb(255, 255, 255)));

    // On entry raw still points to the bitmap held by mono. A failed call has to clear it, so that
    // a caller does not take the old bitmap for a new one.
    EXPECT_EQ(convertBitmap(&colour->header, 16, &raw), -13);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(convertBitmap(&colour->header, 8, nullptr), -13);
}

}  // namespace
