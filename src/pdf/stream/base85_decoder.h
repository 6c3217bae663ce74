// The ASCII85Decode filter: groups of five characters give four bytes.
#pragma once

#include "pdf/stream/decoding_stream.h"

namespace vn {

class Base85DecodingStream final : public DecodingStream {
public:
    // Made through createDecoder, which takes ownership of source.
    explicit Base85DecodingStream(PdfStream* source) : DecodingStream(source) {}

    StreamKind kind() const override;

private:
    void start() override;
    // Decodes the next group; false at the end of the data.
    bool refill() override;

    uint8_t output[4] = {};  // the bytes of the current group
    int32_t ended = 0;
};

}  // namespace vn
