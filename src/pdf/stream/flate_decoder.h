// The FlateDecode filter (zlib format), with the row predictors of the PDF
// and TIFF conventions when a predictor other than 1 is given.
#pragma once

#include "pdf/stream/decoding_stream.h"

namespace vn {

// The decode parameters a predictor works with.
struct PredictorParameters {
    int32_t predictor;  // 1 = none
    int32_t columns;
    int32_t colors;
    int32_t bitsPerComponent;
};

class InflateDecodingStream final : public DecodingStream {
public:
    // Takes ownership of source (destroyed when memory is short, answering null).
    static InflateDecodingStream* create(PdfStream* source, const PredictorParameters& parameters);

    StreamKind kind() const override;
    void rewind() override;
    int32_t readByte() override;
    int32_t peekByte() override;
    int32_t readRawByte() override;
    PdfString* psFilterText(const char* indent) override;
    bool encodedIsBinary(bool last) override;

    PredictorParameters parameters;
    uint8_t* window;  // the last 32768 bytes inflated
    int32_t readIndex;
    int32_t pendingCount;  // inflated bytes not yet delivered
    int32_t ended;

private:
    InflateDecodingStream(PdfStream* source, const PredictorParameters& parameters);
    void reset();
    // Inflates more data into the window; false at the end of the data.
    bool refill();
};

}  // namespace vn
