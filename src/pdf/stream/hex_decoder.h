// The ASCIIHexDecode filter: pairs of hexadecimal digits up to ">".
#pragma once

#include "pdf/stream/decoding_stream.h"

namespace vn {

class HexDecodingStream final : public DecodingStream {
public:
    // Takes ownership of source (destroyed when memory is short, answering null).
    static HexDecodingStream* create(PdfStream* source);

    StreamKind kind() const override;
    void rewind() override;
    int32_t readByte() override;
    int32_t peekByte() override;

    int32_t pending;  // decoded byte not yet consumed, -1 = none
    int32_t ended;

private:
    explicit HexDecodingStream(PdfStream* source);
    void reset();
    // Decodes the next byte into pending; false at the end of the data.
    bool refill();
};

}  // namespace vn
