// rowCallback storing delivered rows (bottom row first), its test options,
// and getResourceDirectory.
#include "kernel_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace vnk;
using vnk::test::BitmapPtr;

// Delivers rows as the filter does: row r (from the bottom) filled with the
// byte 'a' + r, flags 3 plus 4 on the first and 8 on the last row. Answers
// the first result that is not 1, or 1.
int32_t deliver(Bitmap* bitmap, FileInfo* info, int32_t rows)
{
    // One buffer serves all the calls and is overwritten each time, so the stored rows can only
    // differ if rowCallback copies the bytes before it returns.
    std::string row(size_t(bitmap->header.bytesPerLine), '\0');
    for (int32_t r = 0; r < rows; ++r) {
        std::memset(&row[0], 'a' + r, row.size());
        // Three rows get the flags 0x07, 0x03 and 0x0B; a single row would be both first and last
        // and get 0x0F.
        uint32_t flags = 0x03 | (r == 0 ? 0x04 : 0) | (r == rows - 1 ? 0x08 : 0);
        int32_t result = rowCallback(info, &bitmap->header, reinterpret_cast<uint8_t*>(&row[0]), flags, r, 1, 77);
        // Delivery ends at the first refusal, so the log's call count tells at which row it
        // stopped.
        if (result != 1)
            return result;
    }
    return 1;
}

// storedRow counts rows as they lie in memory; which picture row that is depends on the bitmap's
// row order.
char storedByte(Bitmap* bitmap, int32_t storedRow) { return char(bitmapRow(bitmap, storedRow)[0]); }

TEST(RowCallback, StoresRowsCountedFromTheBottom)
{
    // Each row order gets a new bitmap and so a fresh log, which is why the same counts are
    // expected in both rounds.
    for (int32_t order : {kRowOrderBottomUp, kRowOrderTopDown}) {
        BitmapPtr bitmap(createBitmap(5, 3, 24, order, 0, 0));
        FileInfo info;
        ASSERT_EQ(deliver(bitmap.get(), &info, 3), 1);
        // Row 2 from the bottom, filled with 'c', is the top of the picture, so y = 0, 1, 2 must
        // read 'c', 'b', 'a' whichever way the rows are stored.
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(storedByte(bitmap.get(), storedRowFromTop(&bitmap->header, y)), 'c' - y)
                << "picture row " << y << " from the top, row order " << order;
        const uint8_t* top = bitmapRow(bitmap.get(), storedRowFromTop(&bitmap->header, 0));
        // Five pixels of 24 bits take 15 bytes; comparing 16 includes the padding byte, which
        // deliver fills too.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(top), 16), std::string(16, 'c')) << "whole rows";

        const RowDeliveryLog& log = bitmap->deliveryLog;
        EXPECT_EQ(log.calls, 3);
        EXPECT_EQ(log.rowsStored, 3);
        EXPECT_EQ(log.firstFlags, 0x07u);
        EXPECT_EQ(log.lastFlags, 0x0Bu);
        EXPECT_EQ(log.firstRowIndex, 0);
        EXPECT_EQ(log.lastRowIndex, 2);
        EXPECT_EQ(log.lastRowCount, 1);
        EXPECT_EQ(log.rowsOutOfSequence, 0);
        EXPECT_EQ(log.lastCallbackData, 77u);
        EXPECT_EQ(log.lastFileInfo, &info);
    }
}

TEST(RowCallback, StoresSeveralRowsOfOneCall)
{
    BitmapPtr bitmap(createBitmap(4, 3, 8, kRowOrderTopDown, 0, 0));
    // Four pixels of 8 bits make a row of four bytes, so the second row of the call starts at
    // rows[4].
    uint8_t rows[8] = {'a', 'a', 'a', 'a', 'b', 'b', 'b', 'b'};
    EXPECT_EQ(rowCallback(nullptr, &bitmap->header, rows, 3, 1, 2, 0), 1);
    EXPECT_EQ(storedByte(bitmap.get(), 1), 'a') << "row 1 from the bottom is the middle row";
    EXPECT_EQ(storedByte(bitmap.get(), 0), 'b') << "row 2 from the bottom is the top row";
    // The bottom row was not delivered yet and still holds the zero the bitmap was created with.
    EXPECT_EQ(storedByte(bitmap.get(), 2), 0);
    EXPECT_EQ(bitmap->deliveryLog.rowsOutOfSequence, 1) << "the first call starts at row 1, not 0";
    EXPECT_EQ(rowCallback(nullptr, &bitmap->header, rows, 3, 0, 1, 0), 1);
    // The counter goes up once per call that starts at an unexpected row: the earlier call brought
    // two rows but added only one.
    EXPECT_EQ(bitmap->deliveryLog.rowsOutOfSequence, 2) << "row 0 after rows 1 and 2";
}

