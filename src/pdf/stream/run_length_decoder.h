// The RunLengthDecode filter: literal runs and repeated bytes, one run of at
// most 128 bytes decoded at a time.
#pragma once

#include "pdf/stream/decoding_stream.h"

namespace vn {

class RunLengthDecodingStream final : public DecodingStream {
public:
    // Takes ownership of source (destroyed when memory is short, answering null).
    static RunLengthDecodingStream* create(PdfStream* source);

    StreamKind kind() const override;
    void rewind() override;
    int32_t readByte() override;
    int32_t peekByte() override;

    uint8_t buffer[128];
    uint8_t* bufPtr;
    uint8_t* bufEnd;
    int32_t ended;

private:
    explicit RunLengthDecodingStream(PdfStream* source);
    void reset();
    // Decodes the next run into the buffer; false at the end of the data.
    bool refill();
};

}  // namespace vn
