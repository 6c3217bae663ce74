// Streams that decode the data of the stream below them (their source, which
// they own: destroying a decoder destroys the chain below it). Each decoder
// is its state, a start that clears it (after a rewind, or at the first read
// of a stream never rewound), a refill that decodes the next bytes into the
// ready bytes of the base, and a destructor for what it took.
#pragma once

#include <new>

#include "platform/heap.h"
#include "pdf/stream/pdf_stream.h"

namespace vn {

class DecodingStream : public PdfStream {
public:
    // Rewinds the source, then starts again.
    void rewind() override;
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

// A new Decoder over source, made from source and arguments. Takes
// ownership of source: when memory is short it is destroyed and the answer
// is null. Nothing is read before the first rewind or read.
template <typename Decoder, typename... Arguments>
Decoder* createDecoder(PdfStream* source, const Arguments&... arguments)
{
    Decoder* decoder = new (std::nothrow) Decoder(source, arguments...);
    if (!decoder) {
        sys::noteOutOfMemory();
        source->destroy();
    }
    return decoder;
}

// Stands in for a filter this reader does not know: no data at all.
class EmptyDecodingStream final : public DecodingStream {
public:
    explicit EmptyDecodingStream(PdfStream* source) : DecodingStream(source) {}

    StreamKind kind() const override;
    // Leaves the source as it is: there is nothing to read from it.
    void rewind() override;

private:
    bool refill() override;
};

}  // namespace vn
