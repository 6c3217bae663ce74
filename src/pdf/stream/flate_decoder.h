// The FlateDecode filter: zlib-format data inflated through a 32 KB window,
// with the row predictors of the PDF and TIFF conventions when a predictor
// other than 1 is given.
#pragma once

#include "pdf/stream/decoding_stream.h"
#include "pdf/stream/row_predictor.h"

namespace vn {

// One Huffman code as a two-level lookup: the first kRootBits bits of the
// input index the root; longer codes continue in a sub-table. An entry holds
// the symbol (or the sub-table's offset), the bits the code takes (or the
// sub-table's index width) and its kind.
struct HuffmanTable {
    static constexpr uint32_t kSymbol = 0;
    static constexpr uint32_t kLink = 1;
    static constexpr uint32_t kInvalid = 2;
    static uint32_t entry(uint32_t kind, uint32_t bits, uint32_t value) { return kind << 24 | bits << 16 | value; }
    static uint32_t kindOf(uint32_t entry) { return entry >> 24; }
    static uint32_t bitsOf(uint32_t entry) { return (entry >> 16) & 0xFF; }
    static uint32_t valueOf(uint32_t entry) { return entry & 0xFFFF; }

    // Builds the canonical code of the given lengths (0 = unused symbol);
    // false when the lengths over-subscribe the code. Unused input patterns
    // of an incomplete code decode as invalid.
    bool build(const uint8_t* lengths, int32_t count, int32_t rootBits);

    int32_t rootBits;
    // The root and the sub-tables. With a root of 10 bits (literals and
    // lengths) at most 288 codes are longer, each with a sub-table of at most
    // 2^5 entries; with a root of 8 bits (distances, code lengths) at most 30,
    // with sub-tables of at most 2^7.
    static constexpr int32_t kCapacity = (1 << 10) + 288 * (1 << 5);
    uint32_t entries[kCapacity];
};

class InflateDecodingStream final : public DecodingStream {
public:
    // The farthest a distance reaches back.
    static constexpr int32_t kWindowSize = 32768;

    // Made through createDecoder, which takes ownership of source. Nothing
    // is allocated and nothing read before the first rewind or read. A
    // predictor whose parameters give no usable row makes the data empty.
    InflateDecodingStream(PdfStream* source, const PredictorParameters& parameters);

    StreamKind kind() const override;
    // The next inflated byte before the predictor.
    int32_t readRawByte() override;

    PredictorParameters parameters;
    RowPredictor* predictor;  // null when parameters.predictor is 1
    // The last bytes inflated, from the window's start up to writeIndex:
    // all of them while there are fewer than 32768, at least the last 32768
    // after that. A distance may reach back to any of them.
    uint8_t* window;
    int32_t writeIndex;
    int32_t readIndex;     // the first inflated byte not yet handed out
    int32_t pendingCount;  // inflated bytes not yet handed out
    uint32_t bitBuffer;
    int32_t bitCount;
    int32_t paddingBits;  // zero bits put in the buffer after the source's end
    int32_t storedRemaining;  // bytes left in a stored block, -1 = not in one
    int32_t inBlock;
    int32_t finalBlock;
    int32_t ended;
    int32_t failed;
    const HuffmanTable* literalCodes;   // the fixed codes or dynamicLiterals
    const HuffmanTable* distanceCodes;  // the fixed codes or dynamicDistances
    HuffmanTable* dynamicLiterals;
    HuffmanTable* dynamicDistances;

private:
    friend struct RowPredictor;

    ~InflateDecodingStream() override;
    // Takes the window and tables and reads the zlib header; the data is
    // empty when either fails.
    void start() override;
    // The next run of the window, or the next predicted row.
    bool refill() override;
    // Up to size inflated bytes before the predictor into buffer, taken from
    // the window directly (the predictor's rows); answers how many, fewer
    // only at the end of the data.
    int32_t readRawBytes(uint8_t* buffer, int32_t size);
    // Inflates more data into the window once every byte in it was handed
    // out; false at the end of the data.
    bool inflateWindow();
    bool readBlockHeader();
    bool readDynamicCodes();
    bool inflateStored(int32_t room);
    bool inflateCoded(int32_t room);
    bool needBits(int32_t count);
    void fail();
};

}  // namespace vn
