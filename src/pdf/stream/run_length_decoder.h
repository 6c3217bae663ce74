// The RunLengthDecode filter: literal runs and repeated bytes, one run of at
// most 128 bytes decoded at a time.
#pragma once

#include "pdf/stream/decoding_stream.h"

namespace vn {

class RunLengthDecodingStream final : public DecodingStream {
public:
    // Made through createDecoder, which takes ownership of source.
    explicit RunLengthDecodingStream(PdfStream* source) : DecodingStream(source) {}

    StreamKind kind() const override;

private:
    void start() override;
    // Decodes the next run; false at the end of the data.
    bool refill() override;

    uint8_t buffer[128];
    int32_t ended = 0;
};

}  // namespace vn
