#include "pdf/stream/decoding_stream.h"

namespace vn {

DecodingStream::~DecodingStream()
{
    if (source)
        source->destroy();
}

void DecodingStream::rewind()
{
    source->rewind();
    bufPtr = nullptr;
    bufEnd = nullptr;
    started = 1;
    start();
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

StreamKind EmptyDecodingStream::kind() const { return StreamKind::empty; }

void EmptyDecodingStream::rewind() {}

bool EmptyDecodingStream::refill() { return false; }

}  // namespace vn
