#include "pdf/stream/file_slice_stream.h"

#include <new>

namespace vn {

FileSliceStream* FileSliceStream::create(FILE* file)
{
    PdfObject none;
    return create(file, 0, -1, none.setNull());
}

FileSliceStream* FileSliceStream::create(FILE* file, uint32_t start, int32_t length, PdfObject dictionaryObject)
{
    FileSliceStream* slice = new (std::nothrow) FileSliceStream(file, start, length, dictionaryObject);
    if (!slice)
        dictionaryObject.release();
    return slice;
}

FileSliceStream::FileSliceStream(FILE* file, uint32_t start, int32_t length, PdfObject dictionaryObject)
    : PdfDictStream(dictionaryObject), file(file), start(start), length(length), bufPtr(buffer), bufEnd(buffer),
      bufPos(start), savedPos(-1)
{
}

FileSliceStream::~FileSliceStream()
{
    if (savedPos >= 0)
        std::fseek(file, savedPos, SEEK_SET);
}

StreamKind FileSliceStream::kind() const { return StreamKind::fileSlice; }

void FileSliceStream::emptyBuffer()
{
    bufPtr = buffer;
    bufEnd = buffer;
}

void FileSliceStream::rewind()
{
    long current = std::ftell(file);
    savedPos = current >= 0 && current <= INT32_MAX ? int32_t(current) : -1;
    std::fseek(file, long(start), SEEK_SET);
    emptyBuffer();
    bufPos = start;
}

bool FileSliceStream::refill()
{
    bufPos += uint32_t(bufPtr - buffer);
    emptyBuffer();
    size_t want = kBufferSize;
    if (length >= 0) {
        uint64_t end = uint64_t(start) + uint64_t(length);
        if (bufPos >= end)
            return false;
        if (end - bufPos < want)
            want = size_t(end - bufPos);
    }
    size_t got = std::fread(buffer, 1, want, file);
    bufEnd = buffer + got;
    return got > 0;
}

int32_t FileSliceStream::readByte()
{
    if (bufPtr >= bufEnd && !refill())
        return -1;
    return *bufPtr++;
}

int32_t FileSliceStream::peekByte()
{
    if (bufPtr >= bufEnd && !refill())
        return -1;
    return *bufPtr;
}

uint32_t FileSliceStream::position() { return bufPos + uint32_t(bufPtr - buffer); }

void FileSliceStream::seek(int32_t offset)
{
    emptyBuffer();
    if (offset >= 0) {
        std::fseek(file, long(offset), SEEK_SET);
        bufPos = uint32_t(offset);
        return;
    }
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    if (size < 0)
        size = 0;
    long back = offset;
    if (back < -size)
        back = -size;
    std::fseek(file, back, SEEK_END);
    long now = std::ftell(file);
    bufPos = now >= 0 ? uint32_t(now) : 0;
}

bool FileSliceStream::encodedIsBinary(bool last) { return last; }

FileSliceStream* FileSliceStream::makeSlice(uint32_t sliceStart, int32_t sliceLength, PdfObject dictionaryObject)
{
    return create(file, sliceStart, sliceLength, dictionaryObject);
}

uint32_t FileSliceStream::sliceStart() { return start; }

void FileSliceStream::advanceStart(int32_t delta)
{
    start += uint32_t(delta);
    emptyBuffer();
    bufPos = start;
}

}  // namespace vn
