/*
 * Passes on what a decoder does not change itself, such as position and dictionary, to the stream
 * it owns, and holds a decoder that yields no data. A position is therefore one in the encoded
 * data below, not a count of decoded bytes.
 */
#include "pdf/stream/decoding_stream.h"

#include <new>

#include "pdf/pdf_string.h"
#include "platform/heap.h"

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

PdfString* DecodingStream::chainFilterText(const char* indent, const char* filter)
{
    // The source's text comes first, so the filters are listed from the bottom of the chain
    // upward. A null from below is passed on, and a text that cannot take the addition is
    // destroyed, so the caller gets a whole text or none.
    PdfString* text = source->psFilterText(indent);
    if (text && !(text->append(indent) && text->append(filter))) {
        PdfString::destroy(text);
        return nullptr;
    }
    return text;
}

EmptyDecodingStream* EmptyDecodingStream::create(PdfStream* source)
{
    EmptyDecodingStream* stream = new (std::nothrow) EmptyDecodingStream(source);
    if (!stream) {
        sys::noteOutOfMemory();
        source->destroy();
    }
    return stream;
}

StreamKind EmptyDecodingStream::kind() const { return StreamKind::empty; }

void EmptyDecodingStream::rewind() {}

int32_t EmptyDecodingStream::readByte() { return -1; }

int32_t EmptyDecodingStream::peekByte() { return -1; }

PdfString* EmptyDecodingStream::psFilterText(const char*) { return nullptr; }

bool EmptyDecodingStream::encodedIsBinary(bool) { return false; }

}  // namespace vn
