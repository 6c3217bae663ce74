#include "pdf/stream/decoding_stream.h"

#include <new>

namespace vn {

DecodingStream::~DecodingStream()
{
    if (source)
        source->destroy();
}

uint32_t DecodingStream::position() { return source->position(); }

void DecodingStream::seek(int32_t) {}

int32_t DecodingStream::nextNonWhiteByte()
{
    for (;;) {
        int32_t c = source->readByte();
        if (c != 0 && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ')
            return c;
    }
}

PdfDictStream* DecodingStream::bottomStream() { return source->bottomStream(); }

const PdfObject& DecodingStream::dictionary() { return source->dictionary(); }

EmptyDecodingStream* EmptyDecodingStream::create(PdfStream* source)
{
    EmptyDecodingStream* stream = new (std::nothrow) EmptyDecodingStream(source);
    if (!stream)
        source->destroy();
    return stream;
}

StreamKind EmptyDecodingStream::kind() const { return StreamKind::empty; }

void EmptyDecodingStream::rewind() {}

int32_t EmptyDecodingStream::readByte() { return -1; }

int32_t EmptyDecodingStream::peekByte() { return -1; }

}  // namespace vn
