/*
 * Serves reads of a file from one aligned block of its bytes held in memory, and loads another
 * block when a wanted offset lies outside it. read works from the shared position and moves it,
 * while bytesAt takes its own offset and hands out a pointer into the block. Both go through load,
 * so either one can replace the bytes the other used.
 */
#include "pdf/stream/file_window.h"

#include <cstring>
#include <new>

#include "platform/file_reader.h"
#include "platform/heap.h"

namespace vn {

FileWindow* FileWindow::create(FILE* file)
{
    FileWindow* window = new (std::nothrow) FileWindow;
    if (!window) {
        sys::noteOutOfMemory();
        return nullptr;
    }
    window->file_ = file;
    int64_t size = sys::fileSizeOf(file);
    window->size_ = size > 0 ? size : 0;
    window->budget.start(window->size_);
    return window;
}

void FileWindow::drop()
{
    if (--refCount_ <= 0)
        delete this;
}

void FileWindow::seekFromEnd(int64_t back)
{
    if (back > size_)
        back = size_;
    position_ = size_ - back;
}

bool FileWindow::load(int64_t at)
{
    // Windows start on multiples of their size, so that reading on from one
    // and coming back to it stay inside the bytes already there.
    int64_t start = at / kWindowSize * kWindowSize;
    int64_t want = size_ - start;
    if (want > kWindowSize)
        want = kWindowSize;
    ++loads_;
    int32_t got = want > 0 ? sys::readFileAt(file_, start, bytes_, int32_t(want)) : 0;
    // A failed read leaves a length of zero, so the next access loads again instead of using stale
    // bytes. A short read may end before at, which the return value reports.
    windowStart_ = start;
    windowLength_ = got > 0 ? got : 0;
    return at - windowStart_ < windowLength_;
}

const uint8_t* FileWindow::bytesAt(int64_t offset, int32_t& count)
{
    count = 0;
    if (offset < 0 || offset >= size_)
        return nullptr;
    int64_t inside = offset - windowStart_;
    if ((inside < 0 || inside >= windowLength_) && !load(offset))
        return nullptr;
    inside = offset - windowStart_;
    count = windowLength_ - int32_t(inside);
    return bytes_ + inside;
}

int32_t FileWindow::read(uint8_t* to, int32_t count)
{
    int32_t copied = 0;
    // A request can span blocks: 10 bytes from position 65530 take 6 from the first block and 4
    // from the next.
    while (copied < count && position_ < size_) {
        int64_t inside = position_ - windowStart_;
        if ((inside < 0 || inside >= windowLength_) && !load(position_))
            break;
        inside = position_ - windowStart_;
        int32_t run = windowLength_ - int32_t(inside);
        if (run > count - copied)
            run = count - copied;
        std::memcpy(to + copied, bytes_ + inside, size_t(run));
        copied += run;
        position_ += run;
    }
    return copied;
}

}  // namespace vn
