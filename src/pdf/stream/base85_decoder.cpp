#include "pdf/stream/base85_decoder.h"

#include <new>

namespace vn {

Base85DecodingStream* Base85DecodingStream::create(PdfStream* source)
{
    Base85DecodingStream* stream = new (std::nothrow) Base85DecodingStream(source);
    if (!stream)
        source->destroy();
    return stream;
}

Base85DecodingStream::Base85DecodingStream(PdfStream* source) : DecodingStream(source) { reset(); }

void Base85DecodingStream::reset()
{
    for (int32_t& c : input)
        c = 0;
    for (int32_t& b : output)
        b = 0;
    nextOutput = 0;
    outputCount = 0;
    ended = 0;
}

StreamKind Base85DecodingStream::kind() const { return StreamKind::base85; }

void Base85DecodingStream::rewind()
{
    source->rewind();
    reset();
}

bool Base85DecodingStream::refill()
{
    // Decoding is not driven by any reader yet: the data ends at once.
    ended = 1;
    return false;
}

int32_t Base85DecodingStream::peekByte()
{
    if (nextOutput >= outputCount && (ended || !refill()))
        return -1;
    return output[nextOutput];
}

int32_t Base85DecodingStream::readByte()
{
    int32_t c = peekByte();
    if (c >= 0)
        ++nextOutput;
    return c;
}

PdfString* Base85DecodingStream::psFilterText(const char* indent)
{
    return chainFilterText(indent, "/ASCII85Decode filter\n");
}

bool Base85DecodingStream::encodedIsBinary(bool) { return source->encodedIsBinary(false); }

}  // namespace vn
