// A counted byte string: length bytes (NULs allowed) followed by one NUL.
// Buffers are sized length + 1 rounded up to a multiple of 8 below 256 bytes
// and to a multiple of 256 from there on, and reallocated only when a new
// length crosses a step. Also the text type of the PDF code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn {

struct PdfString {
    int32_t length;
    char* chars;  // owned

    // Each answers a new string the caller destroys, or null when memory is short.
    static PdfString* create();
    static PdfString* create(const char* text);
    static PdfString* create(const char* bytes, int32_t count);
    static PdfString* copyOf(const PdfString& other);
    // Frees the buffer and the string; a null string is ignored.
    static void destroy(PdfString* string);

    // The buffer size that holds length bytes and the NUL.
    static size_t bufferSize(int32_t length);

    // Append keep the contents on failure and answer false.
    bool append(const char* text);
    bool appendBytes(const char* bytes, int32_t count);
    // Makes room for newLength bytes and the NUL; length is not changed.
    bool reserve(int32_t newLength);
};

}  // namespace vn
