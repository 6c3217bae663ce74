// The DCTDecode filter: baseline sequential JPEG (one interleaved scan of
// every component, Huffman coded, 8-bit samples), delivered row by row with
// the components interleaved. Chroma is upsampled with the triangle filter
// for twice the width and height, by replication for other factors; three
// components become RGB and four YCCK become CMYK when the colour transform
// applies.
#pragma once

#include "pdf/stream/decoding_stream.h"

namespace vn {

// A Huffman table of the entropy coder: the symbols of codes up to
// kLookupBits long straight from the first bits, longer ones through the
// canonical code ranges.
struct JpegHuffmanTable {
    static constexpr int32_t kLookupBits = 9;
    // (code length << 8 | symbol) for codes of at most kLookupBits bits, 0
    // where a longer code starts.
    uint16_t lookup[1 << kLookupBits];
    int32_t maxCode[18];  // largest code of each length, -1 = none; [17] ends the search
    int32_t valueOffset[17];
    uint8_t symbols[256];
    int32_t defined;

    // From the 16 code counts and the symbols of a DHT segment; false when
    // they do not form a prefix code.
    bool build(const uint8_t* counts, const uint8_t* values, int32_t valueCount);
};

struct JpegComponent {
    int32_t id;
    int32_t h;  // sampling factors
    int32_t v;
    int32_t quantTable;
    int32_t dcTable;
    int32_t acTable;
    int32_t dcPredictor;
    int32_t widthInBlocks;       // blocks of one MCU row
    int32_t planeWidth;          // widthInBlocks * 8
    int32_t downsampledWidth;    // samples that belong to the picture
    int32_t downsampledHeight;
    uint8_t* current;  // the MCU row being delivered: v * 8 lines of planeWidth
    uint8_t* next;     // the MCU row after it, decoded ahead for the triangle filter
    uint8_t* above;    // the line just above current (replicated at the top)
};

// Whether the SSE2 paths may be taken where the processor has them (the
// default); the tests turn them off to check the scalar paths, which give
// the same samples.
void setJpegSimd(bool allowed);

class JpegDecodingStream final : public DecodingStream {
public:
    static constexpr int32_t kMaxComponents = 4;

    // Made through createDecoder, which takes ownership of source. Nothing
    // is read or allocated before the first rewind or read.
    explicit JpegDecodingStream(PdfStream* source);

    StreamKind kind() const override;

    int32_t width;
    int32_t height;
    int32_t componentCount;
    JpegComponent components[kMaxComponents];
    int32_t maxH;
    int32_t maxV;
    int32_t mcusPerRow;
    int32_t mcuRows;
    uint16_t quantTables[4][64];  // in zigzag order
    int32_t quantDefined[4];
    JpegHuffmanTable dcTables[4];
    JpegHuffmanTable acTables[4];
    int32_t restartInterval;
    int32_t restartsLeft;
    int32_t adobeSeen;
    int32_t adobeTransform;
    int32_t transform;  // YCbCr to RGB (three components) or YCCK to CMYK (four)

    uint32_t bitBuffer;
    int32_t bitCount;
    int32_t paddingBits;    // zero bits put in after a marker or the source's end
    int32_t pendingMarker;  // the marker that stopped the entropy data, -1 = none

    int32_t mcuRow;      // the MCU row in the components' current buffers
    int32_t nextReady;   // next holds MCU row mcuRow + 1
    int32_t nextFailed;  // decoding MCU row mcuRow + 1 failed: the data ends after mcuRow
    int32_t outputRow;   // the picture row in row
    uint8_t* row;        // one decoded row of pixels, components interleaved
    uint8_t* upsampled[kMaxComponents];  // one full-width line per component
    int32_t rowLength;
    int32_t ended;

private:
    ~JpegDecodingStream() override;
    void releaseBuffers();
    // Reads the header again and decodes the first MCU row; the data is
    // empty when the header is not one of a baseline file.
    void start() override;
    bool readHeader();
    bool readSegment(int32_t marker);
    bool readFrame(int32_t length);
    bool readScan(int32_t length);
    bool readHuffmanTables(int32_t length);
    bool readQuantTables(int32_t length);
    bool takeBuffers();
    int32_t nextMarker();
    int32_t readWord();
    // Decodes the next whole row; false at the end of the data.
    bool refill() override;
    // Decodes the next MCU row into the components' next buffers.
    bool decodeMcuRow();
    // Takes the restart marker that must come next; false when it does not.
    bool restart();
    // The next picture row from the components' MCU rows, upsampled and
    // colour converted (jpeg_colour.cpp).
    void makeRow();
    void finish();
};

}  // namespace vn
