#include "pdf/stream/hex_decoder.h"
#include "platform/heap.h"

namespace vn {

namespace {

// The value of a hexadecimal digit; any other character counts as 0.
int32_t digitValue(int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

}  // namespace

StreamKind HexDecodingStream::kind() const { return StreamKind::hex; }

void HexDecodingStream::start() { ended = 0; }

bool HexDecodingStream::refill()
{
    if (ended)
        return false;
    int32_t first = nextNonWhiteByte();
    // Without a first digit there is no byte, whether ">" or the source's
    // end stopped it.
    if (first < 0 || first == '>') {
        ended = 1;
        return false;
    }
    int32_t second = nextNonWhiteByte();
    if (second < 0 || second == '>') {
        ended = 1;
        second = '0';
    }
    decoded = uint8_t(digitValue(first) << 4 | digitValue(second));
    bufPtr = &decoded;
    bufEnd = &decoded + 1;
    return true;
}

}  // namespace vn
