#include "pdf/stream/pdf_stream.h"

namespace vn {

PdfStream::~PdfStream() = default;

void PdfStream::destroy() { delete this; }

int32_t PdfStream::readRawByte() { return -1; }

int32_t PdfStream::readBytes(uint8_t* buffer, int32_t size)
{
    int32_t count = 0;
    for (int32_t c; count < size && (c = readByte()) != -1;)
        buffer[count++] = uint8_t(c);
    return count;
}

ByteCursor* PdfStream::readyBytes() { return nullptr; }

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
