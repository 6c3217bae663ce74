// Turns the bytes of a stream into tokens, each a PdfObject: numbers,
// strings, names, keywords ("cmd", including "[", "]", "<<", ">>"), and the
// markers error and eof. Malformed input gives error tokens, truncated
// tokens or eof, never a failure.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"
#include "pdf/stream/pdf_stream.h"

namespace vn {

// The bytes that end a name or a keyword, indexed by character code (bytes
// 128-255 never do).
inline constexpr bool delimiterTable[128] = {
    // 0x00-0x0F: tab, line feed, carriage return
    false, false, false, false, false, false, false, false, false, true, true, false, false, true, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    // 0x20-0x2F: space % ( ) /
    true, false, false, false, false, true, false, false, true, true, false, false, false, false, false, true,
    // 0x30-0x3F: < >
    false, false, false, false, false, false, false, false, false, false, false, false, true, false, true, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    // 0x50-0x5F: [ ]
    false, false, false, false, false, false, false, false, false, false, false, true, false, true, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    // 0x70-0x7F: { }
    false, false, false, false, false, false, false, false, false, false, false, true, false, true, false, false,
};

struct PdfLexer {
    static constexpr int32_t kTokenBufferSize = 128;

    PdfArray* streams;  // stream objects, read one after the other; null for one
    int32_t streamIndex;
    PdfObject current;  // the stream being read, none when all are exhausted
    int32_t ownsStreams;
    // The one stream's second count, kept until destroy as a list would keep
    // its elements.
    PdfObject single;
    char tokenBuffer[kTokenBufferSize];
    // The ready bytes of current, taken from there directly; null when it
    // keeps none.
    ByteCursor* ready;

    // Over one stream object (kind stream), whose count the lexer takes
    // over; the stream is rewound. On failure (memory) the object is
    // released, the lexer holds nothing and the answer is false.
    bool init(PdfObject& streamObject);
    void destroy();

    // The next byte 0-255, or -1 when every stream is exhausted.
    int32_t readChar() { return ready && ready->bufPtr < ready->bufEnd ? *ready->bufPtr++ : readCharSlowly(); }
    // The next byte of the current stream without consuming it, or -1.
    int32_t peekChar() { return ready && ready->bufPtr < ready->bufEnd ? *ready->bufPtr : peekCharSlowly(); }
    // The next token; result must hold nothing.
    void nextToken(PdfObject& result);
    // The stream being read, or null once all are exhausted.
    PdfStream* currentStream() const;

private:
    // Where the run of ready bytes outside stopClass (one of the lexer's
    // byte classes) ends, when it ends at a delimiter within the ready bytes
    // and within most bytes; null otherwise, or when none are ready.
    const uint8_t* readyRunEnd(uint8_t stopClass, int32_t most) const;
    // readChar and peekChar once the ready bytes are used up.
    int32_t readCharSlowly();
    int32_t peekCharSlowly();
    void readLiteralString(PdfObject& result);
    void readHexString(PdfObject& result);
    void readNumber(int32_t first, PdfObject& result);
    void readName(PdfObject& result);
    void readKeyword(int32_t first, PdfObject& result);
    // The keyword in tokenBuffer as its token: true, false, null or a cmd.
    void finishKeyword(PdfObject& result);
};

}  // namespace vn
