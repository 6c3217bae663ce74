#include "pdf/stream/hex_decoder.h"
#include "platform/heap.h"

#include <new>

namespace vn {

HexDecodingStream* HexDecodingStream::create(PdfStream* source)
{
    HexDecodingStream* stream = new (std::nothrow) HexDecodingStream(source);
    if (!stream) {
        sys::noteOutOfMemory();
        source->destroy();
    }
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

namespace {

// The value of a hexadecimal digit; any other character counts as 0.
int32_t digitValue(int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

}  // namespace

bool HexDecodingStream::refill()
{
    int32_t first = nextNonWhiteByte();
    // Without a first digit there is no byte, whether ">" or the source's
    // end stopped it.
    if (first < 0 || first == '>') {
        ended = 1;
        return false;
    }
    int32_t second = nextNonWhiteByte();
    if (second < 0 || second == '>') {
        ended = 1;
        second = '0';
    }
    pending = digitValue(first) << 4 | digitValue(second);
    return true;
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
