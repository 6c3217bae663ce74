#include "pdf/stream/flate_decoder.h"

#include <new>

namespace vn {

InflateDecodingStream* InflateDecodingStream::create(PdfStream* source, const PredictorParameters& parameters)
{
    InflateDecodingStream* stream = new (std::nothrow) InflateDecodingStream(source, parameters);
    if (!stream)
        source->destroy();
    return stream;
}

InflateDecodingStream::InflateDecodingStream(PdfStream* source, const PredictorParameters& parameters)
    : DecodingStream(source), parameters(parameters), window(nullptr)
{
    reset();
}

void InflateDecodingStream::reset()
{
    readIndex = 0;
    pendingCount = 0;
    ended = 0;
}

StreamKind InflateDecodingStream::kind() const { return StreamKind::inflate; }

void InflateDecodingStream::rewind()
{
    source->rewind();
    reset();
}

bool InflateDecodingStream::refill()
{
    // Decoding is not driven by any reader yet: the data ends at once.
    ended = 1;
    return false;
}

int32_t InflateDecodingStream::readRawByte()
{
    if (pendingCount == 0 && (ended || !refill()))
        return -1;
    int32_t c = window[readIndex];
    readIndex = (readIndex + 1) & 32767;
    --pendingCount;
    return c;
}

int32_t InflateDecodingStream::peekByte()
{
    if (pendingCount == 0 && (ended || !refill()))
        return -1;
    return window[readIndex];
}

int32_t InflateDecodingStream::readByte() { return readRawByte(); }

PdfString* InflateDecodingStream::psFilterText(const char*) { return nullptr; }

bool InflateDecodingStream::encodedIsBinary(bool) { return source->encodedIsBinary(true); }

}  // namespace vn
