// The ASCIIHexDecode filter: pairs of hexadecimal digits up to ">".
#pragma once

#include "pdf/stream/decoding_stream.h"

namespace vn {

class HexDecodingStream final : public DecodingStream {
public:
    // Made through createDecoder, which takes ownership of source.
    explicit HexDecodingStream(PdfStream* source) : DecodingStream(source) {}

    StreamKind kind() const override;

private:
    void start() override;
    // Decodes the next byte; false at the end of the data.
    bool refill() override;

    uint8_t decoded = 0;  // the byte made ready
    int32_t ended = 0;
};

}  // namespace vn
