// The DCTDecode filter: baseline sequential JPEG, delivered row by row with
// the components interleaved.
#pragma once

#include "pdf/stream/decoding_stream.h"

namespace vn {

class JpegDecodingStream final : public DecodingStream {
public:
    // Takes ownership of source (destroyed when memory is short, answering null).
    static JpegDecodingStream* create(PdfStream* source);

    StreamKind kind() const override;
    void rewind() override;
    int32_t readByte() override;
    int32_t peekByte() override;
    PdfString* psFilterText(const char* indent) override;
    bool encodedIsBinary(bool last) override;

    uint8_t* row;  // one decoded row of pixels, components interleaved
    int32_t rowLength;
    int32_t rowPos;
    int32_t ended;

private:
    explicit JpegDecodingStream(PdfStream* source);
    void reset();
    // Decodes the next row of pixels; false at the end of the data.
    bool refill();
};

}  // namespace vn
