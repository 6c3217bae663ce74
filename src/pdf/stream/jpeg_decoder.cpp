#include "pdf/stream/jpeg_decoder.h"

#include <new>

namespace vn {

JpegDecodingStream* JpegDecodingStream::create(PdfStream* source)
{
    JpegDecodingStream* stream = new (std::nothrow) JpegDecodingStream(source);
    if (!stream)
        source->destroy();
    return stream;
}

JpegDecodingStream::JpegDecodingStream(PdfStream* source) : DecodingStream(source), row(nullptr) { reset(); }

void JpegDecodingStream::reset()
{
    rowLength = 0;
    rowPos = 0;
    ended = 0;
}

StreamKind JpegDecodingStream::kind() const { return StreamKind::jpeg; }

void JpegDecodingStream::rewind()
{
    source->rewind();
    reset();
}

bool JpegDecodingStream::refill()
{
    // Decoding is not driven by any reader yet: the data ends at once.
    ended = 1;
    return false;
}

int32_t JpegDecodingStream::peekByte()
{
    if (rowPos >= rowLength && (ended || !refill()))
        return -1;
    return row[rowPos];
}

int32_t JpegDecodingStream::readByte()
{
    int32_t c = peekByte();
    if (c >= 0)
        ++rowPos;
    return c;
}

PdfString* JpegDecodingStream::psFilterText(const char* indent)
{
    return chainFilterText(indent, "<< >> /DCTDecode filter\n");
}

bool JpegDecodingStream::encodedIsBinary(bool) { return source->encodedIsBinary(true); }

}  // namespace vn
