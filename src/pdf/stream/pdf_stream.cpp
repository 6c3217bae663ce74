/*
 * Implements the shared reads on top of each stream's refill: bytes between bufPtr and bufEnd are
 * handed out first, and once they are used up more() starts the stream if need be and asks for the
 * next batch. Bulk and line reads move the same cursor, so they can be mixed with single-byte
 * reads.
 */
#include "pdf/stream/pdf_stream.h"

#include <cstring>

namespace vn {

PdfStream::~PdfStream() = default;

void PdfStream::destroy() { delete this; }

void PdfStream::start() {}

bool PdfStream::more()
{
    startOnce();
    return refill() && bufPtr < bufEnd;
}

int32_t PdfStream::readRawByte() { return -1; }

int32_t PdfStream::readBytes(uint8_t* buffer, int32_t size)
{
    int32_t count = 0;
    while (count < size && (bufPtr < bufEnd || more())) {
        int32_t run = int32_t(bufEnd - bufPtr);
        if (run > size - count)
            run = size - count;
        std::memcpy(buffer + count, bufPtr, size_t(run));
        bufPtr += run;
        count += run;
    }
    return count;
}

char* PdfStream::readTextLine(char* buffer, int32_t size)
{
    if (peekByte() == -1)
        return nullptr;
    if (size < 2) {
        if (size == 1)
            buffer[0] = '\0';
        return buffer;
    }
    int32_t count = 0;
    while (count < size - 1) {
        int32_t c = readByte();
        if (c == -1 || c == '\n')
            break;
        if (c == '\r') {
            // The peek may itself refill, so a CR that was the last ready byte still finds its LF.
            if (peekByte() == '\n')
                readByte();
            break;
        }
        buffer[count++] = char(c);
    }
    buffer[count] = '\0';
    return buffer;
}

PdfDictStream::~PdfDictStream() { dict.release(); }

PdfDictStream* PdfDictStream::bottomStream() { return this; }

const PdfObject& PdfDictStream::dictionary() { return dict; }

}  // namespace vn
