/*
 * Turns bytes into printable text, as base-85 groups or as pairs of hex digits, gathered in the
 * state's output buffer and handed to the StreamOutput whenever the buffer is full. beginTextWrap
 * resets the state, textWrapBlock then takes one block after another, and endTextWrap writes what
 * is still held. A group of four bytes may begin in one block and end in the next, so one state
 * has to serve the whole stream.
 */
#include "writer/text_wrap.h"

#include "vnpdf/results.h"

#include <cstring>

namespace vn {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kAscii85End[] = "~>\n";
constexpr uint8_t kAscii85Zero = 'z';

// The fill is reset before the write, so bytes whose write failed are not sent a second time. An
// empty buffer makes no write at all.
int32_t flushState(WrapEncoderState& state, StreamOutput& out)
{
    int32_t fill = state.outputFill;
    state.outputFill = 0;
    return fill ? out.write(state.output, uint32_t(fill)) : kSuccess;
}

inline int32_t putRaw(WrapEncoderState& state, StreamOutput& out, uint8_t c)
{
    if (state.outputFill == int32_t(sizeof state.output))
        VN_TRY(flushState(state, out));
    state.output[state.outputFill++] = c;
    return kSuccess;
}

// One ASCII85 character; the counter is compared before it counts this
// character, so a line holds lineLength + 1 characters.
inline int32_t putCounted(WrapEncoderState& state, StreamOutput& out, uint8_t c)
{
    VN_TRY(putRaw(state, out, c));
    if (state.column >= state.lineLength) {
        state.column = 0;
        return putRaw(state, out, '\n');
    }
    ++state.column;
    return kSuccess;
}

// The first digits of a group's five base-85 digits.
int32_t putGroup(WrapEncoderState& state, StreamOutput& out, const uint8_t group[4], int32_t digits)
{
    uint32_t value = uint32_t(group[0]) << 24 | uint32_t(group[1]) << 16 | uint32_t(group[2]) << 8 | group[3];
    uint8_t text[5];
    for (int i = 4; i >= 0; --i) {
        // The remainders come out last digit first, hence the loop from 4 down. Adding 33 maps
        // 0..84 to '!'..'u': the bytes 0, 0, 0, 1 give the digits 0 0 0 0 1 and the text !!!!".
        text[i] = uint8_t(value % 85 + 33);
        value /= 85;
    }
    for (int32_t i = 0; i < digits; ++i)
        VN_TRY(putCounted(state, out, text[i]));
    return kSuccess;
}

int32_t ascii85Block(WrapEncoderState& state, StreamOutput& out, const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        state.group[state.groupCount++] = bytes[i];
        // An unfinished group stays in the state for the next block or for endTextWrap.
        if (state.groupCount < 4)
            continue;
        state.groupCount = 0;
        if ((state.group[0] | state.group[1] | state.group[2] | state.group[3]) == 0)
            VN_TRY(putCounted(state, out, kAscii85Zero));
        else
            VN_TRY(putGroup(state, out, state.group, 5));
    }
    return kSuccess;
}

int32_t asciiHexBlock(WrapEncoderState& state, StreamOutput& out, const uint8_t* bytes, uint32_t count,
                      bool lineFeed)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Room for both digits is made at once, so the two stores below need no check of their
        // own.
        if (state.outputFill + 2 > int32_t(sizeof state.output))
            VN_TRY(flushState(state, out));
        state.output[state.outputFill++] = uint8_t(kHexDigits[bytes[i] >> 4]);
        state.output[state.outputFill++] = uint8_t(kHexDigits[bytes[i] & 15]);
    }
    return lineFeed ? putRaw(state, out, '\n') : kSuccess;
}

}  // namespace

void beginTextWrap(WrapEncoderState& state, int32_t startColumn)
{
    state.lineLength = 72;
    state.column = startColumn;
    state.groupCount = 0;
    std::memset(state.group, 0, sizeof state.group);
    state.outputFill = 0;
}

int32_t textWrapBlock(WrapEncoderState& state, int32_t wrap, StreamOutput& out, const uint8_t* bytes,
                      uint32_t count, bool lineFeed)
{
    if (wrap == kWrapAscii85)
        return ascii85Block(state, out, bytes, count);
    return asciiHexBlock(state, out, bytes, count, lineFeed);
}

int32_t endTextWrap(WrapEncoderState& state, int32_t wrap, StreamOutput& out)
{
    if (wrap == kWrapAscii85) {
        if (state.groupCount > 0) {
            // A short last group is never "z": its k bytes give k + 1 digits.
            for (int32_t i = state.groupCount; i < 4; ++i)
                state.group[i] = 0;
            // One byte 0x01 left over is padded to 0x01000000, whose first two digits, 0 and 27,
            // are written as "!<".
            VN_TRY(putGroup(state, out, state.group, state.groupCount + 1));
            state.groupCount = 0;
        }
        // The two characters of the mark stay on one line: with a lineLength of 72 they still fit
        // at column 70, but at 71 a line feed goes first.
        if (state.column + 2 > state.lineLength)
            VN_TRY(putRaw(state, out, '\n'));
        for (const char* c = kAscii85End; *c; ++c)
            VN_TRY(putRaw(state, out, uint8_t(*c)));
    }
    VN_TRY(flushState(state, out));
    return out.flush();
}

}  // namespace vn
