/*
 * Reads a byte range of a file through a small buffer filled from a window that other slices may
 * share. rewind or seek sets the shared position, refill loads from wherever that position stands,
 * and bytes taken from the buffer are charged to the window's budget when the buffer is dropped.
 */
#include "pdf/stream/file_slice_stream.h"
#include "platform/heap.h"

#include <new>

namespace vn {

FileSliceStream* FileSliceStream::create(FILE* file)
{
    PdfObject none;
    none.setNull();
    FileWindow* window = FileWindow::create(file);
    if (!window)
        return nullptr;
    FileSliceStream* slice = create(window, 0, -1, none);
    // The new window starts with one count and the slice adds its own, so this leaves the slice as
    // the sole holder. If no slice was made, it frees the window.
    window->drop();
    return slice;
}

FileSliceStream* FileSliceStream::create(FileWindow* window, uint32_t start, int32_t length,
                                         PdfObject dictionaryObject)
{
    FileSliceStream* slice = new (std::nothrow) FileSliceStream(window, start, length, dictionaryObject);
    if (!slice) {
        sys::noteOutOfMemory();
        dictionaryObject.release();
    }
    return slice;
}

FileSliceStream::FileSliceStream(FileWindow* window, uint32_t start, int32_t length, PdfObject dictionaryObject)
    : PdfDictStream(dictionaryObject), window(window), start(start), length(length), bufPos(start),
      savedPos(-1)
{
    bufPtr = buffer;
    bufEnd = buffer;
    window->keep();
}

FileSliceStream::~FileSliceStream()
{
    chargeConsumed();
    if (savedPos >= 0)
        window->seekTo(savedPos);
    window->drop();
}

StreamKind FileSliceStream::kind() const { return StreamKind::fileSlice; }

void FileSliceStream::chargeConsumed() { window->budget.chargeBytes(bufPtr - buffer); }

void FileSliceStream::emptyBuffer()
{
    bufPtr = buffer;
    bufEnd = buffer;
}

void FileSliceStream::rewind()
{
    savedPos = window->position();
    window->seekTo(start);
    // The charge is measured from bufPtr, so it must come before emptyBuffer resets that pointer.
    chargeConsumed();
    emptyBuffer();
    bufPos = start;
}

bool FileSliceStream::refill()
{
    int32_t consumed = int32_t(bufPtr - buffer);
    bufPos += uint32_t(consumed);
    emptyBuffer();
    // Charged as consumed rather than as read, so that a read of a small
    // object costs its own bytes, not the whole buffer's.
    if (!window->budget.chargeBytes(consumed))
        return false;
    int32_t want = kBufferSize;
    if (length >= 0) {
        // Summed in 64 bits so that start plus length cannot wrap. With start 1000 and length 300
        // the first fill asks for 256 bytes and the second, at 1256, for the remaining 44.
        uint64_t end = uint64_t(start) + uint64_t(length);
        if (bufPos >= end)
            return false;
        if (end - bufPos < uint64_t(want))
            want = int32_t(end - bufPos);
    }
    int32_t got = window->read(buffer, want);
    bufEnd = buffer + got;
    return got > 0;
}

uint32_t FileSliceStream::position() { return bufPos + uint32_t(bufPtr - buffer); }

void FileSliceStream::seek(int32_t offset)
{
    chargeConsumed();
    emptyBuffer();
    if (offset >= 0) {
        window->seekTo(offset);
        bufPos = uint32_t(offset);
        return;
    }
    // A negative offset counts back from the end of the file. The window clamps it at the file's
    // start, so bufPos is read back rather than computed.
    window->seekFromEnd(-int64_t(offset));
    bufPos = uint32_t(window->position());
}

FileSliceStream* FileSliceStream::makeSlice(uint32_t sliceStart, int32_t sliceLength, PdfObject dictionaryObject)
{
    return create(window, sliceStart, sliceLength, dictionaryObject);
}

uint32_t FileSliceStream::sliceStart() { return start; }

void FileSliceStream::advanceStart(int32_t delta)
{
    // length stays as it is, so the end of the slice moves along with start. The window's position
    // does not move: a rewind has to come before the next read.
    start += uint32_t(delta);
    chargeConsumed();
    emptyBuffer();
    bufPos = start;
}

ReadBudget* readBudgetOf(PdfStream* stream)
{
    PdfDictStream* bottom = stream ? stream->bottomStream() : nullptr;
    if (!bottom || bottom->kind() != StreamKind::fileSlice)
        return nullptr;
    return &static_cast<FileSliceStream*>(bottom)->budget();
}

}  // namespace vn
