#include "pdf/stream/base85_decoder.h"
#include "platform/heap.h"

namespace vn {

StreamKind Base85DecodingStream::kind() const { return StreamKind::base85; }

void Base85DecodingStream::start() { ended = 0; }

bool Base85DecodingStream::refill()
{
    if (ended)
        return false;
    // White space may stand anywhere in the data, between groups and inside
    // them.
    int32_t c = nextNonWhiteByte();
    if (c < 0 || c == '~') {
        ended = 1;
        return false;
    }
    bufPtr = output;
    if (c == 'z') {
        for (uint8_t& b : output)
            b = 0;
        bufEnd = output + 4;
        return true;
    }
    int32_t input[5];
    int32_t count = 0;
    input[count++] = c;
    while (count < 5) {
        c = nextNonWhiteByte();
        if (c < 0 || c == '~')
            break;
        input[count++] = c;
    }
    if (count < 5) {
        ended = 1;
        for (int32_t i = count; i < 5; ++i)
            input[i] = 'u';
    }
    // Characters outside the digits' range wrap, as the number does.
    uint32_t value = 0;
    for (int32_t i = 0; i < 5; ++i)
        value = value * 85 + uint32_t(input[i] - 33);
    for (int32_t i = 0; i < 4; ++i)
        output[i] = uint8_t(value >> (24 - 8 * i));
    bufEnd = output + (count - 1);
    return count > 1;
}

}  // namespace vn
