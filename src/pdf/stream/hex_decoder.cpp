#include "pdf/stream/hex_decoder.h"

#include <new>

namespace vn {

HexDecodingStream* HexDecodingStream::create(PdfStream* source)
{
    HexDecodingStream* stream = new (std::nothrow) HexDecodingStream(source);
    if (!stream)
        source->destroy();
    return stream;
}

HexDecodingStream::HexDecodingStream(PdfStream* source) : DecodingStream(source) { reset(); }

void HexDecodingStream::reset()
{
    pending = -1;
    ended = 0;
}

StreamKind HexDecodingStream::kind() const { return StreamKind::hex; }

void HexDecodingStream::rewind()
{
    source->rewind();
    reset();
}

bool HexDecodingStream::refill()
{
    // Decoding is not driven by any reader yet: the data ends at once.
    ended = 1;
    return false;
}

int32_t HexDecodingStream::peekByte()
{
    if (pending < 0 && (ended || !refill()))
        return -1;
    return pending;
}

int32_t HexDecodingStream::readByte()
{
    int32_t c = peekByte();
    pending = -1;
    return c;
}

PdfString* HexDecodingStream::psFilterText(const char* indent)
{
    return chainFilterText(indent, "/ASCIIHexDecode filter\n");
}

bool HexDecodingStream::encodedIsBinary(bool) { return source->encodedIsBinary(false); }

}  // namespace vn
