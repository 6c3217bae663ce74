/*
 * Serves a byte array as a stream by pointing the inherited cursor at the whole array at once, so
 * reads consume it without a refill and running out of ready bytes is the end of the data.
 * Rewinding and seeking only move bufPtr; bufEnd stays where the constructor put it.
 */
#include "pdf/stream/memory_stream.h"
#include "platform/heap.h"

#include <cstdlib>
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

bool MemoryStream::refill() { return false; }

uint32_t MemoryStream::position() { return uint32_t(bufPtr - bytes_); }

void MemoryStream::seek(int32_t offset)
{
    // With length_ 10, an offset of -3 lands on 7 and -20 on 0. Comparing before adding keeps the
    // result from going below the first byte.
    if (offset < 0)
        offset = offset < -length_ ? 0 : length_ + offset;
    bufPtr = bytes_ + (offset > length_ ? length_ : offset);
}

FileSliceStream* MemoryStream::makeSlice(uint32_t, int32_t, PdfObject dictionaryObject)
{
    dictionaryObject.release();
    return nullptr;
}

uint32_t MemoryStream::sliceStart() { return 0; }

void MemoryStream::advanceStart(int32_t) {}

}  // namespace vn
