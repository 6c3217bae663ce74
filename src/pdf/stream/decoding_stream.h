// Streams that decode the data of the stream below them (their source, which
// they own: destroying a decoder destroys the chain below it).
#pragma once

#include "pdf/stream/pdf_stream.h"

namespace vn {

class DecodingStream : public PdfStream {
public:
    uint32_t position() override;
    void seek(int32_t offset) override;
    PdfDictStream* bottomStream() override;
    const PdfObject& dictionary() override;

    PdfStream* source;

protected:
    explicit DecodingStream(PdfStream* source) : source(source) {}
    ~DecodingStream() override;

    // The source's next byte that is not white space (NUL, tab, line feed,
    // form feed, carriage return, space), or -1 at its end: what the text
    // decoders read.
    int32_t nextNonWhiteByte();
};

// Stands in for a filter this reader does not know: no data at all.
class EmptyDecodingStream final : public DecodingStream {
public:
    // Takes ownership of source (destroyed when memory is short, answering null).
    static EmptyDecodingStream* create(PdfStream* source);

    StreamKind kind() const override;
    void rewind() override;
    int32_t readByte() override;
    int32_t peekByte() override;

private:
    explicit EmptyDecodingStream(PdfStream* source) : DecodingStream(source) {}
};

}  // namespace vn
