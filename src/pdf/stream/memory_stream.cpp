#include "pdf/stream/memory_stream.h"
#include "platform/heap.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vn {

MemoryStream* MemoryStream::create(const uint8_t* bytes, int32_t length, PdfObject dictionaryObject, bool owned)
{
    MemoryStream* stream = new (std::nothrow) MemoryStream(bytes, length < 0 ? 0 : length, dictionaryObject, owned);
    if (!stream) {
        sys::noteOutOfMemory();
        dictionaryObject.release();
        if (owned)
            std::free(const_cast<uint8_t*>(bytes));
    }
    return stream;
}

MemoryStream::MemoryStream(const uint8_t* bytes, int32_t length, PdfObject dictionaryObject, bool owned)
    : PdfDictStream(dictionaryObject), bytes_(bytes), length_(length), owned_(owned)
{
    bufPtr = bytes;
    bufEnd = bytes + length;
}

MemoryStream::~MemoryStream()
{
    if (owned_)
        std::free(const_cast<uint8_t*>(bytes_));
}

StreamKind MemoryStream::kind() const { return StreamKind::memory; }

void MemoryStream::rewind() { bufPtr = bytes_; }

int32_t MemoryStream::readByte() { return bufPtr < bufEnd ? *bufPtr++ : -1; }

int32_t MemoryStream::peekByte() { return bufPtr < bufEnd ? *bufPtr : -1; }

int32_t MemoryStream::readBytes(uint8_t* buffer, int32_t size)
{
    int32_t count = int32_t(bufEnd - bufPtr);
    if (count > size)
        count = size;
    if (count > 0) {
        std::memcpy(buffer, bufPtr, size_t(count));
        bufPtr += count;
    }
    return count > 0 ? count : 0;
}

ByteCursor* MemoryStream::readyBytes() { return this; }

uint32_t MemoryStream::position() { return uint32_t(bufPtr - bytes_); }

void MemoryStream::seek(int32_t offset)
{
    if (offset < 0)
        offset = offset < -length_ ? 0 : length_ + offset;
    bufPtr = bytes_ + (offset > length_ ? length_ : offset);
}

bool MemoryStream::encodedIsBinary(bool last) { return last; }

FileSliceStream* MemoryStream::makeSlice(uint32_t, int32_t, PdfObject dictionaryObject)
{
    dictionaryObject.release();
    return nullptr;
}

uint32_t MemoryStream::sliceStart() { return 0; }

void MemoryStream::advanceStart(int32_t) {}

}  // namespace vn
