#include "pdf/stream/run_length_decoder.h"

#include <new>

namespace vn {

RunLengthDecodingStream* RunLengthDecodingStream::create(PdfStream* source)
{
    RunLengthDecodingStream* stream = new (std::nothrow) RunLengthDecodingStream(source);
    if (!stream)
        source->destroy();
    return stream;
}

RunLengthDecodingStream::RunLengthDecodingStream(PdfStream* source) : DecodingStream(source) { reset(); }

void RunLengthDecodingStream::reset()
{
    bufPtr = buffer;
    bufEnd = buffer;
    ended = 0;
}

StreamKind RunLengthDecodingStream::kind() const { return StreamKind::runLength; }

void RunLengthDecodingStream::rewind()
{
    source->rewind();
    reset();
}

bool RunLengthDecodingStream::refill()
{
    // Decoding is not driven by any reader yet: the data ends at once.
    ended = 1;
    return false;
}

int32_t RunLengthDecodingStream::peekByte()
{
    if (bufPtr >= bufEnd && (ended || !refill()))
        return -1;
    return *bufPtr;
}

int32_t RunLengthDecodingStream::readByte()
{
    int32_t c = peekByte();
    if (c >= 0)
        ++bufPtr;
    return c;
}

PdfString* RunLengthDecodingStream::psFilterText(const char* indent)
{
    return chainFilterText(indent, "/RunLengthDecode filter\n");
}

bool RunLengthDecodingStream::encodedIsBinary(bool) { return source->encodedIsBinary(true); }

}  // namespace vn
