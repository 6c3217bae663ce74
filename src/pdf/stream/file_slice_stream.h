// A byte range of an open file, read through a 256-byte buffer. Slices of
// one file share its window and position: a slice reads correctly after its
// own rewind or seek while no other slice reads in between; a rewound slice
// puts the file position back when it is destroyed. The file is not owned.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pdf/stream/file_window.h"
#include "pdf/stream/pdf_stream.h"

namespace vn {

class FileSliceStream final : public PdfDictStream {
public:
    static constexpr int32_t kBufferSize = 256;

    // The whole file, seen through a new window: start 0, unlimited, no
    // dictionary. Null when memory is short.
    static FileSliceStream* create(FILE* file);
    // length -1 reads to the end of the file; the slice takes a count of the
    // window. Takes ownership of dictionaryObject, releasing it when no
    // slice can be made.
    static FileSliceStream* create(FileWindow* window, uint32_t start, int32_t length, PdfObject dictionaryObject);

    StreamKind kind() const override;
    void rewind() override;
    uint32_t position() override;
    void seek(int32_t offset) override;
    FileSliceStream* makeSlice(uint32_t start, int32_t length, PdfObject dictionaryObject) override;
    uint32_t sliceStart() override;
    void advanceStart(int32_t delta) override;

    // The budget of every read of this file.
    ReadBudget& budget() { return window->budget; }

    FileWindow* window;  // one count
    uint32_t start;
    int32_t length;
    uint8_t buffer[kBufferSize];
    uint32_t bufPos;   // file offset of buffer[0]
    int64_t savedPos;  // file position to restore when destroyed, -1 = none

private:
    FileSliceStream(FileWindow* window, uint32_t start, int32_t length, PdfObject dictionaryObject);
    ~FileSliceStream() override;
    // The next bytes of the slice from the file's current position, at most
    // a buffer.
    bool refill() override;
    // Charges the bytes taken from the buffer since it was filled; refill
    // does it itself, everything else that drops the buffer calls this.
    void chargeConsumed();
    void emptyBuffer();
};

// The budget of the file below a stream chain, or null when there is no
// file slice at its bottom.
ReadBudget* readBudgetOf(PdfStream* stream);

}  // namespace vn