TEST(RowCallback, StopOption)
{
    BitmapPtr bitmap(createBitmap(4, 20, 8, kRowOrderBottomUp, 0, 0));
    // Calls are counted from 1, so the eleventh call is the one that brings row 10.
    bitmap->delivery.stopAtCall = 11;
    FileInfo info;
    EXPECT_EQ(deliver(bitmap.get(), &info, 20), -29);
    EXPECT_EQ(bitmap->deliveryLog.calls, 11) << "rows 0 to 10 were called";
    EXPECT_EQ(bitmap->deliveryLog.rowsStored, 11) << "the stopping row is stored";
    EXPECT_EQ(storedByte(bitmap.get(), 10), 'a' + 10);
    // deliver gave up on -29, so row 11 was never sent and keeps its zero.
    EXPECT_EQ(storedByte(bitmap.get(), 11), 0);
}

TEST(RowCallback, FailOption)
{
    BitmapPtr bitmap(createBitmap(4, 5, 8, kRowOrderBottomUp, 0, 0));
    // The third call brings row 2. With failResult left alone the answer is -7, and the call is
    // counted although its row is not stored.
    bitmap->delivery.failAtCall = 3;
    FileInfo info;
    EXPECT_EQ(deliver(bitmap.get(), &info, 5), -7);
    EXPECT_EQ(bitmap->deliveryLog.calls, 3);
    EXPECT_EQ(bitmap->deliveryLog.rowsStored, 2);
    EXPECT_EQ(storedByte(bitmap.get(), 2), 0) << "the failing row is not stored";

    BitmapPtr other(createBitmap(4, 5, 8, kRowOrderBottomUp, 0, 0));
    other->delivery.failAtCall = 1;
    // failResult replaces the default -7, and deliver hands it on unchanged.
    other->delivery.failResult = -100;
    EXPECT_EQ(deliver(other.get(), &info, 5), -100);
}

TEST(RowCallback, RefusesRowsOutsideTheBitmap)
{
    BitmapPtr bitmap(createBitmap(4, 2, 8, kRowOrderBottomUp, 0, 0));
    // Eight bytes hold two rows of this bitmap, enough for the largest row count passed below.
    uint8_t row[8] = {};
    EXPECT_EQ(rowCallback(nullptr, &bitmap->header, row, 3, 2, 1, 0), -13);
    EXPECT_EQ(rowCallback(nullptr, &bitmap->header, row, 3, -1, 1, 0), -13);
    // Row 1 alone would fit, but rows 1 and 2 pass the height of 2; the call is refused whole, and
    // the last check shows that not even row 1 was stored.
    EXPECT_EQ(rowCallback(nullptr, &bitmap->header, row, 3, 1, 2, 0), -13);
    EXPECT_EQ(rowCallback(nullptr, &bitmap->header, row, 3, 0, 0, 0), -13);
    EXPECT_EQ(rowCallback(nullptr, &bitmap->header, nullptr, 3, 0, 1, 0), -13);
    KernelBitmap foreign;
    std::memset(&foreign, 0, sizeof foreign);
    // The height and row size would admit row 0, so the refusal must come from the header not
    // being part of a Bitmap made by createBitmap.
    foreign.height = 2;
    foreign.bytesPerLine = 4;
    EXPECT_EQ(rowCallback(nullptr, &foreign, row, 3, 0, 1, 0), -13);
    EXPECT_EQ(rowCallback(nullptr, nullptr, row, 3, 0, 1, 0), -13);
    EXPECT_EQ(bitmap->deliveryLog.rowsStored, 0);
}

TEST(ResourceDirectory, AnswersTheConfiguredDirectory)
{
    char buffer[260];
    // The directory is a setting that outlasts a single call, so the test clears it first instead
    // of relying on what ran before.
    setResourceDirectory(nullptr);
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(getResourceDirectory(buffer, 260), 0) << "none by default";
    EXPECT_EQ(buffer[0], 0);

    setResourceDirectory("/usr/share/interp");
    EXPECT_EQ(getResourceDirectory(buffer, 260), 1);
    EXPECT_STREQ(buffer, "/usr/share/interp");
    // The path has 17 characters and needs 18 bytes with its NUL, so 17 is the largest size that
    // fails and 18 the smallest that works.
    EXPECT_EQ(getResourceDirectory(buffer, 17), 0) << "no room for the NUL";
    EXPECT_EQ(getResourceDirectory(buffer, 18), 1);
    EXPECT_EQ(getResourceDirectory(nullptr, 260), 0);

    // The temporary string is gone after this statement, so the setting must not depend on the
    // pointer staying valid.
    setResourceDirectory(std::string(300, 'd').c_str());
    EXPECT_EQ(getResourceDirectory(buffer, 260), 0) << "longer than the filter's buffer";
    setResourceDirectory("");
    EXPECT_EQ(getResourceDirectory(buffer, 260), 0);
}

}  // namespace
