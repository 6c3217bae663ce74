#include "pdf/stream/run_length_decoder.h"
#include "platform/heap.h"

#include <cstring>
#include <new>

namespace vn {

RunLengthDecodingStream* RunLengthDecodingStream::create(PdfStream* source)
{
    RunLengthDecodingStream* stream = new (std::nothrow) RunLengthDecodingStream(source);
    if (!stream) {
        sys::noteOutOfMemory();
        source->destroy();
    }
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
    bufPtr = buffer;
    bufEnd = buffer;
    int32_t length = source->readByte();
    if (length < 0 || length == 128) {
        ended = 1;
        return false;
    }
    if (length < 128) {
        // A literal run cut short by the source's end keeps what was there.
        for (int32_t i = 0; i <= length; ++i) {
            int32_t c = source->readByte();
            if (c < 0) {
                ended = 1;
                break;
            }
            *bufEnd++ = uint8_t(c);
        }
        return bufEnd > bufPtr;
    }
    int32_t c = source->readByte();
    if (c < 0) {
        ended = 1;
        return false;
    }
    std::memset(buffer, c, size_t(257 - length));
    bufEnd = buffer + (257 - length);
    return true;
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
