// The ASCII85Decode filter: groups of five characters give four bytes.
#pragma once

#include "pdf/stream/decoding_stream.h"

namespace vn {

class Base85DecodingStream final : public DecodingStream {
public:
    // Takes ownership of source (destroyed when memory is short, answering null).
    static Base85DecodingStream* create(PdfStream* source);

    StreamKind kind() const override;
    void rewind() override;
    int32_t readByte() override;
    int32_t peekByte() override;

    int32_t input[5];   // characters of the current group
    int32_t output[4];  // bytes decoded from it
    int32_t nextOutput;
    int32_t outputCount;
    int32_t ended;

private:
    explicit Base85DecodingStream(PdfStream* source);
    void reset();
    // Decodes the next group into output; false at the end of the data.
    bool refill();
};

}  // namespace vn
