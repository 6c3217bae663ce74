// The two text wraps of stream data: ASCII85 with 73-character lines, and
// ASCIIHex in lowercase digits. Both stream through the 1024-byte buffer of
// a WrapEncoderState into a StreamOutput.
#pragma once

#include "writer/save_context.h"
#include "writer/stream_output.h"

#include <cstdint>

namespace vn {

// Where the ASCII85 column counter starts: rows and palettes at 0, coded data
// at 2 (so that the first line of coded data holds 71 characters).
constexpr int32_t kColumnStartRows = 0;
constexpr int32_t kColumnStartCoded = 2;

// Starts a wrapped stream; wrap is kWrapAscii85 or kWrapAsciiHex.
void beginTextWrap(WrapEncoderState& state, int32_t startColumn);

// Encodes one input block. For ASCIIHex, lineFeed puts a line feed after the
// block's digits (raw rows and palettes); ASCII85 ignores it. 1 or -5 (-1
// when the output's buffer cannot be had).
int32_t textWrapBlock(WrapEncoderState& state, int32_t wrap, StreamOutput& out, const uint8_t* bytes,
                      uint32_t count, bool lineFeed);

// Ends the text (ASCII85: the last group, then "~>" and a line feed; ASCIIHex
// writes no end mark) and writes the buffer out. 1 or -5.
int32_t endTextWrap(WrapEncoderState& state, int32_t wrap, StreamOutput& out);

}  // namespace vn
