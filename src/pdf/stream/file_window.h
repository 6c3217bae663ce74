// The document's file as its slices see it: one position they all share,
// as a runtime-library file keeps it, and a 64 KiB window of the file's
// bytes beneath their 256-byte buffers, so that reads and seeks inside the
// window need no system call. The window also carries the document's
// reading budget. Counted: every slice over the file holds one count; the
// file itself is not owned.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pdf/read_budget.h"

namespace vn {

class FileWindow {
public:
    static constexpr int32_t kWindowSize = 65536;

    // A window over an open file with one count and a budget for its size.
    // Null when memory is short.
    static FileWindow* create(FILE* file);
    void keep() { ++refCount_; }
    // Gives up one count; the last frees the window.
    void drop();

    int64_t position() const { return position_; }
    // An offset from the file's start; any value at or past the end is kept
    // and reads there find nothing.
    void seekTo(int64_t offset) { position_ = offset < 0 ? 0 : offset; }
    // back bytes before the end, clamped to the file's start.
    void seekFromEnd(int64_t back);
    // The file's size when the window was made.
    int64_t size() const { return size_; }

    // Up to count bytes from the position, which moves past them; 0 at the
    // end of the file or when a read fails.
    int32_t read(uint8_t* to, int32_t count);

    // The bytes from offset to the end of the window that holds it, read in
    // when it is not the one at hand (count tells how many); the position
    // does not move. Null at or past the end of the file, or when the read
    // fails. Valid until the next read.
    const uint8_t* bytesAt(int64_t offset, int32_t& count);
    // Whether the window at hand holds the file's last byte.
    bool holdsEnd() const { return windowStart_ + windowLength_ >= size_; }
    // How many times a window was read from the file, so far.
    int64_t loads() const { return loads_; }

    ReadBudget budget;

private:
    FileWindow() = default;
    bool load(int64_t at);

    FILE* file_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
    int64_t windowStart_ = 0;
    int32_t windowLength_ = 0;
    int32_t refCount_ = 1;
    int64_t loads_ = 0;
    uint8_t bytes_[kWindowSize];
};

}  // namespace vn
