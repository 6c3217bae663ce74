// The stored bytes of one stream on their way to the file: encrypted under
// the stream's object key when security is on (one key stream over the whole
// stream), gathered and written in large pieces, and counted.
#pragma once

#include "crypto/rc4.h"
#include "writer/save_context.h"

#include <cstdint>

namespace vn {

class StreamOutput {
public:
    StreamOutput(SaveContext& context, int32_t objectNumber);
    ~StreamOutput();
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    // 1, -5 on a short write, -1 when the buffer cannot be had.
    int32_t write(const void* bytes, uint32_t count);
    // Writes what is gathered: 1 or -5.
    int32_t flush();
    // Bytes given so far (the stream's stored length).
    uint32_t length() const { return length_; }

private:
    SaveContext& context_;
    bool encrypt_;
    Rc4 cipher_;
    uint32_t length_;
    uint32_t fill_;
    uint8_t* buffer_;
};

}  // namespace vn
