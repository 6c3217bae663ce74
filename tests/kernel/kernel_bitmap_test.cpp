// Kernel bitmaps: geometry, pixel packing, row order, setBitmapPalette and
// reorderBitmap.
#include "kernel_fixtures.h"

#include "vnpdf/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace vnk;
using vnk::test::BitmapPtr;
using vnk::test::makePicture;

struct GeometryCase {
    int32_t width;
    int32_t bitsPerPixel;
    int32_t bytesPerLine;
};

TEST(KernelBitmap, RowsAreWholeFourByteWords)
{
    // The bits of a row are rounded up to whole 32-bit words. 33 pixels of 1 bit need a second
    // word, so 8 bytes; 5 pixels of 24 bits are 15 bytes, so 16; 2550 of them are 7650 bytes, so
    // 7652.
    const GeometryCase cases[] = {
        {1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {5, 2, 4}, {17, 2, 8}, {9, 4, 8},
        {3, 8, 4}, {5, 8, 8}, {3, 16, 8}, {1, 24, 4}, {5, 24, 16}, {2550, 24, 7652},
        {2550, 1, 320}, {3, 32, 12},
    };
    for (const GeometryCase& c : cases) {
        EXPECT_EQ(bytesPerLineFor(c.width, c.bitsPerPixel), c.bytesPerLine) << c.width << " x " << c.bitsPerPixel;
        BitmapPtr bitmap(createBitmap(c.width, 3, c.bitsPerPixel, kRowOrderBottomUp, 300, 200));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->header.width, c.width);
        EXPECT_EQ(bitmap->header.height, 3);
        EXPECT_EQ(bitmap->header.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(bitmap->header.bytesPerLine, c.bytesPerLine);
        EXPECT_EQ(bitmap->header.rowOrder, kRowOrderBottomUp);
        EXPECT_EQ(bitmap->header.xResolution, 300);
        EXPECT_EQ(bitmap->header.yResolution, 200);
        // Stored rows follow each other upwards in memory with no gap, even though this bitmap is
        // bottom-up; the row order changes what a row means, not where it lies.
        EXPECT_EQ(bitmapRow(bitmap.get(), 1) - bitmapRow(bitmap.get(), 0), c.bytesPerLine);
    }
}

TEST(KernelBitmap, RefusesBadGeometry)
{
    EXPECT_EQ(createBitmap(0, 1, 8, 1, 0, 0), nullptr);
    EXPECT_EQ(createBitmap(1, 0, 8, 1, 0, 0), nullptr);
    EXPECT_EQ(createBitmap(-5, 1, 8, 1, 0, 0), nullptr);
    EXPECT_EQ(createBitmap(1, 1, 3, 1, 0, 0), nullptr);
    EXPECT_EQ(createBitmap(1, 1, 0, 1, 0, 0), nullptr);
    // Each row is 400000 bytes, which is a valid line length, so it is the product with the height
    // that has to be checked for overflow.
    EXPECT_EQ(createBitmap(100000, 100000, 32, 1, 0, 0), nullptr) << "more than 2^31 bytes";
    // Four bytes for each of 0x7FFFFFFF pixels does not fit an int32_t; the answer is -1, not a
    // wrapped length.
    EXPECT_EQ(bytesPerLineFor(0x7FFFFFFF, 32), -1);
    EXPECT_EQ(createPageBitmap(nullptr), nullptr);
    // Freeing null is allowed and does nothing that the test could notice.
    freeBitmap(nullptr);
}

TEST(KernelBitmap, NewBitmapsHaveAGreyRampUpToEightBits)
{
    // Entry i of the ramp is i * 255 / (count - 1): steps of 85 at 2 bits, so entry 2 is 170;
    // steps of 17 at 4 bits, so entry 3 is 51; and i itself at 8 bits. Deeper bitmaps hold colours
    // in their pixels and have no table.
    BitmapPtr one(createBitmap(1, 1, 1, 1, 0, 0));
    BitmapPtr two(createBitmap(1, 1, 2, 1, 0, 0));
    BitmapPtr four(createBitmap(1, 1, 4, 1, 0, 0));
    BitmapPtr eight(createBitmap(1, 1, 8, 1, 0, 0));
    BitmapPtr deep(createBitmap(1, 1, 24, 1, 0, 0));
    EXPECT_EQ(one->colourCount, 2);
    EXPECT_EQ(one->colours[1].red, 255);
    EXPECT_EQ(two->colours[1].green, 85);
    EXPECT_EQ(two->colours[2].blue, 170);
    EXPECT_EQ(four->colours[3].red, 51);
    EXPECT_EQ(eight->colourCount, 256);
    EXPECT_EQ(eight->colours[200].red, 200);
    EXPECT_EQ(deep->colourCount, 0);
}

TEST(KernelBitmap, PixelsArePackedAsInWindowsBitmaps)
{
    struct PackCase {
        int32_t bitsPerPixel;
        int32_t x;
        uint32_t value;
        std::vector<uint8_t> bytes;   // the first bytes of the row afterwards
    };
    // Below 8 bits the left pixel takes the highest bits: at 1 bit x = 9 is the second bit of byte
    // 1, 0x40, and at 2 bits x = 1 is the second pair of byte 0, so 3 gives 0x30. From 16 bits up
    // the low byte comes first, so 0x112233 is stored as 33 22 11, blue before green and red.
    const PackCase cases[] = {
        {1, 0, 1, {0x80}},
        {1, 9, 1, {0x00, 0x40}},
        {2, 1, 3, {0x30}},
        {4, 1, 0xA, {0x0A}},
        {4, 2, 0x5, {0x00, 0x50}},
        {8, 2, 0x7F, {0x00, 0x00, 0x7F}},
        {16, 1, 0x7C1F, {0x00, 0x00, 0x1F, 0x7C}},
        {24, 1, 0x112233, {0, 0, 0, 0x33, 0x22, 0x11}},
        {32, 1, 0x112233, {0, 0, 0, 0, 0x33, 0x22, 0x11, 0x00}},
    };
    for (const PackCase& c : cases) {
        // With 16 pixels a row the neighbour at x + 1 lies inside the bitmap in every case.
        // Outside it pixelValue answers 0 anyway, and the neighbour check would prove nothing.
        BitmapPtr bitmap(createBitmap(16, 2, c.bitsPerPixel, kRowOrderTopDown, 0, 0));
        ASSERT_TRUE(bitmap);
        // Writing to row 1 leaves row 0 free to show a write that went to the wrong line.
        setPixelValue(bitmap.get(), c.x, 1, c.value);
        const uint8_t* row = bitmapRow(bitmap.get(), 1);
        EXPECT_EQ(std::vector<uint8_t>(row, row + c.bytes.size()), c.bytes) << c.bitsPerPixel << " bits";
        EXPECT_EQ(pixelValue(bitmap.get(), c.x, 1), c.value);
        EXPECT_EQ(pixelValue(bitmap.get(), c.x, 0), 0u) << "other rows untouched";
        EXPECT_EQ(pixelValue(bitmap.get(), c.x + 1, 1), 0u) << "neighbours untouched";
    }
}

TEST(KernelBitmap, PixelColours)
{
    BitmapPtr sixteen(createBitmap(2, 1, 16, 1, 0, 0));
    setPixelValue(sixteen.get(), 0, 0, 0x7C00);     // red at full strength
    setPixelValue(sixteen.get(), 1, 0, 0x0210);     // green 16 of 31, blue 16 of 31
    BitmapColour red = pixelColour(sixteen.get(), 0, 0);
    BitmapColour mixed = pixelColour(sixteen.get(), 1, 0);
    EXPECT_TRUE(vnk::test::sameColour(red, vnk::test::rgb(255, 0, 0)));
    // A channel of 16 out of 31 widens to 132, a little over half of 255, and not to the 128 that
    // a plain shift by 3 would give.
    EXPECT_TRUE(vnk::test::sameColour(mixed, vnk::test::rgb(0, 132, 132)));

    // At 4 bits the pixel is an index, so the colour follows whatever the table holds at entry 3
    // when it is read.
    BitmapPtr indexed(createBitmap(2, 1, 4, 1, 0, 0));
    indexed->colours[3] = vnk::test::rgb(10, 20, 30);
    setPixelValue(indexed.get(), 1, 0, 3);
    EXPECT_TRUE(vnk::test::sameColour(pixelColour(indexed.get(), 1, 0), vnk::test::rgb(10, 20, 30)));
    // Reading outside answers 0 for a pixel and null for a row, so a row pointer has to be checked
    // before it is used.
    EXPECT_EQ(pixelValue(indexed.get(), 2, 0), 0u) << "outside the bitmap";
    EXPECT_EQ(pixelValue(indexed.get(), 0, 1), 0u);
    EXPECT_EQ(bitmapRow(indexed.get(), 1), nullptr);
    EXPECT_EQ(bitmapRow(indexed.get(), -1), nullptr);
}

TEST(KernelBitmap, RowOrderMapsPictureRowsToStoredRows)
{
    // makePicture takes rows from the top for both orders, so the two bitmaps show the same
    // picture and differ only in storage.
    BitmapPtr topDown = makePicture(8, kRowOrderTopDown, {{1}, {2}, {3}});
    BitmapPtr bottomUp = makePicture(8, kRowOrderBottomUp, {{1}, {2}, {3}});
    EXPECT_EQ(bitmapRow(topDown.get(), 0)[0], 1);
    EXPECT_EQ(bitmapRow(bottomUp.get(), 0)[0], 3) << "stored row 0 is the bottom row";
    // Of three rows, the top one of a bottom-up bitmap is stored at 3 - 1 - 0 = 2.
    EXPECT_EQ(storedRowFromTop(&bottomUp->header, 0), 2);

    // The flip moves the rows and changes rowOrder together; doing only one of them would turn the
    // picture upside down.
    ASSERT_EQ(flipBitmapRows(bottomUp.get()), 1);
    EXPECT_EQ(bottomUp->header.rowOrder, kRowOrderTopDown);
    for (int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(bitmapRow(bottomUp.get(), y)[0], y + 1) << "same picture, stored top-down";
    EXPECT_EQ(flipBitmapRows(nullptr), -13);
}

TEST(KernelBitmap, OnlyOwnRecordsAreBitmaps)
{
    // A zeroed header of the right type is still refused, so asBitmap has to tell bitmaps made by
    // createBitmap from other memory.
    KernelBitmap foreign;
    std::memset(&foreign, 0, sizeof foreign);
    EXPECT_EQ(asBitmap(&foreign), nullptr);
    EXPECT_EQ(asBitmap(static_cast<KernelBitmap*>(nullptr)), nullptr);
    BitmapPtr own(createBitmap(1, 1, 8, 1, 0, 0));
    // The header lies inside the Bitmap, and asBitmap leads from it back to the whole object.
    EXPECT_EQ(asBitmap(&own->header), own.get());
}

TEST(KernelBitmap, PageBitmapFollowsTheFileInfo)
{
    FileInfo info;
    // Only five fields are set below; the others have to be zero, not leftovers from the stack.
    std::memset(&info, 0, sizeof info);
    info.width = 612;
    info.height = 792;
    info.bitsPerPixel = 24;
    info.xResolution = 72;
    info.yResolution = 72;
    BitmapPtr page(createPageBitmap(&info));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header.width, 612);
    EXPECT_EQ(page->header.height, 792);
    // 612 * 3 = 1836 is already a multiple of four, so no padding is added.
    EXPECT_EQ(page->header.bytesPerLine, 1836);
    EXPECT_NE(page->header.rowOrder, kRowOrderTopDown);
    EXPECT_EQ(page->header.xResolution, 72);
}

// A palette record as the platform layer makes it.
struct PaletteBlock {
    // The record has a variable length: logicalPaletteSize(count) gives room for the header and
    // count entries in one block. calloc leaves entries that a test does not set at zero.
    explicit PaletteBlock(uint16_t count) : palette(static_cast<LogicalPalette*>(std::calloc(1, logicalPaletteSize(count))))
    {
        palette->version = kLogicalPaletteVersion;
        palette->entryCount = count;
    }
    ~PaletteBlock() { std::free(palette); }
    LogicalPalette* palette;
};

TEST(SetBitmapPalette, CopiesThePaletteColours)
{
    BitmapPtr bitmap(createBitmap(4, 1, 1, kRowOrderBottomUp, 0, 0));
    PaletteBlock block(2);
    // White comes first, the reverse of the default ramp, so entry 0 alone already shows that the
    // colours were replaced.
    paletteEntries(block.palette)[0] = PaletteEntry{255, 255, 255, 0};
    paletteEntries(block.palette)[1] = PaletteEntry{10, 20, 30, 0};
    // After the reset the counter can be compared with 1 itself, whatever earlier tests did.
    resetKernelCounters();
    EXPECT_EQ(setBitmapPalette(&bitmap->header, block.palette), 1);
    EXPECT_TRUE(vnk::test::sameColour(bitmap->colours[0], vnk::test::rgb(255, 255, 255)));
    EXPECT_TRUE(vnk::test::sameColour(bitmap->colours[1], vnk::test::rgb(10, 20, 30)));
    EXPECT_EQ(bitmap->colourCount, 2);
    EXPECT_EQ(bitmap->deliveryLog.paletteCalls, 1);
    // The bitmap also keeps its own log, which records how many calls came before the palette and
    // so shows the order of delivery.
    EXPECT_EQ(bitmap->deliveryLog.callsBeforePalette, 0) << "set before any row";
    EXPECT_EQ(kernelCounters().paletteCalls, 1);
}

TEST(SetBitmapPalette, LongPalettesAndRefusals)
{
    BitmapPtr bitmap(createBitmap(4, 1, 8, kRowOrderBottomUp, 0, 0));
    PaletteBlock big(300);
    // The cast wraps after 255, so entry 255 is 255 while entry 256 is 0 again and entry 299 is
    // 43.
    for (int i = 0; i < 300; ++i)
        paletteEntries(big.palette)[i] = PaletteEntry{uint8_t(i), 0, 0, 0};
    EXPECT_EQ(setBitmapPalette(&bitmap->header, big.palette), 1);
    EXPECT_EQ(bitmap->colourCount, 256) << "a colour table has 256 entries at most";
    EXPECT_EQ(bitmap->colours[255].red, 255);

    PaletteBlock wrong(2);
    // Version and contents are separate: this record has a proper size and count and is refused
    // for its version only.
    wrong.palette->version = 0x200;
    // Refusals return 0 here, unlike the -13 of most other kernel functions.
    EXPECT_EQ(setBitmapPalette(&bitmap->header, wrong.palette), 0);
    EXPECT_EQ(setBitmapPalette(&bitmap->header, nullptr), 0) << "no palette: the colours stay";
    // Entry 255 still comes from the long palette, so none of the refused calls touched the table.
    EXPECT_EQ(bitmap->colours[255].red, 255);
    KernelBitmap foreign;
    std::memset(&foreign, 0, sizeof foreign);
    EXPECT_EQ(setBitmapPalette(&foreign, big.palette), 0);
}

TEST(ReorderBitmap, MakesBottomUpBitmapsTopDown)
{
    BitmapPtr bitmap = makePicture(8, kRowOrderBottomUp, {{1, 2}, {3, 4}, {5, 6}});
    resetKernelCounters();
    // With a null destination the bitmap is reordered in place: the rows 5 6, 3 4, 1 2 as stored
    // become 1 2, 3 4, 5 6.
    EXPECT_EQ(reorderBitmap(nullptr, &bitmap->header, 164, 1), 1);
    EXPECT_EQ(bitmap->header.rowOrder, kRowOrderTopDown);
    EXPECT_EQ(bitmapRow(bitmap.get(), 0)[0], 1);
    EXPECT_EQ(bitmapRow(bitmap.get(), 2)[1], 6);
    // The call is safe to repeat: a top-down bitmap is left alone and still reported as done,
    // where flipping blindly would turn it back.
    EXPECT_EQ(reorderBitmap(nullptr, &bitmap->header, 164, 1), 1) << "already top-down";
    EXPECT_EQ(bitmapRow(bitmap.get(), 0)[0], 1);
    // The second call counts too, although it had no rows to move.
    EXPECT_EQ(kernelCounters().reorderCalls, 2);

    uint8_t destination[16];
    // Each of these changes one argument of the call that worked: a destination is given, 165
    // replaces 164, the last argument is 0, or the bitmap is null.
    EXPECT_EQ(reorderBitmap(destination, &bitmap->header, 164, 1), -13);
    EXPECT_EQ(reorderBitmap(nullptr, &bitmap->header, 165, 1), -13);
    EXPECT_EQ(reorderBitmap(nullptr, &bitmap->header, 164, 0), -13);
    EXPECT_EQ(reorderBitmap(nullptr, nullptr, 164, 1), -13);
}

}  // namespace
