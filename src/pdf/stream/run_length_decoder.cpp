/*
 * Expands one run per refill into a fixed buffer and points the cursor at it, so each run
 * overwrites the one before. ended keeps the stream at its end until start clears it.
 */
#include "pdf/stream/run_length_decoder.h"
#include "platform/heap.h"

#include <cstring>

namespace vn {

StreamKind RunLengthDecodingStream::kind() const { return StreamKind::runLength; }

void RunLengthDecodingStream::start() { ended = 0; }

bool RunLengthDecodingStream::refill()
{
    if (ended)
        return false;
    int32_t length = source->readByte();
    if (length < 0 || length == 128) {
        ended = 1;
        return false;
    }
    int32_t count = 0;
    // 0 to 127 announce one byte more than their value: 2 copies 3 bytes.
    if (length < 128) {
        // A literal run cut short by the source's end keeps what was there.
        for (; count <= length; ++count) {
            int32_t c = source->readByte();
            if (c < 0) {
                ended = 1;
                break;
            }
            buffer[count] = uint8_t(c);
        }
    } else {
        int32_t c = source->readByte();
        if (c < 0) {
            ended = 1;
            return false;
        }
        // 129 to 255 repeat a byte 128 down to 2 times: 254 gives 3.
        count = 257 - length;
        std::memset(buffer, c, size_t(count));
    }
    bufPtr = buffer;
    bufEnd = buffer + count;
    return count > 0;
}

}  // namespace vn
