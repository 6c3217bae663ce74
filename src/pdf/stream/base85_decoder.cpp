#include "pdf/stream/base85_decoder.h"
#include "platform/heap.h"

#include <new>

namespace vn {

Base85DecodingStream* Base85DecodingStream::create(PdfStream* source)
{
    Base85DecodingStream* stream = new (std::nothrow) Base85DecodingStream(source);
    if (!stream) {
        sys::noteOutOfMemory();
        source->destroy();
    }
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
    nextOutput = 0;
    outputCount = 0;
    // White space may stand anywhere in the data, between groups and inside
    // them.
    int32_t c = nextNonWhiteByte();
    if (c < 0 || c == '~') {
        ended = 1;
        return false;
    }
    if (c == 'z') {
        for (int32_t& b : output)
            b = 0;
        outputCount = 4;
        return true;
    }
    int32_t count = 0;
    input[count++] = c;
    while (count < 5) {
        c = nextNonWhiteByte();
        if (c < 0 || c == '~')
            break;
        input[count++] = c;
    }
    if (count < 5) {
        ended = 1;
        for (int32_t i = count; i < 5; ++i)
            input[i] = 'u';
    }
    // Characters outside the digits' range wrap, as the number does.
    uint32_t value = 0;
    for (int32_t i = 0; i < 5; ++i)
        value = value * 85 + uint32_t(input[i] - 33);
    for (int32_t i = 0; i < 4; ++i)
        output[i] = int32_t((value >> (24 - 8 * i)) & 0xFF);
    outputCount = count - 1;
    return outputCount > 0;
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
