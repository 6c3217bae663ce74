// The FlateDecode filter: zlib-format data inflated through a 32 KB window,
// with the row predictors of the PDF and TIFF conventions when a predictor
// other than 1 is given.
#pragma once

#include "pdf/stream/decoding_stream.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/row_predictor.h"

namespace vn {

// One Huffman code as a two-level lookup: the first kRootBits bits of the
// input index the root; longer codes continue in a sub-table. An entry holds
// its kind, the extra bits that follow its code, the bits the code takes (or
// the sub-table's index width) and its value: a literal byte, a length or
// distance base (the symbol resolved when the table is built), a code-length
// symbol, or the sub-table's offset.
struct HuffmanTable {
    enum Kind : uint32_t { kLiteral = 0, kLength = 1, kDistance = 2, kSymbol = 3, kEnd = 4, kLink = 5, kInvalid = 6 };
    // The alphabets a table is built for: how its symbols read.
    enum Alphabet { kCodeLengths, kLiteralsAndLengths, kDistances };

    static uint32_t entry(uint32_t kind, uint32_t extra, uint32_t bits, uint32_t value)
    {
        return kind << 28 | extra << 24 | bits << 16 | value;
    }
    static uint32_t kindOf(uint32_t entry) { return entry >> 28; }
    static uint32_t extraOf(uint32_t entry) { return (entry >> 24) & 0x0F; }
    static uint32_t bitsOf(uint32_t entry) { return (entry >> 16) & 0xFF; }
    static uint32_t valueOf(uint32_t entry) { return entry & 0xFFFF; }

    // Builds the canonical code of the given lengths (0 = unused symbol);
    // false when the lengths over-subscribe the code. Unused input patterns
    // of an incomplete code decode as invalid, and so do the symbols the
    // alphabet has no meaning for.
    bool build(const uint8_t* lengths, int32_t count, int32_t rootBits, Alphabet alphabet);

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
    static constexpr int32_t kWindowSize = 32768;

    // Takes ownership of source (destroyed when memory is short, answering
    // null). Nothing is allocated and nothing read before the first rewind
    // or read. A predictor whose parameters give no usable row makes the
    // data empty.
    static InflateDecodingStream* create(PdfStream* source, const PredictorParameters& parameters);

    StreamKind kind() const override;
    // Rewinds the source and reads the zlib header again.
    void rewind() override;
    int32_t readByte() override;
    int32_t peekByte() override;
    // The next inflated byte before the predictor.
    int32_t readRawByte() override;
    PdfString* psFilterText(const char* indent) override;
    bool encodedIsBinary(bool last) override;

    // Up to size decoded bytes (through the predictor when there is one) into
    // buffer; answers how many, fewer only at the end of the data.
    int32_t readBytes(uint8_t* buffer, int32_t size) override;
    // The same before the predictor.
    int32_t readRawBytes(uint8_t* buffer, int32_t size);

    PredictorParameters parameters;
    RowPredictor* predictor;  // null when parameters.predictor is 1
    uint8_t* window;          // the last 32768 bytes inflated
    int32_t writeIndex;
    int32_t readIndex;
    int32_t pendingCount;  // inflated bytes not yet delivered
    int32_t historyCount;  // bytes a distance may reach back to, at most 32768
    uint32_t bitBuffer;
    int32_t bitCount;
    int32_t paddingBits;  // zero bits put in the buffer after the source's end
    int32_t storedRemaining;  // bytes left in a stored block, -1 = not in one
    int32_t inBlock;
    int32_t finalBlock;
    int32_t started;
    int32_t ended;
    int32_t failed;
    const HuffmanTable* literalCodes;   // the fixed codes or dynamicLiterals
    const HuffmanTable* distanceCodes;  // the fixed codes or dynamicDistances
    HuffmanTable* dynamicLiterals;
    HuffmanTable* dynamicDistances;
    ByteCursor* readySource;  // the source's ready bytes, null when it keeps none

private:
    int32_t sourceByte()
    {
        return readySource && readySource->bufPtr < readySource->bufEnd ? *readySource->bufPtr++ : source->readByte();
    }
    InflateDecodingStream(PdfStream* source, const PredictorParameters& parameters);
    ~InflateDecodingStream() override;
    // Takes the window and tables and reads the header; false on failure.
    void start();
    // Inflates more data into the window; false at the end of the data.
    bool refill();
    bool readBlockHeader();
    bool readDynamicCodes();
    bool inflateStored(int32_t room);
    bool inflateCoded(int32_t room);
    bool needBits(int32_t count);
    void needBitsSlowly(int32_t count);
    void fail();
};

}  // namespace vn
