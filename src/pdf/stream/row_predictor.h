// Undoes the row prediction of FlateDecode data: the TIFF horizontal
// difference (predictor 2) and the PNG filters (predictors 10 to 15, every
// row led by its filter tag byte). Rows are decoded one at a time from the
// owning decoder's raw bytes; the decoder reads them from row.
#pragma once

#include <cstdint>

namespace vn {

class InflateDecodingStream;

// The decode parameters a predictor works with.
struct PredictorParameters {
    int32_t predictor;  // 1 = none
    int32_t columns;
    int32_t colors;
    int32_t bitsPerComponent;
};

// A predicted row longer than this is refused: no image of a PDF comes near
// it, and the row buffers are taken before any data is seen.
constexpr int32_t kMaxPredictorRowBytes = 1 << 22;

struct RowPredictor {
    // A predictor reading the raw bytes of owner (borrowed, outlives it);
    // null when memory is short or the parameters give no usable row (a
    // count below 1, bits per component other than 1, 2, 4, 8 or 16, a row
    // beyond kMaxPredictorRowBytes).
    static RowPredictor* create(InflateDecodingStream* owner, const PredictorParameters& parameters);
    static void destroy(RowPredictor* predictor);

    // Forgets the rows seen: the next row is predicted from zeros.
    void reset();
    // Reads and decodes the next whole row into row, from bytesPerPixel on;
    // false once a row cannot be completed.
    bool refill();

    InflateDecodingStream* owner;
    int32_t predictor;
    int32_t columns;
    int32_t colors;
    int32_t bitsPerComponent;
    int32_t valuesPerRow;   // columns * colors
    int32_t bytesPerPixel;  // (colors * bitsPerComponent + 7) / 8
    // Row data plus bytesPerPixel leading zeros: the left neighbours of the
    // first pixel, so that no filter needs a test at the row's start.
    int32_t bytesPerRow;
    uint8_t* row;          // the current row, read from bytesPerPixel on
    uint8_t* previousRow;  // the row above, zeros before the first
    int32_t ended;
    // Raw bytes of the rows ahead (tags included), taken from the owner many
    // rows at a time: a call for every short row cost more than the row.
    uint8_t* staged;
    int32_t stagedCapacity;
    int32_t stagedStart;  // the next raw byte
    int32_t stagedEnd;

private:
    // At least count raw bytes staged, fewer only at the end of the data.
    bool stage(int32_t count);
    void undoPng(int32_t algorithm);
    void undoTiff();
};

}  // namespace vn
